/*
 * Builds the updater's English messages as plain strings. Many functions return one fixed
 * sentence; others choose between sentences or fill in a figure, with sizeText, waitText and
 * momentText turning raw numbers and dates into words for noRoom and feedBusy. Nothing here keeps
 * state or reads the clock: the caller passes `now`, so all the times in one message are measured
 * from the same moment.
 */
#include "services/update/UpdateWords.h"

#include "core/IcuFormat.h"
#include "services/update/SoftwareUpdater.h"

#include <algorithm>

namespace UpdateWords {

QString feedUnreadable()
{
    return QStringLiteral("The update feed could not be read.");
}

QString feedTooSlow()
{
    return QStringLiteral("The update feed did not answer in time.");
}

QString feedUnreachable()
{
    return QStringLiteral("The update feed could not be reached.");
}

// Transport failures and bad URLs share one sentence. The default takes the remaining errors, so a
// value added to HttpJson::Error reads as an unreadable feed until it gets a case of its own.
QString feedFailed(HttpJson::Error error)
{
    switch (error) {
    case HttpJson::Error::TimedOut:
        return feedTooSlow();
    case HttpJson::Error::Transport:
    case HttpJson::Error::BadURL:
        return feedUnreachable();
    case HttpJson::Error::RedirectLoop:
        return QStringLiteral("The update feed's address kept redirecting.");
    case HttpJson::Error::RedirectRefused:
        return QStringLiteral("The update feed was sent on to an address updates never come from.");
    default:
        return feedUnreadable();
    }
}

QString downloadFailed()
{
    return QStringLiteral("The download did not finish.");
}

QString downloadTooSlow()
{
    // The figure is the updater's own deadline constant, so the sentence follows when the deadline
    // changes.
    return QStringLiteral("The download took longer than %1 minutes and was stopped.")
        .arg(SoftwareUpdater::kDownloadDeadlineMinutes);
}

// The unit is chosen from the exact byte count, before any rounding. Less than a million bytes is
// given in kB, even a single byte, which reads "0.1 kB".
QString sizeText(qint64 bytes)
{
    const auto tenths = [bytes](qint64 unit, const char *name) {
        // Adding unit - 1 before the integer division rounds up to whole tenths: 2450 bytes give
        // (24500 + 999) / 1000 = 25, so "2.5 kB".
        QString number = QString::number(double((bytes * 10 + unit - 1) / unit) / 10.0, 'f', 1);
        // QString::number writes a point in every locale, so this test holds: "150.0" becomes
        // "150".
        if (number.endsWith(QLatin1String(".0")))
            number.chop(2);
        return number + QLatin1Char(' ') + QLatin1String(name);
    };
    if (bytes >= 1000 * 1000 * 1000)
        return tenths(1000 * 1000 * 1000, "GB");
    if (bytes >= 1000 * 1000)
        return tenths(1000 * 1000, "MB");
    return tenths(1000, "kB");
}

QString noRoom(std::optional<qint64> needed)
{
    // Zero or less counts as unknown, since a need of nothing would contradict the sentence.
    if (!needed || *needed <= 0)
        return QStringLiteral("There is not enough free disk space for the update.");
    return QStringLiteral("There is not enough free disk space for the update: it needs %1 more.")
        .arg(sizeText(*needed));
}

QString waitText(qint64 ms)
{
    // Rounds up, so the wait told is not shorter than the real one; 0 ms still reads "1 second".
    const qint64 seconds = std::max<qint64>((ms + 999) / 1000, 1);
    if (seconds < 60)
        return seconds == 1 ? QStringLiteral("1 second") : QStringLiteral("%1 seconds").arg(seconds);
    // Rounds up once more from whole seconds: 59001 ms are 60 seconds and read "1 minute", while
    // 61 seconds read "2 minutes".
    const qint64 minutes = (seconds + 59) / 60;
    return minutes == 1 ? QStringLiteral("1 minute") : QStringLiteral("%1 minutes").arg(minutes);
}

QString momentText(const QDateTime &when, const QDateTime &now)
{
    // Counts calendar days in local time, not spans of 24 hours: from 23:50 to 00:10 is one day
    // and reads as tomorrow. A moment on an earlier day gives a negative count and shows its time
    // alone.
    const qint64 days = now.toLocalTime().date().daysTo(when.toLocalTime().date());
    if (days <= 0)
        return IcuFormat::shortTime(when);
    if (days == 1)
        return QStringLiteral("tomorrow, ") + IcuFormat::shortTime(when);
    return IcuFormat::mediumDateShortTime(when);
}

QString feedBusy(std::optional<qint64> keptMs, const std::optional<QDateTime> &nextCheck, const QDateTime &now)
{
    // What the updater will do, not what the service asked: a Retry-After beyond the longest
    // wait kept is not waited for, so repeating it would mislead.
    if (keptMs && nextCheck)
        return QStringLiteral("The update service is busy and is left alone for %1. Next check: %2.")
            .arg(waitText(*keptMs), momentText(*nextCheck, now));
    // With no automatic check to name, the moment is worked out here as `now` plus the wait.
    if (keptMs)
        return QStringLiteral("The update service is busy and is left alone for %1: check again after %2.")
            .arg(waitText(*keptMs), momentText(now.addMSecs(*keptMs), now));
    if (nextCheck)
        return QStringLiteral("The update service is busy. Next check: %1.").arg(momentText(*nextCheck, now));
    return QStringLiteral("The update service is busy. Try again later.");
}

QString redirectLoop()
{
    return QStringLiteral("The download did not finish: its address kept redirecting.");
}

QString redirectDowngraded()
{
    return QStringLiteral("The download did not finish: it was sent from https to plain http, which updates refuse.");
}

QString redirectRefused()
{
    return QStringLiteral("The download did not finish: it was sent on to an address updates never come from.");
}

QString refusedBefore(const QString &version)
{
    return QStringLiteral("Version %1 could not start on this computer last time. Try Again offers it once more.")
        .arg(version);
}

QString badSignature()
{
    return QStringLiteral("The update is not signed with Quillbeam's key.");
}

QString badArchive()
{
    return QStringLiteral("The update archive was refused.");
}

QString installFailed()
{
    return QStringLiteral("The update could not be put in place.");
}

QString refusedAnswer(int status)
{
    return QStringLiteral("The download failed: the server answered %1.").arg(status);
}

} // namespace UpdateWords
