/*
 * Shares one open camera among the running sessions. The source's thread enters
 * CaptureHub::deliver(), which gives the frame to each session's accept(); that stores the image,
 * calls the handler and queues frameArrived for the session's own thread. The hub's lock is held
 * for the whole delivery, so a frame handler must not call stop() or runningSessions(), which take
 * the same lock.
 */
#include "platform/CaptureSession.h"

#include "core/Log.h"
#include "platform/Platform.h"

#include <QList>

// The device's one handler: hands each frame to every running session.
struct CaptureHub
{
    QMutex lock;
    QList<CaptureSession *> running;
    FrameSource *source = nullptr;

    static CaptureHub &shared()
    {
        static CaptureHub hub;
        return hub;
    }

    void deliver(const FrameSource::Frame &frame)
    {
        QMutexLocker locker(&lock);
        for (CaptureSession *session : std::as_const(running))
            session->accept(frame);
    }
};

CaptureSession::CaptureSession(QObject *parent)
    : QObject(parent)
{
}

CaptureSession::~CaptureSession()
{
    stop();
}

FrameSource::OpenResult CaptureSession::start()
{
    if (m_running)
        return {};
    CaptureHub &hub = CaptureHub::shared();
    if (!hub.source) {
        FrameSource &source = Platform::shared().get<FrameSource>();
        FrameSource::OpenResult result =
            source.open([](const FrameSource::Frame &frame) { CaptureHub::shared().deliver(frame); });
        if (!result.ok())
            return result;
        // Set only once open() succeeded, so after a failure the next start() tries the device
        // again.
        hub.source = &source;
        Log::trace(QStringLiteral("camera: device opened"));
    }
    QMutexLocker locker(&hub.lock);
    hub.running << this;
    m_running = true;
    return {};
}

void CaptureSession::stop()
{
    if (!m_running)
        return;
    CaptureHub &hub = CaptureHub::shared();
    bool last = false;
    {
        // Waits out a delivery under way; after the removal accept() no longer runs for this
        // session, so the image cleared below stays empty.
        QMutexLocker locker(&hub.lock);
        hub.running.removeAll(this);
        last = hub.running.isEmpty();
    }
    m_running = false;
    {
        QMutexLocker locker(&m_frameLock);
        m_latest = QImage();
    }
    // Closed outside the hub's lock: a source waits there for a frame it is handing over.
    if (last && hub.source) {
        FrameSource *source = hub.source;
        hub.source = nullptr;
        source->close();
        Log::trace(QStringLiteral("camera: device closed"));
    }
}

QImage CaptureSession::latestFrame() const
{
    QMutexLocker locker(&m_frameLock);
    return m_latest;
}

void CaptureSession::setFrameHandler(FrameSource::FrameHandler handler)
{
    QMutexLocker locker(&m_frameLock);
    m_handler = std::move(handler);
}

PermissionStatus CaptureSession::access()
{
    return Platform::shared().get<FrameSource>().access();
}

int CaptureSession::runningSessions()
{
    CaptureHub &hub = CaptureHub::shared();
    QMutexLocker locker(&hub.lock);
    return int(hub.running.size());
}

void CaptureSession::accept(const FrameSource::Frame &frame)
{
    FrameSource::FrameHandler handler;
    {
        QMutexLocker locker(&m_frameLock);
        m_latest = frame.image;
        // Copied so that it runs outside m_frameLock and may itself call latestFrame() or
        // setFrameHandler().
        handler = m_handler;
    }
    if (handler)
        handler(frame);
    // Ten frames before the queued call runs give one signal: only the first finds the flag false.
    if (!m_notifyPending.exchange(true)) {
        QMetaObject::invokeMethod(
            this,
            [this] {
                // Cleared before the signal, so a frame arriving while slots run queues another.
                m_notifyPending = false;
                Q_EMIT frameArrived();
            },
            Qt::QueuedConnection);
    }
}
