// Another process's environment block, as /proc/PID/environ gives it: NAME=value entries, each
// ended by a NUL. Any process of the user may have put anything there.
#pragma once

#include <QByteArray>

namespace ProcessEnvironment {

// A variable of the block; empty when it is not set. The first entry wins, as with getenv.
QByteArray variableOf(const QByteArray &environment, const QByteArray &name);

// The graphical session a process belongs to: its display and session bus, as its environment
// names them. Another X login, a nested or a remote session has its own.
QByteArray sessionOf(const QByteArray &environment);

} // namespace ProcessEnvironment
