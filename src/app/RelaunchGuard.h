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

// Call first in main(), before any thread or child exists. In a program started by a watched
// relaunch it takes the descriptor to answer on (kept from every later child); in the version
// started again by a watcher it returns why the new one did not start. The variables are
// removed from the environment either way.
std::optional<QString> adoptEnvironment();

// Forks the watcher, then execs `program` with `arguments` (argv[0] first, null-terminated)
// so that it can answer; the watcher starts `fallback` with the same arguments when it does
// not. Returns only when `program` could not be started, with the reason (no watcher is left).
QString execWatched(const QString &program, const QString &fallback, const std::vector<char *> &arguments);

// The new version runs: tells the watcher, once. Does nothing in a program not so started.
void confirmStarted();

} // namespace RelaunchGuard
