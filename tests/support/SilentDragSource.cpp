/*
 * Runs a helper program and talks to it line by line, reading one answer for each call of says().
 */
#include "support/SilentDragSource.h"

#include "support/RunningProgram.h"
#include "support/Wait.h"

SilentDragSource::~SilentDragSource()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished();
    }
}

bool SilentDragSource::start(const QProcessEnvironment &environment)
{
    m_process.setProcessEnvironment(environment);
    m_process.start(QStringLiteral(QB_BUILD_DIR "/tests/silent-drag-source"));
    // The empty command writes nothing and waits for the greeting.
    return m_process.waitForStarted() && says({}) == "ready";
}

QByteArray SilentDragSource::says(const QByteArray &command)
{
    if (!command.isEmpty())
        m_process.write(command + '\n');
    // A timeout gives the same empty result as a blank answer.
    if (!waitUntil([&] { return m_process.canReadLine(); }, RunningProgram::kWaitMs))
        return {};
    return m_process.readLine().trimmed();
}
