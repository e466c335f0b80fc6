/*
 * Runs a countdown against a wall-clock deadline. start() sets the deadline and a repeating tick,
 * tick() publishes the time left, and finish() stops the ticking, raises a temporary announcement
 * flag and posts a notification. Pausing swaps the deadline for a stored remainder and resuming
 * swaps it back, so a deadline exists only while the timer runs. The static functions keep no
 * state: they format times, supply presets and split typed text into a duration and a name.
 */
#include "services/TimerController.h"

#include "core/DecimalText.h"
#include "core/Publish.h"
#include "core/WallClock.h"
#include "platform/EventSound.h"
#include "platform/Platform.h"
#include "platform/UserNotifications.h"
#include "services/Haptics.h"
#include "services/Settings.h"

#include <cmath>

namespace {

// In seconds, from 1 minute to 1 hour; presets() falls back to these.
const QList<double> kFactoryPresets {60, 300, 600, 1500, 1800, 3600};

qint64 wholeSecondsUp(double seconds)
{
    // The bound keeps the conversion within 64 bits, since converting a double that is out of
    // range is undefined.
    return qint64(std::ceil(qBound(-1e15, seconds, 1e15)));
}

std::optional<QString> nonEmptyTrimmed(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    const QString trimmed = text->trimmed();
    return trimmed.isEmpty() ? std::nullopt : std::optional(trimmed);
}

// h:m:s or m:s of signed whole numbers, unchecked ranges ("1:90" is 150 s); a sum beyond 64
// bits is no duration.
std::optional<double> colonDuration(const QString &word)
{
    const QStringList pieces = word.split(QLatin1Char(':'));
    if (pieces.size() != 2 && pieces.size() != 3)
        return std::nullopt;
    // The sum is multiplied by 60 before each piece is added: "1:02:03" goes 1, 62, 3723.
    qint64 sum = 0;
    for (const QString &piece : pieces) {
        const std::optional<qint64> number = DecimalText::readInteger(piece);
        if (!number)
            return std::nullopt;
        if (__builtin_mul_overflow(sum, 60, &sum) || __builtin_add_overflow(sum, *number, &sum))
            return std::nullopt;
    }
    return double(sum);
}

// One lower-case word as seconds.
std::optional<double> parseDuration(const QString &word)
{
    if (word.contains(QLatin1Char(':')))
        return colonDuration(word);
    const struct
    {
        QChar suffix;
        double scale;
    } units[] = {{QLatin1Char('h'), 3600}, {QLatin1Char('m'), 60}, {QLatin1Char('s'), 1}};
    // The suffix settles the word: "2h" is 7200 and "90s" is 90, while a word such as "fish" is
    // refused here and not tried as minutes. Without a suffix the number means minutes, so "5" is
    // 300.
    for (const auto &unit : units) {
        if (word.endsWith(unit.suffix)) {
            const std::optional<double> number = DecimalText::read(QStringView(word).chopped(1));
            return number ? std::optional(*number * unit.scale) : std::nullopt;
        }
    }
    const std::optional<double> minutes = DecimalText::read(word);
    return minutes ? std::optional(*minutes * 60) : std::nullopt;
}

} // namespace

void TimerController::setTotal(double seconds)
{
    publish(*this, m_total, seconds, &TimerController::totalChanged);
}

void TimerController::setRemaining(double seconds)
{
    publish(*this, m_remaining, seconds, &TimerController::remainingChanged);
}

void TimerController::setRunning(bool running)
{
    publish(*this, m_isRunning, running, &TimerController::isRunningChanged);
}

void TimerController::setLabel(const std::optional<QString> &label)
{
    publish(*this, m_label, label, &TimerController::labelChanged);
}

void TimerController::setAnnouncingFinish(bool announcing)
{
    publish(*this, m_isAnnouncingFinish, announcing, &TimerController::isAnnouncingFinishChanged);
}

double TimerController::secondsUntilDeadline() const
{
    // Negative once the deadline has passed, which tick() takes as finished and the other callers
    // clamp to 0.
    return m_deadline ? double(WallClock::current().msecsTo(*m_deadline)) / 1000.0 : 0;
}

void TimerController::start(double seconds, const std::optional<QString> &label)
{
    // Refused input returns before anything changes, so a timer already running goes on.
    if (!(seconds > 0) || !std::isfinite(seconds))
        return;
    endAnnouncement();
    setTotal(seconds);
    setRemaining(seconds);
    // Marks this second as already published: after start(60), a tick with 59.9 s left rounds up
    // to 60 and stays quiet, and one with 59.0 s left publishes.
    m_publishedSecond = wholeSecondsUp(seconds);
    // The time left is measured from this instant and not counted in ticks, so late ticks add no
    // drift.
    m_deadline = WallClock::current().addMSecs(std::llround(seconds * 1000));
    setLabel(nonEmptyTrimmed(label));
    setRunning(true);
    startTicking();
    Haptics::levelChange();
}

void TimerController::toggle()
{
    if (!(m_total > 0))
        return;
    if (m_isRunning) {
        // The remainder must be taken before the deadline is dropped, because
        // secondsUntilDeadline() gives 0 without one.
        setRemaining(qMax(0.0, secondsUntilDeadline()));
        m_deadline.reset();
        setRunning(false);
        stopTicking();
    } else {
        // A finished timer (nothing left) finishes again at the next tick.
        m_deadline = WallClock::current().addMSecs(std::llround(m_remaining * 1000));
        setRunning(true);
        startTicking();
    }
    Haptics::alignment();
}

void TimerController::extend(double seconds)
{
    // A total of 0 means no timer is set; a finished one keeps its total and can still be
    // extended.
    if (!(m_total > 0) || !(seconds > 0) || !std::isfinite(seconds))
        return;
    endAnnouncement();
    setTotal(m_total + seconds);
    if (m_isRunning && m_deadline) {
        m_deadline = m_deadline->addMSecs(std::llround(seconds * 1000));
        setRemaining(qMax(0.0, secondsUntilDeadline()));
    } else {
        // A paused or finished timer gains the time but stays stopped until toggle(): a finished
        // 300 s timer extended by 60 has a total of 360 and 60 left.
        setRemaining(m_remaining + seconds);
    }
    m_publishedSecond = wholeSecondsUp(m_remaining);
    Haptics::alignment();
}

void TimerController::reset()
{
    m_deadline.reset();
    setRunning(false);
    setRemaining(0);
    // With the total at 0, toggle() and extend() do nothing until the next start().
    setTotal(0);
    setLabel(std::nullopt);
    // No tick yields -1, so the next one to run counts as a new second.
    m_publishedSecond = -1;
    stopTicking();
    endAnnouncement();
    Haptics::alignment();
}

void TimerController::startTicking()
{
    // A ticker already running goes on.
    if (!m_ticker.isPending())
        m_ticker.scheduleRepeating(kTickMs, [this] { tick(); });
}

void TimerController::stopTicking()
{
    m_ticker.cancel();
}

void TimerController::tick()
{
    if (!m_isRunning || !m_deadline)
        return;
    const double left = secondsUntilDeadline();
    if (left <= 0) {
        finish();
        return;
    }
    // Observers redraw once a second: only a new whole second is published.
    const qint64 second = wholeSecondsUp(left);
    if (second != m_publishedSecond) {
        m_publishedSecond = second;
        setRemaining(left);
    }
}

void TimerController::finish()
{
    // The total and the label are left alone here, because notifyFinished() builds its text from
    // them.
    setRemaining(0);
    m_publishedSecond = 0;
    setRunning(false);
    m_deadline.reset();
    stopTicking();
    beginAnnouncement();
    notifyFinished();
}

void TimerController::beginAnnouncement()
{
    // Drops the end of an earlier announcement, so that it cannot cut this one short.
    m_announcementTask.cancel();
    setAnnouncingFinish(true);
    m_announcementTask.schedule(kAnnouncementMs, [this] { setAnnouncingFinish(false); });
}

void TimerController::endAnnouncement()
{
    m_announcementTask.cancel();
    setAnnouncingFinish(false);
}

void TimerController::notifyFinished()
{
    // Read once, so the sound played here and the notification's sound flag follow the same value.
    const bool sound = Settings::shared().timerSound();
    if (sound)
        (void)Platform::shared().get<EventSound>().play(QString::fromLatin1(kFinishSound)); // none: silence
    Haptics::done();
    UserNotifications::Content content;
    // A 300 s timer labelled "Tea" gives "Tea: timer finished" and "5:00 is up."; time added by
    // extend() is part of that total.
    content.title = m_label ? *m_label + QStringLiteral(": timer finished") : QStringLiteral("Timer finished");
    content.body = clock(m_total) + QStringLiteral(" is up.");
    content.sound = sound;
    Platform::shared().get<UserNotifications>().post(content);
}

QString TimerController::clock(double seconds)
{
    // Not a number or below zero reads as nothing left; a day of hours is plenty.
    const double clamped = std::isnan(seconds) ? 0 : qBound(0.0, std::ceil(seconds), 1e9);
    const qint64 s = qint64(clamped);
    if (s < 3600)
        return QString::asprintf("%lld:%02lld", s / 60, s % 60);
    return QString::asprintf("%lld:%02lld:%02lld", s / 3600, s / 60 % 60, s % 60);
}

QString TimerController::label(double seconds)
{
    // Unlike clock(), this rounds down to one unit: 90 gives "1m" and 5400 gives "1h".
    const qint64 n = std::isnan(seconds) ? 0 : qint64(qBound(-1e15, std::trunc(seconds), 1e15));
    if (n < 3600)
        return QString::number(n / 60) + QLatin1Char('m');
    return QString::number(n / 3600) + QLatin1Char('h');
}

QList<double> TimerController::presets()
{
    QList<double> seconds;
    for (const qint64 minutes : Settings::shared().timerPresets()) {
        // start() would refuse a preset of zero or less, so such entries are dropped.
        if (minutes > 0)
            seconds << double(minutes) * 60;
    }
    return seconds.isEmpty() ? kFactoryPresets : seconds;
}

std::optional<TimerController::Parsed> TimerController::parse(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    // Only U+0020 separates words; a tab stays inside its word.
    std::optional<double> duration;
    QStringList name;
    for (const QString &word : trimmed.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        if (!duration) {
            // The first word that reads as a duration is taken and every other word joins the
            // name, with its case kept: "Tea 5m 10m" gives 300 s and "Tea 10m".
            duration = parseDuration(word.toLower());
            if (duration)
                continue;
        }
        name << word;
    }
    // A first duration of zero or less rejects the whole text, even when a later word is positive,
    // as in "0 5m".
    if (!duration || !(*duration > 0))
        return std::nullopt;
    return Parsed {qMin(*duration, kLongestSeconds), nonEmptyTrimmed(name.join(QLatin1Char(' ')))};
}
