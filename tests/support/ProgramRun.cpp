/*
 * Runs a program under a time limit, stops the helpers it left behind, and collects its exit code
 * and output.
 */
#include "support/ProgramRun.h"

#include "support/StartedHelpers.h"
#include "support/Wait.h"

#include <QProcess>

ProgramRun runToEnd(const QString &program, const QStringList &arguments, const QProcessEnvironment &environment)
{
    QProcess process;
    QProcessEnvironment marked = environment;
    // The mark goes into the environment before the start, so that the token can identify this
    // run's helpers afterwards.
    const QByteArray token = StartedHelpers::markRun(marked);
    process.setProcessEnvironment(marked);
    process.start(program, arguments);
    ProgramRun run;
    const bool ended = process.waitForFinished(kFaultWaitMs);
    if (!ended) {
        process.kill();
        process.waitForFinished();
    }
    // A helper it started outlives it; not the test.
    StartedHelpers::stopHelpersOfRun(token);
    // Still holds the defaults here: exit code -1 and empty texts.
    if (!ended)
        return run;
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}
