// A relaunch into a newly installed version that is watched: a small process forked before the
// exec waits for the new version to say it runs; when the new version ends before that, the
// watcher starts the version that ran before in its place, told why, and that version points
// `current` back at itself (AutoUpdater::wentBackAfterFailedRelaunch).
#pragma once

#include <QString>
#include <optional>
#include <vector>

namespace RelaunchGuard {

// How long the new version has to say it runs; a version that says nothing (a build before
// this handshake) is taken as running once it is over.
inline constexpr int kWatchMs = 120 * 1000;
// How long the new version runs before it says so, so that a crash right after start-up counts.
inline constexpr int kConfirmAfterMs = 5 * 1000;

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
// not. Returns only when `program` could not be started, with the reason (no watcher is left).
QString execWatched(const QString &program, const QString &fallback, const std::vector<char *> &arguments);

// After `failedVersion` could not be started at all (`why`): execs `program`, the version that
// ran before, telling it so. Returns only when that could not be started either, with the reason.
QString execInstead(
    const QString &program, const QString &failedVersion, const QString &why, const std::vector<char *> &arguments);

// The new version runs: tells the watcher, once. Does nothing in a program not so started.
void confirmStarted();

} // namespace RelaunchGuard
