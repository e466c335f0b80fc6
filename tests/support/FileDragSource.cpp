/*
 * Launches a helper program, gathers its standard output to wait for given lines, and steps the X
 * pointer with xdotool while a drag is held.
 */
#include "support/FileDragSource.h"

#include "support/RunningProgram.h"
#include "support/Wait.h"
#include "support/XvfbSession.h"

#include <QThread>

FileDragSource::~FileDragSource()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished();
    }
}

bool FileDragSource::start(const QProcessEnvironment &environment, const QString &file, QRect window, int dropDelayMs)
{
    m_process.setProcessEnvironment(environment);
    m_process.start(QStringLiteral(QB_BUILD_DIR "/tests/drag-source"),
        {file, QString::number(window.x()), QString::number(window.y()), QString::number(window.width()),
            QString::number(window.height()), QString::number(dropDelayMs)});
    return m_process.waitForStarted() && said("ready");
}

bool FileDragSource::said(const QByteArray &line)
{
    // Output arrives in pieces, so each poll appends to m_output and searches all of it; a line
    // split across two reads is still found.
    return waitUntil(
        [&] {
            m_output += m_process.readAllStandardOutput();
            return m_output.split('\n').contains(line);
        },
        RunningProgram::kWaitMs);
}

bool glide(const XvfbSession &xvfb, QPoint from, QPoint to)
{
    constexpr int kSteps = 8;
    for (int i = 1; i <= kSteps; ++i) {
        // Multiplying before dividing makes the last step land exactly on `to`: from x 0 to 80 the
        // stops are 10, 20 and so on to 80.
        const QPoint at = from + (to - from) * i / kSteps;
        if (xvfb.run(QStringLiteral("xdotool"),
                {QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y())})
            != 0)
            return false;
        QThread::msleep(40); // pacing another program's drag on a real X server, not our own time
    }
    return true;
}
