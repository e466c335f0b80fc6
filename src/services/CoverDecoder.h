// Album covers turned into pictures one at a time, on a thread of their own, at the size they
// are shown: a player switching large covers never holds the main thread, never has more than
// one drawing child running (an SVG is drawn in a process of its own), and never takes the
// threads of the program's other background work, which a file drop needs. Of the covers
// waiting only the newest is kept: one it replaces is answered with a null image at once. A
// cover that will be replaced before it is shown is not drawn: a newer one stops the one being
// drawn, and while drawn covers (SVG, the costly kind) come faster than kSettleMs apart, each
// waits that long for the next.
#pragma once

#include "core/TaskSlot.h"

#include <QByteArray>
#include <QImage>
#include <QObject>
#include <QThreadPool>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class CoverDecoder final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CoverDecoder)

public:
    // A player that switches drawn covers every few tenths of a second has none of them drawn,
    // only the last, this long after it came.
    static constexpr qint64 kSettleMs = 500;

    using Work = std::function<QImage()>;
    // Work that looks at the flag and gives up (a null image) once it is set.
    using CancellableWork = std::function<QImage(const std::atomic<bool> &cancelled)>;
    using Done = std::function<void(const QImage &)>;

    explicit CoverDecoder(QObject *parent = nullptr, Scheduler &scheduler = Scheduler::shared());
    ~CoverDecoder() override;

    // ArtworkLoader::decode of the bytes, off this thread; `done` runs later on this object's
    // thread with the picture, or a null image when the bytes are none or were replaced.
    void decode(QByteArray bytes, Done done);
    // The same for any work that makes a cover.
    void run(Work work, Done done);
    // Costly work that stops when told: it waits while covers come hurried.
    void runDrawn(CancellableWork work, Done done);
    // Covers whose `done` has not run yet (at most two: the one decoded and the one waiting).
    qsizetype pendingCount() const { return (m_running ? 1 : 0) + (m_waiting ? 1 : 0); }

private:
    struct Job
    {
        CancellableWork work;
        Done done;
    };
    void add(Job job, bool drawn);
    void start(Job job);
    void startWaiting();

    Scheduler &m_scheduler;
    QThreadPool m_pool;
    bool m_running = false;
    // Set when the cover being made has been replaced.
    std::shared_ptr<std::atomic<bool>> m_runningCancelled;
    std::optional<Job> m_waiting;
    // When the last drawn cover came.
    std::optional<qint64> m_lastDrawnMs;
    TaskSlot m_settle;
};
