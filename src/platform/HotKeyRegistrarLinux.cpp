// The Linux hot-key backend: X11 key grabs on the root window through our own xcb
// connection. A grab is made for the key with its modifiers and again with Caps Lock and
// Num Lock added, since X matches the lock modifiers exactly. Checked requests tell at once
// when another program holds the key. Keys are grabbed by the character they type in the
// current layout, and grabbed again when the layout changes; a key another program holds in
// the new layout stays ours without grabs and is tried again at every later change.
#include "platform/HotKeyRegistrar.h"

#include "core/Log.h"
#include "platform/HotKeyCodes.h"
#include "platform/X11Connection.h"

#include <QMetaObject>
#include <QObject>
#include <QSocketNotifier>
#include <X11/keysym.h>
#include <algorithm>
#include <cstdlib>
#include <map>
#include <vector>
#include <xcb/xcb_keysyms.h>

namespace {

constexpr quint8 kBadAccess = 10;

struct Grab
{
    xcb_keycode_t keycode;
    quint16 modifiers; // without the lock variants

    bool operator==(const Grab &) const = default;
};

class X11HotKeyRegistrar final : public QObject, public HotKeyRegistrar
{
public:
    ~X11HotKeyRegistrar() override
    {
        for (const auto &[id, entry] : m_keys)
            ungrab(entry.grabs);
        if (m_symbols)
            xcb_key_symbols_free(m_symbols);
    }

    bool registerHotKey(HotKeyId id, const HotKey &key, QString *error, int *xError) override
    {
        // The caller logs the refusal; here it is only described.
        if (xError)
            *xError = 0;
        auto fail = [&](const QString &reason, int code = 0) {
            if (error)
                *error = reason;
            if (xError)
                *xError = code;
            return false;
        };
        if (X11Connection::isWaylandSession())
            return fail(QStringLiteral("Global shortcuts are not available in a Wayland session."));
        if (!connect())
            return fail(QStringLiteral("Global shortcuts are not available on this system: no X11 display."));
        catchUp();
        const auto held = m_keys.find(id);
        if (held != m_keys.end() && held->second.key == key && !held->second.grabs.empty())
            return true; // grabbing again would only drop the grab we hold
        const std::vector<Grab> grabs = grabsFor(key);
        if (grabs.empty())
            return fail(QStringLiteral("This key cannot be used as a shortcut here."));

        if (const quint8 errorCode = grab(grabs)) {
            if (errorCode == kBadAccess)
                return fail(QStringLiteral("Another program holds this shortcut."), errorCode);
            return fail(QStringLiteral("The X server refused this shortcut (error %1).").arg(errorCode), errorCode);
        }
        if (held != m_keys.end())
            ungrab(held->second.grabs);
        m_keys[id] = {key, grabs};
        return true;
    }

    void unregisterHotKey(HotKeyId id) override
    {
        const auto held = m_keys.find(id);
        if (held == m_keys.end())
            return;
        ungrab(held->second.grabs);
        m_keys.erase(held);
    }

    void setHandler(HotKeyId id, std::function<void()> handler) override { m_handlers[id] = std::move(handler); }

    std::optional<HotKeyCodes::RecordedKey> recordedKey(quint32 x11Keycode) override
    {
        if (X11Connection::isWaylandSession() || !connect())
            return HotKeyRegistrar::recordedKey(x11Keycode);
        catchUp();
        return HotKeyCodes::recordedKey(x11Keycode, layout());
    }

private:
    struct Entry
    {
        HotKey key;
        std::vector<Grab> grabs; // none while another program holds the key in this layout
    };

    bool connect()
    {
        if (m_x.isConnected())
            return true;
        if (!m_x.ensure())
            return false;
        m_keys.clear(); // a broken connection took its grabs with it
        if (m_symbols)
            xcb_key_symbols_free(m_symbols);
        m_symbols = xcb_key_symbols_alloc(m_x.get());
        readModifierMap();
        m_notifier = std::make_unique<QSocketNotifier>(m_x.fileDescriptor(), QSocketNotifier::Read);
        QObject::connect(m_notifier.get(), &QSocketNotifier::activated, this, [this] { drain(); });
        return true;
    }

    // Which of Mod1…Mod5 carry Alt, Super and Num Lock in this keyboard map.
    void readModifierMap()
    {
        m_alt = XCB_MOD_MASK_1;
        m_super = XCB_MOD_MASK_4;
        m_numLock = XCB_MOD_MASK_2;
        xcb_get_modifier_mapping_reply_t *reply
            = xcb_get_modifier_mapping_reply(m_x.get(), xcb_get_modifier_mapping(m_x.get()), nullptr);
        if (!reply)
            return;
        const xcb_keycode_t *codes = xcb_get_modifier_mapping_keycodes(reply);
        const int perModifier = reply->keycodes_per_modifier;
        for (int modifier = 3; modifier < 8; ++modifier) { // Mod1 is bit 3
            for (int i = 0; i < perModifier; ++i) {
                const xcb_keycode_t code = codes[modifier * perModifier + i];
                if (!code)
                    continue;
                const xcb_keysym_t keysym = xcb_key_symbols_get_keysym(m_symbols, code, 0);
                const quint16 mask = quint16(1u << modifier);
                if (keysym == XK_Alt_L || keysym == XK_Alt_R)
                    m_alt = mask;
                else if (keysym == XK_Super_L || keysym == XK_Super_R)
                    m_super = mask;
                else if (keysym == XK_Num_Lock)
                    m_numLock = mask;
            }
        }
        std::free(reply);
    }

    std::vector<quint16> lockVariants() const
    {
        return {0, XCB_MOD_MASK_LOCK, m_numLock, quint16(XCB_MOD_MASK_LOCK | m_numLock)};
    }

    quint16 x11Modifiers(quint32 stored) const
    {
        quint16 mask = 0;
        if (stored & HotKeyCodes::kControl)
            mask |= XCB_MOD_MASK_CONTROL;
        if (stored & HotKeyCodes::kOption)
            mask |= m_alt;
        if (stored & HotKeyCodes::kShift)
            mask |= XCB_MOD_MASK_SHIFT;
        if (stored & HotKeyCodes::kCommand)
            mask |= m_super;
        return mask;
    }

    // What each key types without modifiers in the current keyboard map (its first column).
    HotKeyCodes::UnshiftedKeysyms layout() const
    {
        return [symbols = m_symbols](
                   quint32 keycode) { return quint32(xcb_key_symbols_get_keysym(symbols, xcb_keycode_t(keycode), 0)); };
    }

    std::vector<Grab> grabsFor(const HotKey &key) const
    {
        std::vector<Grab> grabs;
        const quint16 modifiers = x11Modifiers(key.modifiers);
        for (const quint32 keycode : HotKeyCodes::x11KeycodesFor(key.keyCode, layout()))
            grabs.push_back({xcb_keycode_t(keycode), modifiers});
        return grabs;
    }

    // Each grab in every lock variant: the key combinations the server holds for it.
    std::vector<Grab> withLocks(const std::vector<Grab> &grabs) const
    {
        std::vector<Grab> combinations;
        for (const Grab &grab : grabs) {
            for (const quint16 locks : lockVariants())
                combinations.push_back({grab.keycode, quint16(grab.modifiers | locks)});
        }
        return combinations;
    }

    static std::vector<Grab> without(const std::vector<Grab> &grabs, const std::vector<Grab> &others)
    {
        std::vector<Grab> rest;
        for (const Grab &grab : grabs) {
            if (std::find(others.begin(), others.end(), grab) == others.end())
                rest.push_back(grab);
        }
        return rest;
    }

    // Grabs all of `grabs` or none; the X error code when the server refused one.
    quint8 grab(const std::vector<Grab> &grabs) { return take(withLocks(grabs)); }

    void ungrab(const std::vector<Grab> &grabs) { release(withLocks(grabs)); }

    // Takes exactly these combinations, all or none.
    quint8 take(const std::vector<Grab> &combinations)
    {
        std::vector<xcb_void_cookie_t> cookies;
        for (const Grab &combination : combinations) {
            cookies.push_back(xcb_grab_key_checked(m_x.get(), 0, m_x.root(), combination.modifiers, combination.keycode,
                XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        }
        quint8 errorCode = 0;
        for (const xcb_void_cookie_t &cookie : cookies) {
            if (xcb_generic_error_t *reply = xcb_request_check(m_x.get(), cookie)) {
                errorCode = reply->error_code;
                std::free(reply);
            }
        }
        drainSoon();
        if (errorCode)
            release(combinations); // give back what this attempt got
        return errorCode;
    }

    void release(const std::vector<Grab> &combinations)
    {
        if (!m_x.isConnected() || combinations.empty())
            return;
        for (const Grab &combination : combinations)
            xcb_ungrab_key(m_x.get(), combination.keycode, m_x.root(), combination.modifiers);
        m_x.sync();
        drainSoon();
    }

    // A new keyboard map (another layout) can move a stored key's character to another key,
    // and Alt, Super or Num Lock to another modifier. Only the combinations that change are
    // touched, new ones taken before old ones go: X sends this notice with an unchanged map
    // whenever input switches to another keyboard, and a key pressed while a grab was let go
    // would reach the focused window instead.
    void mappingChanged(xcb_mapping_notify_event_t notify)
    {
        if (notify.request == XCB_MAPPING_POINTER)
            return;
        std::map<HotKeyId, std::vector<Grab>> heldBefore;
        for (const auto &[id, entry] : m_keys)
            heldBefore[id] = withLocks(entry.grabs);
        xcb_refresh_keyboard_mapping(m_symbols, &notify);
        readModifierMap();
        // A key lost here stays registered: the next layout (the old one again, say) may free it.
        for (auto &[id, entry] : m_keys) {
            const std::vector<Grab> &before = heldBefore[id];
            std::vector<Grab> wanted = grabsFor(entry.key);
            std::vector<Grab> after = withLocks(wanted);
            if (after == before) {
                entry.grabs = std::move(wanted);
                continue;
            }
            const quint8 errorCode = wanted.empty() ? 0 : take(without(after, before));
            if (wanted.empty() || errorCode) {
                Log::info(QStringLiteral("hot key %1 lost with the new keyboard map (%2)")
                              .arg(int(id))
                              .arg(errorCode ? QStringLiteral("X error %1").arg(errorCode)
                                             : QStringLiteral("no key types it")));
                wanted.clear();
                after.clear();
            }
            release(without(before, after));
            entry.grabs = std::move(wanted);
        }
    }

    // Takes in what the server sent so far, a changed keyboard map above all.
    void catchUp()
    {
        m_x.sync();
        drain();
    }

    // Replies read by a round trip can carry events along; the notifier would not see them.
    void drainSoon()
    {
        QMetaObject::invokeMethod(
            this, [this] { drain(); }, Qt::QueuedConnection);
    }

    void drain()
    {
        if (!m_x.isConnected())
            return;
        while (xcb_generic_event_t *event = xcb_poll_for_event(m_x.get())) {
            const quint8 type = event->response_type & 0x7f;
            if (type == XCB_KEY_PRESS)
                pressed(*reinterpret_cast<xcb_key_press_event_t *>(event));
            else if (type == XCB_MAPPING_NOTIFY)
                mappingChanged(*reinterpret_cast<xcb_mapping_notify_event_t *>(event));
            std::free(event);
        }
    }

    void pressed(const xcb_key_press_event_t &press)
    {
        // Only the eight modifier bits count: a held mouse button or a second layout group
        // sets higher bits of the state, and the lock keys are grabbed in every variant.
        constexpr quint16 kModifierBits = 0xff;
        const quint16 state = press.state & kModifierBits & ~(XCB_MOD_MASK_LOCK | m_numLock);
        for (const auto &[id, entry] : m_keys) {
            for (const Grab &grab : entry.grabs) {
                if (grab.keycode != press.detail || grab.modifiers != state)
                    continue;
                // Handlers run after this event is done with, on a later turn of the loop.
                const HotKeyId which = id;
                QMetaObject::invokeMethod(
                    this,
                    [this, which] {
                        const auto handler = m_handlers.find(which);
                        if (handler != m_handlers.end() && handler->second)
                            handler->second();
                    },
                    Qt::QueuedConnection);
                return;
            }
        }
    }

    X11Connection m_x;
    xcb_key_symbols_t *m_symbols = nullptr;
    std::unique_ptr<QSocketNotifier> m_notifier;
    std::map<HotKeyId, Entry> m_keys;
    std::map<HotKeyId, std::function<void()>> m_handlers;
    quint16 m_alt = XCB_MOD_MASK_1;
    quint16 m_super = XCB_MOD_MASK_4;
    quint16 m_numLock = XCB_MOD_MASK_2;
};

} // namespace

std::unique_ptr<HotKeyRegistrar> HotKeyRegistrar::createSystem()
{
    return std::make_unique<X11HotKeyRegistrar>();
}
