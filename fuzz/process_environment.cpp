// Another process's environment block (/proc/PID/environ), which the process itself wrote: the
// session the helper registrar compares, and the helper's watch of the program, which finds
// the program under a stand-in /proc and reads its display from the block. An odd first byte
// gives this process a display and runtime folder of its own, so the watch filters by them.
#include "FuzzSetup.h"
#include "helper/ProgramWatch.h"
#include "platform/ProcessEnvironment.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

QB_FUZZ_TARGET({
    static QTemporaryDir proc;
    // A pid past the kernel's highest, so the watch never holds a real process.
    static const QString folder = [] {
        const QString path = proc.filePath(QStringLiteral("4194400"));
        (void)QDir().mkpath(path);
        (void)QFile::link(QStringLiteral("/opt/quillbeam/bin/quillbeam"), path + QStringLiteral("/exe"));
        return path;
    }();

    (void)ProcessEnvironment::sessionOf(input);
    (void)ProcessEnvironment::variableOf(input, "XDG_RUNTIME_DIR");

    if (!input.isEmpty() && (input.at(0) & 1)) {
        qputenv("DISPLAY", ":0");
        qputenv("XDG_RUNTIME_DIR", "/run/user/1000");
    } else {
        qunsetenv("DISPLAY");
        qunsetenv("XDG_RUNTIME_DIR");
    }
    QFile environ(folder + QStringLiteral("/environ"));
    if (!environ.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 0;
    environ.write(input);
    environ.close();
    ProgramWatch watch(proc.path());
    if (watch.isProgramRunning())
        (void)watch.session();
})
