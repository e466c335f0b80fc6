// Waits for something outside the process (a child, a socket, a server) while the
// event loop runs. Never used to wait for a delay of our own: that is virtual time.
#pragma once

#include <functional>

// True as soon as `condition` holds; false when `timeoutMs` passed first. The default is
// generous: it bounds a wait for a fault, and a loaded machine stretches every answer.
bool waitUntil(const std::function<bool()> &condition, int timeoutMs = 15000);

class QProcess;

// True once a started child runs its new program wholly. The parent hears that a child started
// as soon as its close-on-exec files close, a moment before the kernel has laid out the new
// program's environment: until then /proc shows that environment empty, and whatever tells
// processes apart by it would miss the child. (A child started with no environment never is.)
bool waitUntilExecuted(const QProcess &process, int timeoutMs = 15000);

// Ends a child that stops when its standard input closes: closes it, waits, and kills
// the child only when it did not end within `timeoutMs`.
void endByClosingInput(QProcess &process, int timeoutMs = 5000);
