// The program's one countdown: started from a preset or a typed duration, paused, resumed,
// extended and cleared in the Nook's timer tab, shown by the closed notch's pill. At zero it
// plays the finish sound, taps, posts a notification and announces the finish for 90 s.
#pragma once

#include "core/SharedInstance.h"
#include "core/TaskSlot.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <optional>

class TimerController : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TimerController)

public:
    static constexpr qint64 kTickMs = 250;
    static constexpr qint64 kAnnouncementMs = 90'000;
    // Typed durations are capped at a day.
    static constexpr double kLongestSeconds = 86'400;
    // The sound theme's name for the finish sound.
    static constexpr auto kFinishSound = "alarm-clock-elapsed";

    static TimerController &shared() { return SharedInstance<TimerController>::get(); }
    static void resetSharedForTesting() { SharedInstance<TimerController>::resetForTesting(); }

    // Seconds of the set timer with every extension; 0 when none is set.
    double total() const { return m_total; }
    // Seconds left, exact as of its last publication (about once a second while running).
    double remaining() const { return m_remaining; }
    bool isRunning() const { return m_isRunning; }
    // The timer's name, trimmed; nothing rather than empty.
    const std::optional<QString> &label() const { return m_label; }
    // The finish announcement is showing.
    bool isAnnouncingFinish() const { return m_isAnnouncingFinish; }

    // Published values as they are, for the render harness and view tests; they bypass the
    // deadline and the ticker.
    void setTotal(double seconds);
    void setRemaining(double seconds);
    void setRunning(bool running);
    void setLabel(const std::optional<QString> &label);
    void setAnnouncingFinish(bool announcing);

    // A new countdown of `seconds` (above 0 and finite, else nothing) named `label`.
    void start(double seconds, const std::optional<QString> &label = std::nullopt);
    // Pauses a running countdown; resumes a paused or finished one.
    void toggle();
    // Adds time to the set timer; a finished one becomes paused with the added time.
    void extend(double seconds);
    void reset();

    // The seconds rounded up, as "m:ss", or "h:mm:ss" from an hour on.
    static QString clock(double seconds);
    // A preset's caption: whole minutes and "m" under an hour, else whole hours and "h".
    static QString label(double seconds);
    // The settings' preset minutes as seconds, or the six factory presets when none is usable.
    static QList<double> presets();

    struct Parsed
    {
        double duration = 0;
        std::optional<QString> label;
        bool operator==(const Parsed &) const = default;
    };
    // A typed duration and name ("tea 3m", "1:30 Pasta", "25"): the first word that reads
    // as a duration gives the seconds (capped at a day), the other words the name.
    static std::optional<Parsed> parse(const QString &text);

Q_SIGNALS:
    void willChange();
    void totalChanged();
    void remainingChanged();
    void isRunningChanged();
    void labelChanged();
    void isAnnouncingFinishChanged();

private:
    friend class SharedInstance<TimerController>;
    TimerController() = default;

    void startTicking();
    void stopTicking();
    void tick();
    void finish();
    void beginAnnouncement();
    void endAnnouncement();
    void notifyFinished();
    double secondsUntilDeadline() const;

    double m_total = 0;
    double m_remaining = 0;
    bool m_isRunning = false;
    std::optional<QString> m_label;
    bool m_isAnnouncingFinish = false;

    // Set exactly while running, with the ticker.
    std::optional<QDateTime> m_deadline;
    TaskSlot m_ticker;
    TaskSlot m_announcementTask;
    // Whole seconds (rounded up) of the last published remaining; -1 after a reset.
    qint64 m_publishedSecond = -1;
};
