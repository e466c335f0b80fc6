// Album covers turned into pictures one at a time, on a thread of their own, at the size they
// are shown: a player switching large covers never holds the main thread, never has more than
// one drawing child running (an SVG is drawn in a process of its own), and never takes the
// threads of the program's other background work, which a file drop needs. Of the covers
// waiting only the newest is kept: one it replaces is answered with a null image at once.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QObject>
#include <QThreadPool>
#include <functional>
#include <optional>

class CoverDecoder final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CoverDecoder)

public:
    using Work = std::function<QImage()>;
    using Done = std::function<void(const QImage &)>;

    explicit CoverDecoder(QObject *parent = nullptr);
    ~CoverDecoder() override;

    // ArtworkLoader::decode of the bytes, off this thread; `done` runs later on this object's
    // thread with the picture, or a null image when the bytes are none or were replaced.
    void decode(QByteArray bytes, Done done);
    // The same for any work that makes a cover.
    void run(Work work, Done done);
    // Covers whose `done` has not run yet (at most two: the one decoded and the one waiting).
    qsizetype pendingCount() const { return (m_running ? 1 : 0) + (m_waiting ? 1 : 0); }

private:
    struct Job
    {
        Work work;
        Done done;
    };
    void start(Job job);

    QThreadPool m_pool;
    bool m_running = false;
    std::optional<Job> m_waiting;
};
