// quillbeam-helper: the background program that takes over the volume keys while the
// main program runs and the user wants the desktop's volume panel replaced.
#include "core/Defaults.h"
#include "core/Log.h"
#include "core/Paths.h"
#include "helper/HelperStatus.h"
#include "helper/ProgramWatch.h"
#include "helper/SessionEnd.h"
#include "helper/VolumeKeyTap.h"
#include "platform/AudioOutput.h"
#include "platform/EventSound.h"
#include "platform/Platform.h"
#include "platform/VolumeKeyGrab.h"

#include <QCoreApplication>
#include <cstdio>
#include <cstring>

int main(int argc, char *argv[])
{
    // It takes no arguments: the program registers it to start bare. Asked for help, or given
    // anything else, it answers and ends rather than take the keys.
    if (argc > 1) {
        if (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
            std::fputs("usage: quillbeam-helper\n"
                       "Quillbeam's volume-key helper. Quillbeam starts it; it takes no options.\n",
                stdout);
            return 0;
        }
        std::fprintf(stderr,
            argv[1][0] == '-' ? "quillbeam-helper: unknown option %s (it takes none)\n"
                              : "quillbeam-helper: unexpected argument \u201c%s\u201d (it takes none)\n",
            argv[1]);
        return 2;
    }
    QCoreApplication app(argc, argv);
    if (const QString why = SessionEnd::nothingToServe(); !why.isEmpty()) {
        std::fprintf(stderr, "quillbeam-helper: %s; ending\n", qPrintable(why));
        return 1;
    }
    Log::setPrefix(QStringLiteral("QuillbeamHelper: "));
    int result = 0;
    {
        Platform &platform = Platform::shared();
        VolumeKeyGrab &keys = platform.get<VolumeKeyGrab>();
        VolumeKeyTap tap(keys, platform.get<AudioOutput>(), platform.get<EventSound>());
        ProgramWatch program;
        // The one key the helper reads: however large the user's preferences grow, only it is kept.
        Defaults preferences(Paths::preferencesFile(), {QString::fromLatin1(HelperStatus::kHideSystemHUDKey)});
        HelperStatus status(preferences, tap, keys, program);
        status.start();
        SessionEnd session;
        QObject::connect(&session, &SessionEnd::ended, &app, [](const QString &why) {
            Log::info(why + QStringLiteral("; ending"));
            QCoreApplication::quit();
        });
        session.start();
        result = app.exec();
    }
    Platform::shared().clear();
    return result;
}
