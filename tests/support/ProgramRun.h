// The real program run to its end, as a command line runs it: its exit status and what it wrote.
#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

struct ProgramRun
{
    int exitCode = -1; // -1 when it crashed or had to be killed
    QString out;
    QString err;
};

// Runs `program` and waits up to 30 s for it to end; one that does not is killed and reports
// nothing.
ProgramRun runToEnd(const QString &program, const QStringList &arguments, const QProcessEnvironment &environment);
