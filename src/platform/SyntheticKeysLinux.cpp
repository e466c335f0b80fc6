// Posts XF86Audio keys, and keys of the current map, as presses and releases through XTest,
// on short-lived connections so a display that goes away never leaves the program holding a
// dead one.
#include "platform/SyntheticKeysLinux.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include <X11/XF86keysym.h>
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace {

// The converted name is held in a local because XOpenDisplay reads its bytes during the call. An
// empty name becomes null, which makes Xlib use $DISPLAY. The caller closes the connection.
Display *openDisplay(const QString &name)
{
    const QByteArray bytes = name.toLocal8Bit();
    return XOpenDisplay(bytes.isEmpty() ? nullptr : bytes.constData());
}

// The shift level that the key's type gives for these modifiers.
int levelFor(XkbDescPtr xkb, unsigned code, int group, unsigned modifiers)
{
    const XkbKeyTypePtr type = XkbKeyKeyType(xkb, code, group);
    // Modifiers the key's type does not use are dropped first. With a type that knows only Shift,
    // Shift and Num Lock together are looked up as Shift alone.
    const unsigned masked = modifiers & type->mods.mask;
    for (int i = 0; i < type->map_count; ++i) {
        const XkbKTMapEntryRec &entry = type->map[i];
        // Inactive entries are skipped, since their modifiers are not bound to real ones. When no
        // entry matches, the key gives its first level, 0.
        if (entry.active && entry.mods.mask == masked)
            return entry.level;
    }
    return 0;
}

KeySym keySymOf(MediaKey key)
{
    switch (key) {
    case MediaKey::PlayPause:
        return XF86XK_AudioPlay;
    case MediaKey::Next:
        return XF86XK_AudioNext;
    case MediaKey::Previous:
        return XF86XK_AudioPrev;
    }
    return NoSymbol;
}

} // namespace

std::unique_ptr<SyntheticKeys> SyntheticKeys::createSystem()
{
    return std::make_unique<XTestSyntheticKeys>();
}

XTestSyntheticKeys::XTestSyntheticKeys(QString display)
    : m_display(std::move(display))
{
}

Result<bool, QString> XTestSyntheticKeys::sendMediaKey(MediaKey key)
{
    using R = Result<bool, QString>;
    const QByteArray name = m_display.toLocal8Bit();
    Display *display = XOpenDisplay(name.isEmpty() ? nullptr : name.constData());
    if (!display)
        return R::failure(QStringLiteral("media keys are not available on this system (no X display)"));
    int event = 0, error = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(display, &event, &error, &major, &minor)) {
        XCloseDisplay(display);
        return R::failure(QStringLiteral("media keys are not available on this system (no XTest extension)"));
    }
    // The key is looked up for each call, so a changed keymap is followed; 0 means that no key
    // carries the symbol.
    const KeyCode code = XKeysymToKeycode(display, keySymOf(key));
    if (code == 0) {
        XCloseDisplay(display);
        return R::failure(QStringLiteral("media keys are not available on this system (no key for it in the keymap)"));
    }
    XTestFakeKeyEvent(display, code, True, CurrentTime);
    XTestFakeKeyEvent(display, code, False, CurrentTime);
    // Waits until the server has processed both the press and the release before the connection
    // closes.
    XSync(display, False);
    XCloseDisplay(display);
    return R::success(true);
}

std::vector<std::optional<KeyStroke>> XTestSyntheticKeys::strokesFor(const std::vector<quint32> &keysyms)
{
    // One empty slot for each keysym, at the same index, so the early returns below already have
    // the right size.
    std::vector<std::optional<KeyStroke>> strokes(keysyms.size());
    Display *display = openDisplay(m_display);
    if (!display)
        return strokes;
    int opcode = 0, event = 0, error = 0, major = XkbMajorVersion, minor = XkbMinorVersion;
    XkbStateRec state {};
    XkbDescPtr xkb = nullptr;
    // The map is fetched after the state was read; if either step fails, xkb stays null and no
    // stroke is found.
    if (XkbQueryExtension(display, &opcode, &event, &error, &major, &minor)
        && XkbGetState(display, XkbUseCoreKbd, &state) == Success)
        xkb = XkbGetMap(display, XkbKeyTypesMask | XkbKeySymsMask, XkbUseCoreKbd);
    if (!xkb) {
        XCloseDisplay(display);
        return strokes;
    }
    // The group and locked modifiers (Caps Lock) in force now decide what each key gives.
    const unsigned plainModifiers = state.mods;
    // The same state with Shift added shows what a key would give if press() held Shift around it.
    const unsigned shiftedModifiers = state.mods | ShiftMask;
    for (size_t i = 0; i < keysyms.size(); ++i) {
        std::optional<KeyStroke> shifted;
        // The search ends at the first key that gives the symbol without Shift; a shifted match is
        // merely remembered, so a later plain one still wins.
        for (unsigned code = xkb->min_key_code; code <= xkb->max_key_code && !strokes[i]; ++code) {
            const int groups = XkbKeyNumGroups(xkb, code);
            if (groups == 0)
                continue;
            // A key may have fewer groups than the keyboard: with group 2 in force, a key of two
            // groups uses group 0.
            const int group = state.group % groups;
            const int width = XkbKeyGroupWidth(xkb, code, group);
            const int plain = levelFor(xkb, code, group, plainModifiers);
            const int withShift = levelFor(xkb, code, group, shiftedModifiers);
            // On a usual letter key "A" needs Shift while Caps Lock is off. With Caps Lock on, the
            // plain level gives "A", and "a" is the one found with Shift. The width tests keep the
            // lookup inside the key's symbols.
            if (plain < width && XkbKeySymEntry(xkb, code, plain, group) == keysyms[i])
                strokes[i] = KeyStroke {code, false};
            else if (!shifted && withShift < width && XkbKeySymEntry(xkb, code, withShift, group) == keysyms[i])
                shifted = KeyStroke {code, true};
        }
        if (!strokes[i])
            strokes[i] = shifted;
    }
    // The map is a client-side copy owned by this function, and True frees the description along
    // with its parts.
    XkbFreeKeyboard(xkb, 0, True);
    XCloseDisplay(display);
    return strokes;
}

bool XTestSyntheticKeys::press(const std::vector<KeyStep> &steps)
{
    Display *display = openDisplay(m_display);
    if (!display)
        return false;
    int event = 0, error = 0, major = 0, minor = 0;
    const KeyCode shift = XKeysymToKeycode(display, XK_Shift_L);
    // A missing Shift key matters just when some step uses it, so unshifted text can still be
    // typed. The check covers the whole list before the first key is posted, so text is not left
    // half typed.
    const bool needsShift = std::any_of(steps.begin(), steps.end(), [](const KeyStep &step) { return step.stroke.shift; });
    // Without a Shift key a shifted stroke would type another character: nothing is typed.
    if (!XTestQueryExtension(display, &event, &error, &major, &minor) || (needsShift && shift == 0)) {
        XCloseDisplay(display);
        return false;
    }
    for (const KeyStep &step : steps) {
        if (step.pauseBeforeMs > 0) {
            // Sends the earlier keys before sleeping; left in Xlib's buffer, they would reach the
            // server after the pause instead of before it.
            XSync(display, False);
            std::this_thread::sleep_for(std::chrono::milliseconds(step.pauseBeforeMs));
        }
        const bool withShift = step.stroke.shift;
        // Shift goes down before the key and up after it within the same step, so it does not
        // carry over into the next stroke.
        if (withShift)
            XTestFakeKeyEvent(display, shift, True, CurrentTime);
        XTestFakeKeyEvent(display, step.stroke.keycode, True, CurrentTime);
        XTestFakeKeyEvent(display, step.stroke.keycode, False, CurrentTime);
        if (withShift)
            XTestFakeKeyEvent(display, shift, False, CurrentTime);
    }
    XSync(display, False);
    XCloseDisplay(display);
    // True means the events were posted; it does not tell whether a window took them.
    return true;
}
