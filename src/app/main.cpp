// The program's entry: a tray program with no main window and no taskbar entry; the
// application shell does the rest.
#include "app/AppDelegate.h"
#include "app/NotchWindowSet.h"
#include "app/QuitSignals.h"
#include "core/Log.h"

#include <QApplication>
#include <cstdio>
#include <cstdlib>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quillbeam"));
    QApplication::setOrganizationDomain(QStringLiteral("quillbeam.com"));
    QApplication::setApplicationVersion(QStringLiteral(QB_VERSION));
    // Closing a side window never ends the program.
    QApplication::setQuitOnLastWindowClosed(false);
    QuitSignals::install();

    AppDelegate delegate(createNotchWindowSet());
    QObject::connect(
        &app, &QCoreApplication::aboutToQuit, &delegate, [&delegate] { delegate.applicationWillTerminate(); });
    if (const auto status = delegate.applicationDidFinishLaunching(QApplication::arguments()))
        return *status;
    Log::info(QStringLiteral("started"));
    const int status = app.exec();
    // The shared controllers live in function statics that would be destroyed after the
    // scheduler and the application they use; everything worth keeping is written by now
    // (preferences are written synchronously), so the process ends here.
    std::fflush(nullptr);
    std::_Exit(status);
}
