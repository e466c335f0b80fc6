#include "services/update/UpdateWords.h"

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

QString downloadFailed()
{
    return QStringLiteral("The download did not finish.");
}

QString downloadTooSlow()
{
    return QStringLiteral("The download took longer than %1 minutes and was stopped.")
        .arg(SoftwareUpdater::kDownloadDeadlineMinutes);
}

QString sizeText(qint64 bytes)
{
    const auto tenths = [bytes](qint64 unit, const char *name) {
        QString number = QString::number(double((bytes * 10 + unit - 1) / unit) / 10.0, 'f', 1);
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
    if (!needed || *needed <= 0)
        return QStringLiteral("There is not enough free disk space for the update.");
    return QStringLiteral("There is not enough free disk space for the update: it needs %1 more.")
        .arg(sizeText(*needed));
}

QString waitText(qint64 ms)
{
    const qint64 seconds = std::max<qint64>((ms + 999) / 1000, 1);
    if (seconds < 60)
        return seconds == 1 ? QStringLiteral("1 second") : QStringLiteral("%1 seconds").arg(seconds);
    const qint64 minutes = (seconds + 59) / 60;
    return minutes == 1 ? QStringLiteral("1 minute") : QStringLiteral("%1 minutes").arg(minutes);
}

QString feedBusy(std::optional<qint64> leftMs)
{
    if (!leftMs)
        return QStringLiteral("The update service is busy. Try again later.");
    return QStringLiteral("The update service is busy and asked to be tried again in %1.").arg(waitText(*leftMs));
}

QString redirectLoop()
{
    return QStringLiteral("The download did not finish: its address kept redirecting.");
}

QString redirectDowngraded()
{
    return QStringLiteral("The download did not finish: it was sent on to an unencrypted http address, which "
                          "updates never come from.");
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
