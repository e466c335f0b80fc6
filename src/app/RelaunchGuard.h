// A relaunch into a newly installed version that is watched: a small process forked before the
// exec waits for the new version to say it runs, which it does only once its notch has shown
// and stayed a while; when the new version ends before that, or says nothing in time (it hangs,
// or never shows its notch), the watcher ends it and starts the version that ran before in its
// place, told why, and that version points `current` back at itself
// (AutoUpdater::wentBackAfterFailedRelaunch).
#pragma once

#include <QString>
#include <optional>
#include <sys/types.h>
#include <vector>

namespace RelaunchGuard {

// How long the new version has to say it runs; silence past it is a start that failed.
inline constexpr int kWatchMs = 120 * 1000;
// How long the new version runs with its notch shown before it says so, so that a crash in the
// first moments the user sees counts.
inline constexpr int kConfirmAfterMs = 20 * 1000;
// How long a new version that said nothing in time has to end once asked, before it is killed.
inline constexpr int kEndGraceMs = 5 * 1000;

// Why the new version did not start, as the version started again in its place learns it.
struct NewVersionFailure
{
    QString why;
    // Named when the program that could not start it went back itself (`current` already links
    // here again); empty when a watcher started this version (`current` still names the new one).
    QString version;
};

// Call first in main(), before any thread or child exists. In a program started by a watched
// relaunch it takes the descriptor to answer on (kept from every later child); in the version
// started again in the new one's place it returns why that did not start. The variables are
// removed from the environment either way.
std::optional<NewVersionFailure> adoptEnvironment();

// Forks the watcher, then execs `program` with `arguments` (argv[0] first, null-terminated)
// so that it can answer; the watcher starts `fallback` with the same arguments when it does
// not: when it ends first, or says nothing within `watchMs` (it is ended then). Returns only
// when `program` could not be started, with the reason (no watcher is left).
QString execWatched(
    const QString &program, const QString &fallback, const std::vector<char *> &arguments, int watchMs = kWatchMs);

// After `failedVersion` could not be started at all (`why`): execs `program`, the version that
// ran before, telling it so. Returns only when that could not be started either, with the reason.
QString execInstead(
    const QString &program, const QString &failedVersion, const QString &why, const std::vector<char *> &arguments);

// This program was started by a watched relaunch and has not said yet that it runs.
bool isWatched();

// `pid` is the watcher of this program's start: a quit it asked for (it ends a version that
// said nothing in time) is no start.
bool isWatcher(pid_t pid);

// The new version runs: tells the watcher, once. Does nothing in a program not so started.
void confirmStarted();

} // namespace RelaunchGuard
