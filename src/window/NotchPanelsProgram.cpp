/*
 * Builds the notch windows, starts snapping and its hot key, then blocks in the event loop; the
 * keys and snapping are stopped before the windows go out of scope.
 */
#include "window/NotchPanelsProgram.h"

#include "core/Log.h"
#include "core/Settings.h"
#include "services/GlobalHotkey.h"
#include "services/WindowSnapController.h"
#include "window/NotchWindows.h"

#include <QApplication>

namespace NotchPanelsProgram {

int run()
{
    NotchWindows windows;
    windows.start();

    WindowSnapController &snapping = WindowSnapController::shared();
    QString why;
    if (!snapping.isAvailable(&why))
        Log::info(why);
    (void)snapping.start();

    const Settings &settings = Settings::shared();
    GlobalHotkey &snapKey = GlobalHotkey::windowSnap();
    if (snapKey.apply(quint32(settings.snapHotKeyCode()), quint32(settings.snapHotKeyModifiers())))
        Log::info(QStringLiteral("window-snap hot key %1 registered").arg(settings.snapHotKeyLabel()));
    // The handler refers to a local of run, so the key must be unregistered before run returns.
    // The setting is read at each press, so a change applies without a restart.
    snapKey.setOnTrigger([&windows] {
        if (Settings::shared().windowSnapping())
            windows.beginSnapFromHotkey();
    });

    Log::info(QStringLiteral("notch panels built on %1 screen(s)").arg(windows.controllers().size()));
    const int code = QApplication::exec();

    GlobalHotkey::circleSearch().unregister();
    snapKey.unregister();
    snapping.stop();
    return code;
}

} // namespace NotchPanelsProgram
