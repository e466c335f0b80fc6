// What the updater tells its user, one function a message, so that every place that shows or
// checks a message uses the same words. The details of a failure go to the log only.
#pragma once

#include "services/HttpJson.h"

#include <QDateTime>
#include <QString>
#include <optional>

namespace UpdateWords {

QString feedUnreadable();
QString feedTooSlow();
QString feedUnreachable();
// The feed's request failed as `error` says (a busy service has feedBusy): what happened, not
// a guess at the feed's content.
QString feedFailed(HttpJson::Error error);
QString downloadFailed();
QString downloadTooSlow();
// Decimal units, rounded up to a tenth, as file managers show sizes: "2.5 kB", "150 kB", "1.2 GB".
QString sizeText(qint64 bytes);
// With the room still missing when it is known; a figure made up from nothing would mislead.
QString noRoom(std::optional<qint64> needed);
// A wait as a person says it: seconds under a minute, else whole minutes, rounded up.
QString waitText(qint64 ms);
// When something happens, from `now`: the locale's short time, "tomorrow, " before it on the
// next day, the medium date and short time further out.
QString momentText(const QDateTime &when, const QDateTime &now);
// The feed's service said it is busy. `keptMs`: how long the updater leaves it alone (what it
// keeps of the service's Retry-After, which may ask for longer); `nextCheck`: when the next
// automatic check will ask it, absent while automatic checks are off.
QString feedBusy(std::optional<qint64> keptMs, const std::optional<QDateTime> &nextCheck, const QDateTime &now);
QString redirectLoop();
// Sent on from https to plain http.
QString redirectDowngraded();
// Sent on to any other address updates are never fetched from.
QString redirectRefused();
QString refusedBefore(const QString &version);
QString badSignature();
QString badArchive();
QString installFailed();
// The number only: the server's own words are not shown.
QString refusedAnswer(int status);

} // namespace UpdateWords
