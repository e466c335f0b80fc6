// VolumeKeyGrab over X11 key grabs on the root window (xcb, checked requests), so a
// refusal by the server is known at once. The display is this process's DISPLAY, else the
// main program's.
#pragma once

#include "platform/VolumeKeyGrab.h"

#include <memory>
#include <optional>
#include <vector>

class QSocketNotifier;
struct xcb_connection_t;
typedef struct _XCBKeySymbols xcb_key_symbols_t;

class VolumeKeyGrabX11 final : public VolumeKeyGrab
{
    Q_OBJECT
    Q_DISABLE_COPY(VolumeKeyGrabX11)

public:
    VolumeKeyGrabX11();
    ~VolumeKeyGrabX11() override;

    bool isTrusted() override;
    [[nodiscard]] bool grab(QString *error = nullptr) override;
    void release() override;
    bool isGrabbed() const override { return !m_grabbed.empty(); }
    void setProgramSession(const ProgramSession &session) override;

private:
    struct GrabbedKey
    {
        quint8 keycode;
        VolumeKey key;

        bool operator==(const GrabbedKey &) const = default;
    };

    std::vector<GrabbedKey> keysInMap() const;

    bool usesOwnDisplay() const;
    bool isWaylandSession() const;
    bool connectDisplay();
    void disconnectDisplay();
    void readAltMask();
    void drainEvents();
    void drainSoon();

    xcb_connection_t *m_connection = nullptr;
    quint32 m_root = 0;
    xcb_key_symbols_t *m_symbols = nullptr;
    std::unique_ptr<QSocketNotifier> m_notifier;
    std::vector<GrabbedKey> m_grabbed;
    quint16 m_altMask = 0;
    std::optional<ProgramSession> m_programSession;
};
