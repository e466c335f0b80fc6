// The tests' program whose drag never hands its data over (tests/support/programs/
// silent-drag-source), told what to do a line at a time; it is ended with this object.
#pragma once

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>

class SilentDragSource
{
    Q_DISABLE_COPY_MOVE(SilentDragSource)

public:
    SilentDragSource() = default;
    ~SilentDragSource();

    // True once it runs on the display `environment` names and has said it is ready.
    bool start(const QProcessEnvironment &environment);
    // Tells it `command` (none: only listens); the line it answers, empty when none came.
    QByteArray says(const QByteArray &command);
    // What it wrote on its standard error, for a failure message.
    QByteArray errors() { return m_process.readAllStandardError(); }

private:
    QProcess m_process;
};
