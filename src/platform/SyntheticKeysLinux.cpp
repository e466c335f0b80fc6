// Posts XF86Audio keys as a press and a release through XTest, on a short-lived connection
// so a display that goes away never leaves the program holding a dead one.
#include "platform/SyntheticKeysLinux.h"

#include <X11/XF86keysym.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace {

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
    const KeyCode code = XKeysymToKeycode(display, keySymOf(key));
    if (code == 0) {
        XCloseDisplay(display);
        return R::failure(QStringLiteral("media keys are not available on this system (no key for it in the keymap)"));
    }
    XTestFakeKeyEvent(display, code, True, CurrentTime);
    XTestFakeKeyEvent(display, code, False, CurrentTime);
    XSync(display, False);
    XCloseDisplay(display);
    return R::success(true);
}
