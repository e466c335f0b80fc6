// The camera session that shows the user their own picture (the mirror). Shared and counted:
// each view that shows the camera calls retain() when it starts and release() when it stops.
//
// Contract (main thread only):
// - retain(): clients + 1, then a start on the next turn of the loop. The start reads the
//   camera permission: granted → denied false and the session starts; refused → denied true
//   and it stays stopped; no camera → both flags stay false.
// - release(): clients − 1, never below 0. At 0 the session stops kStopDelayMs later unless a
//   retain came in between (a later release moves the stop to kStopDelayMs after it).
// - isRunning and denied are published with willChange() before and <name>Changed() after.
// - session() is what CameraPreview draws; the face recogniser has a session of its own, and
//   both share one device.
#pragma once

#include "core/SharedInstance.h"
#include "core/TaskSlot.h"
#include "platform/CaptureSession.h"

#include <QObject>

class CameraController final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CameraController)

public:
    static constexpr qint64 kStopDelayMs = 400;

    static CameraController &shared() { return SharedInstance<CameraController>::get(); }
    // Test hook: the next shared() creates a new controller; a running session stops.
    static void resetSharedForTesting() { SharedInstance<CameraController>::resetForTesting(); }
    // The controller when one was made; the About page reads it without starting one.
    static CameraController *existing() { return SharedInstance<CameraController>::existing(); }
    ~CameraController() override;

    bool isRunning() const { return m_isRunning; }
    bool denied() const { return m_denied; }
    int clients() const { return m_clients; }
    CaptureSession &session() { return m_session; }

    void retain();
    void release();

Q_SIGNALS:
    void willChange();
    void isRunningChanged();
    void deniedChanged();

private:
    friend class SharedInstance<CameraController>;
    CameraController();

    void start();
    void stop();

    bool m_isRunning = false;
    bool m_denied = false;
    int m_clients = 0;
    CaptureSession m_session;
    TaskSlot m_startSlot;
    TaskSlot m_stopSlot;
};
