/*
 * Helpers for running the built program away from the user's own files and reading the result off
 * a screenshot. Two of them prepare folders, one for the program's home and one for its binaries;
 * another replaces xdg-open with a script that logs its arguments. The last two belong together:
 * the colour painted on the root window is the one the width measurement treats as background.
 */
#include "support/ProgramHome.h"

#include <QDir>
#include <QFile>
#include <cstdlib>
#include <unistd.h>
#include <xcb/xcb.h>

std::optional<QProcessEnvironment> programHome(
    const QString &home, QProcessEnvironment environment, const QByteArray &extraPreferences)
{
    struct Folder
    {
        const char *variable;
        const char *path;
    };
    const Folder folders[] = {{"XDG_CONFIG_HOME", "config"}, {"XDG_DATA_HOME", "data"}, {"XDG_STATE_HOME", "state"},
        {"XDG_CACHE_HOME", "cache"}, {"XDG_RUNTIME_DIR", "runtime"}};
    environment.insert(QStringLiteral("HOME"), home);
    for (const Folder &folder : folders) {
        const QString path = home + QLatin1Char('/') + QLatin1String(folder.path);
        if (!QDir().mkpath(path))
            return std::nullopt;
        environment.insert(QLatin1String(folder.variable), path);
    }
    // The XDG runtime folder must be accessible to its owner alone, and mkpath leaves the mode to
    // the umask.
    QFile::setPermissions(home + QStringLiteral("/runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    if (!QDir().mkpath(home + QStringLiteral("/config/quillbeam")))
        return std::nullopt;
    QFile preferences(home + QStringLiteral("/config/quillbeam/com.quillbeam.app.json"));
    if (!preferences.open(QIODevice::WriteOnly))
        return std::nullopt;
    // The extra text goes in just before the closing brace, so it must bring its own leading
    // comma: ,"a":1 gives {"hasSeenWelcome":true,"lastSeenVersion":"…","a":1}.
    preferences.write(R"({"hasSeenWelcome":true,"lastSeenVersion":")" QB_VERSION "\"" + extraPreferences + "}");
    return environment;
}

bool placeBuiltPrograms(const QString &root, const QStringList &programs)
{
    const QDir tree(root);
    if (!tree.mkpath(QStringLiteral("bin")) || !tree.mkpath(QStringLiteral("share"))
        || !tree.mkpath(QStringLiteral("lib/quillbeam")))
        return false;
    // The media bridge's library and the light modules every run may reach (signatures and
    // sealed items, update archives, event sounds), but none of the heavy backend modules.
    for (const char *library :
        {"libtunewire.so", "quillbeam-crypto.so", "quillbeam-archive.so", "quillbeam-sound.so"}) {
        const QString name = QStringLiteral("lib/quillbeam/") + QLatin1String(library);
        if (!QFile::link(QStringLiteral(QB_BUILD_DIR "/") + name, tree.filePath(name)))
            return false;
    }
    for (const QString &name : programs) {
        const QString built = QStringLiteral(QB_BIN_DIR "/") + name;
        const QString placed = tree.filePath(QStringLiteral("bin/") + name);
        // A symbolic link would not do: /proc/self/exe would resolve it back to the build folder.
        // The copy serves when a hard link cannot be made, as across file systems.
        if (::link(QFile::encodeName(built).constData(), QFile::encodeName(placed).constData()) != 0
            && !QFile::copy(built, placed))
            return false;
    }
    return QFile::link(QStringLiteral(QB_SHARE_DIR), tree.filePath(QStringLiteral("share/quillbeam-resources")));
}

bool paintDesktop(const QString &display, quint32 colour)
{
    int screen = 0;
    xcb_connection_t *connection = xcb_connect(display.toLatin1().constData(), &screen);
    // xcb_connect returns an object even on failure, and that too has to be released.
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return false;
    }
    xcb_screen_iterator_t roots = xcb_setup_roots_iterator(xcb_get_setup(connection));
    // The screen number comes from the display name: ":1.1" gives 1, so the iterator advances
    // once.
    for (int i = 0; i < screen && roots.rem; ++i)
        xcb_screen_next(&roots);
    const xcb_window_t root = roots.data->root;
    xcb_change_window_attributes(connection, root, XCB_CW_BACK_PIXEL, &colour);
    // A new background shows only once the area is cleared; zero width and height reach to the
    // window's far edges.
    xcb_clear_area(connection, 0, root, 0, 0, 0, 0);
    // A round trip: the server has done the above before we go.
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    xcb_disconnect(connection);
    return true;
}

bool writeXdgOpenRecorder(const QString &bin, const QString &record)
{
    QDir().mkpath(bin);
    QFile script(bin + QStringLiteral("/xdg-open"));
    if (!script.open(QIODevice::WriteOnly))
        return false;
    // The shell's printf repeats its format for each argument, and >> keeps the lines of earlier
    // calls.
    script.write("#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" + QFile::encodeName(record) + "'\n");
    script.close();
    return script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

int runAcrossCentre(const QImage &image, int y, quint32 desktopColour)
{
    int first = image.width() / 2, last = image.width() / 2;
    // The mask drops alpha, so desktopColour must be given as 0xRRGGBB with a zero top byte.
    while (first > 0 && (image.pixel(first - 1, y) & 0xffffff) != desktopColour)
        --first;
    while (last < image.width() - 1 && (image.pixel(last + 1, y) & 0xffffff) != desktopColour)
        ++last;
    // Both ends count: in a row 100 wide with other colours from 40 to 59, the walk from 50 stops
    // at 40 and 59, giving 20. The centre pixel itself is not tested, so the result is at least 1.
    return last - first + 1;
}
