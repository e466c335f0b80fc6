// What the answer to a read of another service's state says. A service or object that is not
// there is itself an answer (there is nothing to read); a read that failed (no answer in time,
// a broken connection, a refusal) says nothing at all, so the reader keeps what it last knew.
#pragma once

#include <QDBusMessage>
#include <QString>

namespace DBusRead {

enum class Outcome { answered, absent, failed };

Outcome outcomeOf(const QDBusMessage &reply);

// For a failed read of `service` ("ModemManager"): what happened, for a log line or a status
// ("ModemManager did not answer in time").
QString failureText(const QString &service, const QDBusMessage &reply);

} // namespace DBusRead
