/*
 * Maps each role to a colour, mostly by branching on Ink::glass: the glass look thins the primary
 * ink by an opacity, while the other look uses fixed white overlays, opaque greys or Ink's own
 * levels. Nothing is cached here.
 */
#include "views/kit/DashboardInk.h"

#include "views/kit/Ink.h"

namespace DashboardInk {

QColor strong()
{
    return Ink::primary();
}

QColor secondary()
{
    return Ink::glass ? Ink::primary(0.72) : Ink::secondary();
}

QColor muted()
{
    return Ink::glass ? Ink::primary(0.55) : Ink::faint();
}

QColor faintFill()
{
    return Ink::glass ? Ink::primary(0.1) : QColor::fromRgbF(1, 1, 1, 0.11);
}

QColor selectedFill()
{
    return Ink::glass ? Ink::primary(0.16) : QColor::fromRgbF(1, 1, 1, 0.17);
}

QColor cardFill()
{
    return Ink::glass ? Ink::primary(0.08) : QColor::fromRgbF(0.13, 0.13, 0.13);
}

QColor cellFill()
{
    return Ink::glass ? Ink::primary(0.06) : QColor::fromRgbF(0.075, 0.075, 0.075);
}

QColor liveDot()
{
    return QColor::fromRgbF(1, 0.35, 0.31);
}

} // namespace DashboardInk
