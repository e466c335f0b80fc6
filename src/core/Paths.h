// XDG folders and the program's own places in them. Every base follows its XDG
// variable, so tests point the whole program at a throw-away folder.
#pragma once

#include <optional>

#include <QString>

namespace Paths {

inline constexpr auto kDomain = "com.quillbeam.app";
inline constexpr auto kGroupContainer = "group.com.quillbeam.app";

QString homeDir();
QString configHome(); // $XDG_CONFIG_HOME or ~/.config
QString dataHome(); // $XDG_DATA_HOME or ~/.local/share
QString stateHome(); // $XDG_STATE_HOME or ~/.local/state
QString cacheHome(); // $XDG_CACHE_HOME or ~/.cache
// $XDG_RUNTIME_DIR, else /tmp/quillbeam-runtime-<uid> when it is (or can be made) a private
// folder of ours, else a fresh private folder beside it (a stand-in, made once per process);
// empty when none can be made.
QString runtimeDir();
// Removes the stand-in runtime folders this process made, with everything in them, but only
// while each is still the plain folder made (no link is followed). Called before the program
// ends; calling it again does nothing, and a later runtimeDir() makes a new stand-in.
void removeOwnStandInFolders();

// $XDG_CONFIG_HOME/quillbeam/<domain>.json
QString preferencesFile(const QString &domain = QString::fromLatin1(kDomain));
// $XDG_DATA_HOME/quillbeam: sealed items, meetings, tray.
QString applicationSupport();
// $XDG_DATA_HOME/quillbeam/group.com.quillbeam.app: files the desktop widgets read.
QString groupContainer();
// $XDG_STATE_HOME/quillbeam/logs
QString logsDir();
// $XDG_RUNTIME_DIR/quillbeam, 0700: the only place for temporary files; empty when there is none.
QString temporaryDir();

// The install's own data beside its executable's folder (build or install tree). Never
// share/quillbeam: under the prefix ~/.local that is the user's data folder, applicationSupport().
inline constexpr auto kResourcesFolder = "share/quillbeam-resources";

// The folder of the running executable, and kResourcesFolder beside it (build or install tree).
QString executableDir();
QString resourcesDir();
QString resource(const QString &name);
// lib/quillbeam beside the executable's folder: the media bridge library and the backend modules.
QString librariesDir();
// libexec/quillbeam beside the executable's folder: the programs only Quillbeam runs (the
// picture decoder quillbeam-preview), which are no commands.
QString helperProgramsDir();

// Creates the folder (and parents) with mode 0700 and checks that it is ours and not a
// symbolic link; false, with the reason in *error, when it cannot be trusted.
[[nodiscard]] bool ensurePrivateDir(const QString &path, QString *error = nullptr);
// As ensurePrivateDir, but a symbolic link (as dotfile managers make) is taken when the link
// is the user's own and leads to a folder of the user's (isOwnFolder).
[[nodiscard]] bool ensureOwnDir(const QString &path, QString *error = nullptr);
// The path `path` leads to once every link on its way is followed (links inside a link's target
// too, as the kernel follows them), each link checked as it is met: one that belongs to another
// user (neither the user nor the system) is not followed, so nobody else picks what the path
// leads to. Nothing, with the reason in *error, for such a link, a loop or a link that cannot
// be read. The end need not exist; what is missing is taken as it is written.
[[nodiscard]] std::optional<QString> followOwnLinks(const QString &path, QString *error = nullptr);
// Whether the folder at `path` (links followed) is the user's and nobody else can write in it.
// Group write is taken when the group is the user's own private group (the usual umask 002
// setup, where a folder made by hand is 0775 and its group holds the user alone).
[[nodiscard]] bool isOwnFolder(const QString &path, QString *error = nullptr);
// Creates the folder and any missing parents with mode 0700, whatever the umask; folders
// that exist already are left as they are.
[[nodiscard]] bool ensureDir(const QString &path);

} // namespace Paths
