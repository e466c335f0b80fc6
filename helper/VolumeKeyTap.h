// The helper's hold on the volume keys: while installed, each press changes the
// default output device's volume or mute here, and the desktop never sees the key.
#pragma once

#include <QObject>
#include <QString>

class AudioOutput;
class EventSound;
class VolumeKeyGrab;
struct VolumeKeyPress;

class VolumeKeyTap : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY(VolumeKeyTap)

public:
    VolumeKeyTap(VolumeKeyGrab &keys, AudioOutput &output, EventSound &sound, QObject *parent = nullptr);

    // Takes the keys unless already held; a refusal is logged and leaves the tap removed.
    void start();
    void stop();
    bool isInstalled() const;

private:
    void handle(const VolumeKeyPress &press);
    void playFeedbackIfEnabled();

    VolumeKeyGrab &m_keys;
    AudioOutput &m_output;
    EventSound &m_sound;
    // The last refusal logged: a refusal repeats every tick, the log line only when it changes.
    QString m_lastRefusal;
};
