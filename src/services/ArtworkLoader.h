// Downloads album artwork from an address a player gave us, off the main thread: https
// only (http to this machine only when a test allows it), 2xx answers only, size-capped,
// decoded there.
#pragma once

#include <QImage>
#include <QObject>
#include <QThread>
#include <QUrl>
#include <functional>
#include <map>

class ArtworkLoaderWorker;

class ArtworkLoader final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ArtworkLoader)

public:
    static constexpr qint64 kMaxBytes = 4 * 1024 * 1024;
    static constexpr int kTimeoutMs = 12000;

    explicit ArtworkLoader(QObject *parent = nullptr);
    ~ArtworkLoader() override;

    // Whether an address from outside may be fetched at all.
    static bool isAllowed(const QUrl &url);
    // Tests only: also allow plain http to this machine, where their fixtures are served.
    // Off in the program, or any player could have us send requests to local services.
    static void setLoopbackHttpAllowed(bool allowed);

    // Calls `done` later on this object's thread with the image, or a null image when the
    // address is not allowed, the answer is not 2xx, too large, late or not an image.
    void load(const QUrl &url, std::function<void(const QImage &)> done);
    // Loads whose `done` has not run yet.
    qsizetype pendingCount() const { return qsizetype(m_pending.size()); }

private:
    void finish(quint64 id, const QImage &image);

    QThread m_thread;
    ArtworkLoaderWorker *m_worker = nullptr;
    std::map<quint64, std::function<void(const QImage &)>> m_pending;
    quint64 m_nextId = 1;
};
