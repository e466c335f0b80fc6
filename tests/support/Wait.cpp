/*
 * Polls a condition while events are processed, and uses that and QProcess's own waits to follow a
 * child's start and end.
 */
#include "support/Wait.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QThread>

bool waitUntil(const std::function<bool()> &condition, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        // One last look, as the condition may have come true since the loop tested it.
        if (deadline.hasExpired())
            return condition();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    return true;
}

void endByClosingInput(QProcess &process, int timeoutMs)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.closeWriteChannel();
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
    }
}

bool waitUntilExecuted(const QProcess &process, int timeoutMs)
{
    const QString path = QStringLiteral("/proc/%1/environ").arg(process.processId());
    return waitUntil(
        [&path] {
            QFile environment(path);
            // A byte is read because /proc files report a size of 0 even when they hold data.
            return environment.open(QIODevice::ReadOnly) && !environment.read(1).isEmpty();
        },
        timeoutMs);
}
