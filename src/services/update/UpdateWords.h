// What the updater tells its user, one function a message, so that every place that shows or
// checks a message uses the same words. The details of a failure go to the log only.
#pragma once

#include <QString>
#include <optional>

namespace UpdateWords {

QString feedUnreadable();
QString feedTooSlow();
QString downloadFailed();
QString downloadTooSlow();
// Decimal units, rounded up to a tenth, as file managers show sizes: "2.5 kB", "150 kB", "1.2 GB".
QString sizeText(qint64 bytes);
// With the room still missing when it is known; a figure made up from nothing would mislead.
QString noRoom(std::optional<qint64> needed);
// A wait as a person says it: seconds under a minute, else whole minutes, rounded up.
QString waitText(qint64 ms);
// The feed's service said it is busy, and for how much longer when it named a time.
QString feedBusy(std::optional<qint64> leftMs);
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
