// Typing into the program's opened panel as a person does: a click where the text goes, then
// the keys, once the window manager has handed the panel the keyboard the click asked for
// (keys typed before then go to whichever window had it).
#pragma once

#include "support/RunningProgram.h"
#include "support/Wait.h"
#include "support/XvfbSession.h"

#include <QPoint>
#include <QString>
#include <QStringList>

// Clicks at `at` and waits until the window manager has handed the panel the keyboard.
inline bool clickIntoPanel(const XvfbSession &xvfb, QPoint at, int timeoutMs = RunningProgram::kWaitMs)
{
    const auto panelActive = [&] {
        QByteArray name;
        xvfb.run(
            QStringLiteral("xdotool"), {QStringLiteral("getactivewindow"), QStringLiteral("getwindowname")}, &name);
        return name.trimmed() == "Quillbeam notch";
    };
    // The pause lets the pointer's arrival be seen before the press.
    return xvfb.run(QStringLiteral("xdotool"),
               {QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()), QStringLiteral("sleep"),
                   QStringLiteral("0.2"), QStringLiteral("click"), QStringLiteral("1")})
        == 0
        && waitUntil(panelActive, timeoutMs);
}

inline bool clickAndTypeIntoPanel(const XvfbSession &xvfb, QPoint at, const QString &text)
{
    return clickIntoPanel(xvfb, at) && xvfb.run(QStringLiteral("xdotool"), {QStringLiteral("type"), text}) == 0;
}
