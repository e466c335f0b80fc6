// The debug channel's command table: one ordered list of exact or prefix rows, the first
// match runs. Rows whose subsystem is not in this build say so in the log.
#pragma once

#include <QString>
#include <QStringList>

class AppDelegate;
class NotchViewModel;

namespace DebugCommands {

enum class Match { exact, prefix };

// `rest` is the text after a prefix row's prefix; empty for exact rows.
using Action = void (*)(AppDelegate &delegate, NotchViewModel &first, const QString &rest);

struct Row
{
    const char *command;
    Match match;
    Action action; // nullptr: not built yet in this version
};

const QList<Row> &table();
// The first row the command matches; nullptr when none does.
const Row *find(const QString &command);
// Runs the first matching row against the first panel; an unmatched command does nothing.
void run(AppDelegate &delegate, NotchViewModel &first, const QString &command);

} // namespace DebugCommands
