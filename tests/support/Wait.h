// Waits for something outside the process (a child, a socket, a server) while the
// event loop runs. Never used to wait for a delay of our own: that is virtual time.
#pragma once

#include <functional>

// The default bound of a wait: generous, as it bounds a wait for a fault, and a machine whose every
// core is busy several times over stretches every answer as many times; a wait that holds costs
// none of it.
inline constexpr int kFaultWaitMs = 60000;

// True as soon as `condition` holds; false when `timeoutMs` passed first.
bool waitUntil(const std::function<bool()> &condition, int timeoutMs = kFaultWaitMs);

class QProcess;

// True once a started child runs its new program wholly. The parent hears that a child started
// as soon as its close-on-exec files close, a moment before the kernel has laid out the new
// program's environment: until then /proc shows that environment empty, and whatever tells
// processes apart by it would miss the child. (A child started with no environment never is.)
bool waitUntilExecuted(const QProcess &process, int timeoutMs = kFaultWaitMs);

// Ends a child that stops when its standard input closes: closes it, waits, and kills
// the child only when it did not end within `timeoutMs`.
void endByClosingInput(QProcess &process, int timeoutMs = 5000);
