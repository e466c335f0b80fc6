// One user's session on the shared camera. The device opens once: the first session that
// starts opens the FrameSource, the last that stops closes it, and every frame goes to each
// running session.
//
// Contract:
// - start(), stop() and isRunning() belong to the main thread. start() of a running session
//   is ok at once; otherwise it is the device's open result (ok when another session already
//   holds the device open).
// - latestFrame() may be read from any thread; it is empty while the session is stopped.
// - The frame handler runs on the source's thread for every frame while running: keep it
//   short (take the frame and return).
// - frameArrived() is emitted on the main thread after new frames, at most one queued at a time.
// - Frames live in memory only.
#pragma once

#include "platform/FrameSource.h"

#include <QImage>
#include <QMutex>
#include <QObject>
#include <atomic>

class CaptureSession final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CaptureSession)

public:
    explicit CaptureSession(QObject *parent = nullptr);
    ~CaptureSession() override;

    [[nodiscard]] FrameSource::OpenResult start();
    void stop();
    bool isRunning() const { return m_running; }

    QImage latestFrame() const;
    void setFrameHandler(FrameSource::FrameHandler handler);

    // The camera permission, read now from the installed source.
    static PermissionStatus access();
    // How many sessions run: the device is open while this is above 0.
    static int runningSessions();

Q_SIGNALS:
    void frameArrived();

private:
    friend struct CaptureHub;
    void accept(const FrameSource::Frame &frame);

    bool m_running = false;
    mutable QMutex m_frameLock;
    QImage m_latest;
    FrameSource::FrameHandler m_handler;
    std::atomic_bool m_notifyPending {false};
};
