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

// A click as a hand makes it: the pause lets the pointer's arrival be seen before the press.
inline bool clickAt(const XvfbSession &xvfb, QPoint at)
{
    return xvfb.run(QStringLiteral("xdotool"),
               {QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()), QStringLiteral("sleep"),
                   QStringLiteral("0.2"), QStringLiteral("click"), QStringLiteral("1")})
        == 0;
}

// Clicks at `at` until the window manager has handed the panel the keyboard: on a starved machine
// a click can come before the opening panel takes the pointer, and then goes to the window below.
// The clicks are seconds apart, never a double click.
inline bool clickIntoPanel(const XvfbSession &xvfb, QPoint at, int timeoutMs = 2 * RunningProgram::kWaitMs)
{
    const auto panelActive = [&] {
        QByteArray name;
        xvfb.run(
            QStringLiteral("xdotool"), {QStringLiteral("getactivewindow"), QStringLiteral("getwindowname")}, &name);
        return name.trimmed() == "Quillbeam notch";
    };
    return waitUntil([&] { return clickAt(xvfb, at) && waitUntil(panelActive, 2000); }, timeoutMs);
}

inline bool clickAndTypeIntoPanel(const XvfbSession &xvfb, QPoint at, const QString &text)
{
    return clickIntoPanel(xvfb, at) && xvfb.run(QStringLiteral("xdotool"), {QStringLiteral("type"), text}) == 0;
}
