// A calendar file or subscription, expanded over a window as the calendar does, whole and as
// the start of a longer file cut to its whole events.
#include "FuzzSetup.h"
#include "platform/ICalendarFile.h"

#include <QTimeZone>

namespace {

void expand(const QByteArray &text)
{
    const auto file = ICalendarFile::parse(text);
    if (!file)
        return;
    (void)file->title();
    (void)file->colour();
    const QDateTime from(QDate(2026, 11, 23), QTime(0, 0), QTimeZone::utc());
    (void)file->occurrences(from, from.addDays(42));
}

} // namespace

QB_FUZZ_TARGET({
    expand(input);
    expand(ICalendarFile::cutToWholeEvents(input.left(input.size() / 2)));
})
