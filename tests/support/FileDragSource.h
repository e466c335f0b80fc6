// The tests' other program that drags a file out of a window of its own (tests/support/
// programs/drag-source), and the pointer moved as a hand moves it while a drag is held.
#pragma once

#include <QByteArray>
#include <QPoint>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QString>

class XvfbSession;

class FileDragSource
{
    Q_DISABLE_COPY_MOVE(FileDragSource)

public:
    FileDragSource() = default;
    ~FileDragSource();

    // True once it runs on the display `environment` names, offering `file` from `window`, and
    // has said it is ready; it reads a drop `dropDelayMs` after it is taken.
    bool start(const QProcessEnvironment &environment, const QString &file, QRect window, int dropDelayMs = 0);
    // True once it has written `line` (a whole line) since it started or its output was forgotten.
    bool said(const QByteArray &line);
    void forgetOutput() { m_output.clear(); }
    const QByteArray &output() const { return m_output; }
    // What it wrote on its standard error, for a failure message.
    QByteArray errors() { return m_process.readAllStandardError(); }

private:
    QProcess m_process;
    QByteArray m_output;
};

// Eight small moves of the pointer 40 ms apart, each seen by the owner of the drag held.
bool glide(const XvfbSession &xvfb, QPoint from, QPoint to);
