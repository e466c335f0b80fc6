// Hears a meeting the way the user hears it: the system's audio output, handed on buffer by
// buffer on the capture thread. Records no microphone, stores nothing, recognises nothing.
#pragma once

#include "core/PcmBuffer.h"

#include <QObject>
#include <functional>
#include <optional>

class SystemAudioCapture;

class MeetingRecorder : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MeetingRecorder)

public:
    static constexpr auto kNoPermissionMessage = "Quillbeam needs Screen Recording permission to hear the call.";

    explicit MeetingRecorder(QObject *parent = nullptr);
    ~MeetingRecorder() override;

    // Set once by the owner before the first start(). Buffers arrive on the capture thread;
    // the interruption on the main thread, once, when the capture ends without stop().
    std::function<void(const PcmBuffer &)> onBuffer;
    std::function<void(const QString &message)> onInterruption;

    // `done` gets nothing when the capture runs (or already ran), else the reason it did not.
    void start(std::function<void(const std::optional<QString> &failure)> done);
    void stop();
    bool isCapturing() const { return m_capturing; }

signals:
    void isCapturingChanged();

private:
    void setCapturing(bool capturing);

    SystemAudioCapture &m_capture;
    bool m_capturing = false;
};
