// The volume-key helpers a program started by a test leaves behind: the helper outlives the
// program by design, so the test's harness ends those of its own run, and never another's.
#pragma once

#include <QByteArray>
#include <QProcessEnvironment>

namespace StartedHelpers {

// Marks `environment` with a token of its own; the program hands its environment on to the
// helper it starts, so the helper carries the token too. Returns the token.
QByteArray markRun(QProcessEnvironment &environment);

// Ends this user's helpers whose environment holds the token (SIGTERM, then SIGKILL), waiting
// for each to be gone.
void stopHelpersOfRun(const QByteArray &token);

} // namespace StartedHelpers
