// The system's default output device: its volume and mute, read and written on the
// calling thread, and notice when they change (the helper writes, the program watches).
#pragma once

#include <QObject>
#include <QString>
#include <memory>
#include <optional>

struct OutputVolume
{
    QString device; // the sound server's name for the device
    // 1.0 is the device's normal (100 %) volume; an over-amplified device reads above 1.
    double level = 0.0;
    bool muted = false;

    bool operator==(const OutputVolume &) const = default;
};

class AudioOutput : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY(AudioOutput)

public:
    // Level moves at or below this are not reported as changes.
    static constexpr double kReportThreshold = 0.001;

    AudioOutput() = default;
    ~AudioOutput() override = default;
    static std::unique_ptr<AudioOutput> createSystem();

    // The default output device now; nothing when no sound server or no device answers.
    virtual std::optional<OutputVolume> current() = 0;
    // Both act on the named device; false when it is gone or the server refused.
    [[nodiscard]] virtual bool setLevel(const QString &device, double level) = 0;
    [[nodiscard]] virtual bool setMuted(const QString &device, bool muted) = 0;

    // Starts the change signals; until then none is emitted. Calling it again does nothing.
    virtual void startWatching() = 0;

    // Whether `after` differs from the last reported `before` enough to be reported.
    static bool isReportableChange(const OutputVolume &before, const OutputVolume &after);

signals:
    // The default device's level moved by more than kReportThreshold since the last
    // report, or its mute changed. Emitted on the thread that owns this object.
    void volumeChanged(const OutputVolume &now);
    // The system switched its default output device. The switch itself is not a
    // volumeChanged: the new device's next change is compared with its state here.
    void defaultDeviceChanged(const OutputVolume &now);
};
