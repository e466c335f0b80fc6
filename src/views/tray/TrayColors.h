// The tray's own colours and greys, which follow the glass look like the rest of the notch.
#pragma once

#include "views/kit/Ink.h"

#include <QColor>

namespace TrayColors {

inline QColor trayBlue()
{
    return QColor::fromRgbF(0.14f, 0.48f, 1.0f);
}
inline QColor airDropBlue()
{
    return QColor::fromRgbF(0.24f, 0.58f, 1.0f);
}
// The Share pill's dark navy.
inline QColor pillFill()
{
    return QColor::fromRgbF(0.05f, 0.10f, 0.24f);
}
inline QColor secondary()
{
    return Ink::glass ? Ink::primary(0.6) : Ink::secondary();
}
inline QColor tertiary()
{
    return Ink::glass ? Ink::primary(0.3) : Ink::faint();
}

} // namespace TrayColors
