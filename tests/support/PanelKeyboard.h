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

inline bool clickAndTypeIntoPanel(const XvfbSession &xvfb, QPoint at, const QString &text)
{
    const auto xdotool
        = [&](const QStringList &arguments) { return xvfb.run(QStringLiteral("xdotool"), arguments) == 0; };
    const auto panelActive = [&] {
        QByteArray name;
        xvfb.run(
            QStringLiteral("xdotool"), {QStringLiteral("getactivewindow"), QStringLiteral("getwindowname")}, &name);
        return name.trimmed() == "Quillbeam notch";
    };
    // The pause lets the pointer's arrival be seen before the press.
    return xdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
               QStringLiteral("sleep"), QStringLiteral("0.2"), QStringLiteral("click"), QStringLiteral("1")})
        && waitUntil(panelActive, RunningProgram::kWaitMs) && xdotool({QStringLiteral("type"), text});
}
