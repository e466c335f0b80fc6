// The hardware volume keys (raise, lower, mute) taken from every other program while
// grabbed: their presses come here and nowhere else, so the desktop's own volume
// panel never sees them.
#pragma once

#include <QObject>
#include <QString>
#include <memory>

enum class VolumeKey { Up, Down, Mute };

struct VolumeKeyPress
{
    VolumeKey key = VolumeKey::Up;
    bool shift = false;
    bool alt = false;

    bool operator==(const VolumeKeyPress &) const = default;
};

// The main program's display as its own environment names it. The helper may be started
// by the user's service manager before the desktop has exported DISPLAY to it; the program,
// running on that display, always has it.
struct ProgramSession
{
    QString display; // DISPLAY; empty when the program has none
    QString authority; // XAUTHORITY; empty for the default file
    bool wayland = false; // WAYLAND_DISPLAY or XDG_SESSION_TYPE=wayland

    bool operator==(const ProgramSession &) const = default;
};

class VolumeKeyGrab : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY(VolumeKeyGrab)

public:
    VolumeKeyGrab() = default;
    ~VolumeKeyGrab() override = default;
    static std::unique_ptr<VolumeKeyGrab> createSystem();

    // Whether this session lets a program take the keys at all: an X11 display is
    // reachable. False on Wayland, where X11 grabs never see the keys.
    virtual bool isTrusted() = 0;
    // Takes all three keys or none; false, with the reason in *error, when the display
    // is unreachable or another program (a desktop media-keys service) holds one of them.
    [[nodiscard]] virtual bool grab(QString *error = nullptr) = 0;
    virtual void release() = 0;
    virtual bool isGrabbed() const = 0;
    // Where the keys are when this process's own environment names no display. A change
    // drops the connection to the old display, and any grab with it.
    virtual void setProgramSession(const ProgramSession &session) = 0;

signals:
    // Every press while grabbed, held-key repeats included. Releases are taken too but
    // not reported.
    void pressed(const VolumeKeyPress &press);
};
