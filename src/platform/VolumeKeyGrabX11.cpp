#include "platform/VolumeKeyGrabX11.h"

#include <QFile>
#include <QMetaObject>
#include <QSocketNotifier>
#include <X11/XF86keysym.h>
#include <X11/Xauth.h>
#include <X11/keysym.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

std::unique_ptr<VolumeKeyGrab> VolumeKeyGrab::createSystem()
{
    return std::make_unique<VolumeKeyGrabX11>();
}

namespace {

constexpr quint8 kBadAccess = 10;

struct KeyName
{
    xcb_keysym_t keysym;
    VolumeKey key;
};

constexpr KeyName kVolumeKeys[] = {
    {XF86XK_AudioRaiseVolume, VolumeKey::Up},
    {XF86XK_AudioLowerVolume, VolumeKey::Down},
    {XF86XK_AudioMute, VolumeKey::Mute},
};

bool ownSessionIsWayland()
{
    return qEnvironmentVariableIsSet("WAYLAND_DISPLAY") || qgetenv("XDG_SESSION_TYPE") == "wayland";
}

constexpr char kCookieName[] = "MIT-MAGIC-COOKIE-1";
constexpr unsigned short kFamilyLocal = 256; // FamilyLocal of <X11/Xauth.h>
constexpr unsigned short kFamilyWild = 65535;

QByteArray field(const char *data, unsigned short length)
{
    return QByteArray(data, length);
}

// The cookie the authority file holds for a display on this machine, chosen as libxcb
// chooses for its own DISPLAY and XAUTHORITY: the first entry for this host (or any host)
// and this display number (or any) of the one protocol the server checks without crypto.
std::optional<QByteArray> localCookie(const QString &authorityFile, int displayNumber)
{
    FILE *file = std::fopen(QFile::encodeName(authorityFile).constData(), "rbe");
    if (!file)
        return std::nullopt;
    char host[256] = {};
    if (::gethostname(host, sizeof host - 1) != 0)
        host[0] = '\0';
    const QByteArray number = QByteArray::number(displayNumber);
    std::optional<QByteArray> cookie;
    while (Xauth *entry = XauReadAuth(file)) {
        const bool thisHost = entry->family == kFamilyWild
            || (entry->family == kFamilyLocal && field(entry->address, entry->address_length) == host);
        const bool thisDisplay = entry->number_length == 0 || field(entry->number, entry->number_length) == number;
        if (thisHost && thisDisplay && field(entry->name, entry->name_length) == kCookieName)
            cookie = field(entry->data, entry->data_length);
        XauDisposeAuth(entry);
        if (cookie)
            break;
    }
    std::fclose(file);
    return cookie;
}

// Connects to another process's display with that process's authority file. libxcb reads
// only its own environment for both, and changing the environment under the sound
// library's threads is not safe.
xcb_connection_t *connectTo(const ProgramSession &session, int *screenNumber)
{
    const QByteArray display = session.display.toLocal8Bit();
    if (session.authority.isEmpty())
        return xcb_connect(display.constData(), screenNumber);
    char *host = nullptr;
    int number = 0;
    if (!xcb_parse_display(display.constData(), &host, &number, screenNumber))
        return xcb_connect(display.constData(), screenNumber); // fails the same way
    const bool local = host[0] == '\0' || std::strcmp(host, "unix") == 0;
    std::free(host);
    // A display over the network would need the address-specific entries; libxcb's own
    // look-up (this process's XAUTHORITY, else ~/.Xauthority) serves those.
    if (!local)
        return xcb_connect(display.constData(), screenNumber);
    std::optional<QByteArray> cookie = localCookie(session.authority, number);
    QByteArray name = cookie ? QByteArray(kCookieName) : QByteArray();
    // No matching entry: connect without credentials, as libxcb would.
    xcb_auth_info_t auth {
        int(name.size()), name.data(), int(cookie ? cookie->size() : 0), cookie ? cookie->data() : nullptr};
    return xcb_connect_to_display_with_auth_info(display.constData(), &auth, screenNumber);
}

} // namespace

VolumeKeyGrabX11::VolumeKeyGrabX11() = default;

VolumeKeyGrabX11::~VolumeKeyGrabX11()
{
    disconnectDisplay();
}

bool VolumeKeyGrabX11::connectDisplay()
{
    if (m_connection && !xcb_connection_has_error(m_connection))
        return true;
    disconnectDisplay();
    int screenNumber = 0;
    if (usesOwnDisplay())
        m_connection = xcb_connect(nullptr, &screenNumber);
    else if (m_programSession && !m_programSession->display.isEmpty())
        m_connection = connectTo(*m_programSession, &screenNumber);
    else
        return false;
    if (xcb_connection_has_error(m_connection)) {
        disconnectDisplay();
        return false;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(m_connection));
    for (int i = 0; i < screenNumber && screens.rem; ++i)
        xcb_screen_next(&screens);
    if (!screens.rem) {
        disconnectDisplay();
        return false;
    }
    m_root = screens.data->root;
    m_symbols = xcb_key_symbols_alloc(m_connection);
    readAltMask();
    m_notifier = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(m_connection), QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &VolumeKeyGrabX11::drainEvents);
    return true;
}

void VolumeKeyGrabX11::disconnectDisplay()
{
    // Also called from the notifier's own signal: it goes once that has returned.
    if (m_notifier) {
        m_notifier->setEnabled(false);
        m_notifier.release()->deleteLater();
    }
    m_grabbed.clear(); // the server drops a client's grabs with its connection
    if (m_symbols)
        xcb_key_symbols_free(m_symbols);
    m_symbols = nullptr;
    if (m_connection)
        xcb_disconnect(m_connection);
    m_connection = nullptr;
}

// Alt is whichever of Mod1…Mod5 carries Alt_L or Alt_R in this keyboard map.
void VolumeKeyGrabX11::readAltMask()
{
    m_altMask = XCB_MOD_MASK_1;
    xcb_get_modifier_mapping_reply_t *reply
        = xcb_get_modifier_mapping_reply(m_connection, xcb_get_modifier_mapping(m_connection), nullptr);
    if (!reply)
        return;
    const xcb_keycode_t *codes = xcb_get_modifier_mapping_keycodes(reply);
    const int perModifier = reply->keycodes_per_modifier;
    for (int modifier = 0; modifier < 8; ++modifier) {
        for (int i = 0; i < perModifier; ++i) {
            const xcb_keycode_t code = codes[modifier * perModifier + i];
            if (!code)
                continue;
            const xcb_keysym_t keysym = xcb_key_symbols_get_keysym(m_symbols, code, 0);
            if (keysym == XK_Alt_L || keysym == XK_Alt_R) {
                m_altMask = quint16(1u << modifier);
                std::free(reply);
                return;
            }
        }
    }
    std::free(reply);
}

bool VolumeKeyGrabX11::usesOwnDisplay() const
{
    return !qEnvironmentVariableIsEmpty("DISPLAY");
}

bool VolumeKeyGrabX11::isWaylandSession() const
{
    if (ownSessionIsWayland())
        return true;
    return !usesOwnDisplay() && m_programSession && m_programSession->wayland;
}

void VolumeKeyGrabX11::setProgramSession(const ProgramSession &session)
{
    if (m_programSession == session)
        return;
    m_programSession = session;
    // The next use connects to where the program now is.
    if (!usesOwnDisplay())
        disconnectDisplay();
}

bool VolumeKeyGrabX11::isTrusted()
{
    if (isWaylandSession())
        return false;
    const bool reachable = connectDisplay();
    drainSoon();
    return reachable;
}

bool VolumeKeyGrabX11::grab(QString *error)
{
    if (isGrabbed())
        return true;
    auto fail = [error](const QString &reason) {
        if (error)
            *error = reason;
        return false;
    };
    if (isWaylandSession())
        return fail(QStringLiteral("this is a Wayland session; X11 key grabs do not receive its keys"));
    if (!connectDisplay())
        return fail(QStringLiteral("no X11 display is reachable"));

    // AnyModifier covers every combination, the lock modifiers included, in one grab per key;
    // the server refuses it when another client grabbed the key with any modifiers.
    std::vector<GrabbedKey> wanted = keysInMap();
    if (wanted.empty())
        return fail(QStringLiteral("the keyboard map has no volume keys"));
    std::vector<xcb_void_cookie_t> cookies;
    for (const GrabbedKey &key : wanted) {
        cookies.push_back(xcb_grab_key_checked(
            m_connection, 0, m_root, XCB_MOD_MASK_ANY, key.keycode, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    }

    bool refused = false;
    quint8 errorCode = 0;
    for (const xcb_void_cookie_t &cookie : cookies) {
        if (xcb_generic_error_t *reply = xcb_request_check(m_connection, cookie)) {
            refused = true;
            errorCode = reply->error_code;
            std::free(reply);
        }
    }
    drainSoon();
    if (refused || xcb_connection_has_error(m_connection)) {
        // All or nothing: give back the keys this pass did get.
        for (const GrabbedKey &key : wanted)
            xcb_ungrab_key(m_connection, key.keycode, m_root, XCB_MOD_MASK_ANY);
        xcb_flush(m_connection);
        if (errorCode == kBadAccess)
            return fail(QStringLiteral("another program holds the volume keys"));
        return fail(QStringLiteral("the X server refused the volume keys (error %1)").arg(errorCode));
    }
    m_grabbed = std::move(wanted);
    return true;
}

// Every keycode that types a volume key in the current keyboard map.
std::vector<VolumeKeyGrabX11::GrabbedKey> VolumeKeyGrabX11::keysInMap() const
{
    std::vector<GrabbedKey> keys;
    for (const KeyName &name : kVolumeKeys) {
        xcb_keycode_t *codes = xcb_key_symbols_get_keycode(m_symbols, name.keysym);
        for (xcb_keycode_t *code = codes; code && *code != XCB_NO_SYMBOL; ++code)
            keys.push_back({*code, name.key});
        std::free(codes);
    }
    return keys;
}

void VolumeKeyGrabX11::release()
{
    if (!m_connection || m_grabbed.empty()) {
        m_grabbed.clear();
        return;
    }
    for (const GrabbedKey &key : m_grabbed)
        xcb_ungrab_key(m_connection, key.keycode, m_root, XCB_MOD_MASK_ANY);
    m_grabbed.clear();
    // Checked once, so the keys are back with the server before we go on.
    std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
    drainSoon();
}

// Replies read by a round trip can carry events along; the socket notifier would not
// see those again.
void VolumeKeyGrabX11::drainSoon()
{
    QMetaObject::invokeMethod(this, &VolumeKeyGrabX11::drainEvents, Qt::QueuedConnection);
}

void VolumeKeyGrabX11::drainEvents()
{
    if (!m_connection)
        return;
    while (xcb_generic_event_t *event = xcb_poll_for_event(m_connection)) {
        const quint8 type = event->response_type & 0x7f;
        if (type == XCB_KEY_PRESS) {
            const auto *press = reinterpret_cast<xcb_key_press_event_t *>(event);
            for (const GrabbedKey &key : m_grabbed) {
                if (key.keycode == press->detail) {
                    emit pressed({key.key, (press->state & XCB_MOD_MASK_SHIFT) != 0, (press->state & m_altMask) != 0});
                    break;
                }
            }
        } else if (type == XCB_MAPPING_NOTIFY) {
            // The keys may now sit on other keycodes: take them again where they are. X sends
            // this notice with the same map whenever input switches to another keyboard; the
            // grabs then stay, since a key pressed while they were let go would be lost.
            xcb_refresh_keyboard_mapping(m_symbols, reinterpret_cast<xcb_mapping_notify_event_t *>(event));
            readAltMask();
            if (isGrabbed() && keysInMap() != m_grabbed) {
                release();
                QString reason;
                (void)grab(&reason);
            }
        }
        std::free(event);
        if (!m_connection)
            return;
    }
    if (xcb_connection_has_error(m_connection))
        disconnectDisplay();
}
