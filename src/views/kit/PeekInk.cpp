#include "views/kit/PeekInk.h"

#include "views/kit/DashboardInk.h"

// The same roles as the dashboards' palette, under the names the peeks use.
namespace PeekInk {

QColor strongText()
{
    return DashboardInk::strong();
}

QColor softText()
{
    return DashboardInk::secondary();
}

QColor faintText()
{
    return DashboardInk::muted();
}

QColor hoverWash()
{
    return DashboardInk::faintFill();
}

QColor surfaceFill()
{
    return DashboardInk::cardFill();
}

} // namespace PeekInk
