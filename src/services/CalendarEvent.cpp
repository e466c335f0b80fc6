/*
 * Turns an event's times into the short texts shown for it: a countdown measured against a given
 * moment, and a start time in the locale's form.
 */
#include "services/CalendarEvent.h"

#include "core/IcuFormat.h"
#include "core/WallClock.h"

std::optional<QString> CalendarEvent::countdownText() const
{
    return countdownText(WallClock::current());
}

std::optional<QString> CalendarEvent::countdownText(const QDateTime &now) const
{
    if (isAllDay)
        return std::nullopt;
    const qint64 untilMs = now.msecsTo(start);
    if (untilMs <= 0) {
        // Already begun: "now" lasts until just before the end, and an event ending at this very
        // moment gives nothing.
        if (end > now)
            return QStringLiteral("now");
        return std::nullopt;
    }
    // Minutes rounded up: 30 s ahead reads "in 1 min".
    const qint64 minutes = (untilMs + 59999) / 60000;
    if (minutes <= 59)
        return QStringLiteral("in %1 min").arg(minutes);
    // 1439 minutes still reads "in 23 hr 59 min"; 1440, a full day, gives nothing.
    if (minutes > 1439)
        return std::nullopt;
    const qint64 hours = minutes / 60;
    const qint64 rest = minutes % 60;
    if (rest == 0)
        return QStringLiteral("in %1 hr").arg(hours);
    return QStringLiteral("in %1 hr %2 min").arg(hours).arg(rest);
}

QString CalendarEvent::timeText(const QString &locale) const
{
    if (isAllDay)
        return QStringLiteral("All day");
    return IcuFormat::localized(start, QString::fromLatin1(kTimeSkeleton), locale);
}

QColor CalendarEvent::systemBlue()
{
    return QColor::fromRgbF(0.0, 0.478, 1.0);
}
