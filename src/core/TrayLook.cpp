#include "core/TrayLook.h"

#include <algorithm>

namespace {

// X coordinates are 16-bit; anything larger is a faulty or hostile property.
int coordinate(quint32 value)
{
    return int(std::min<quint32>(value, 0x7fff));
}

} // namespace

std::optional<QColor> TrayLook::trayColour(const std::vector<quint32> &channels)
{
    if (channels.size() < 3)
        return std::nullopt;
    return QColor::fromRgb(int(channels[0] >> 8 & 0xff), int(channels[1] >> 8 & 0xff), int(channels[2] >> 8 & 0xff));
}

std::optional<QRect> TrayLook::panelStrip(const QRect &screen, const std::vector<quint32> &workArea, int maxThickness)
{
    if (workArea.size() < 4 || screen.isEmpty())
        return std::nullopt;
    const QRect work
        = QRect(coordinate(workArea[0]), coordinate(workArea[1]), coordinate(workArea[2]), coordinate(workArea[3]))
              .intersected(screen);
    if (work.isEmpty())
        return std::nullopt;
    const QRect strips[] = {
        QRect(screen.left(), screen.top(), screen.width(), work.top() - screen.top()),
        QRect(screen.left(), work.bottom() + 1, screen.width(), screen.bottom() - work.bottom()),
        QRect(screen.left(), screen.top(), work.left() - screen.left(), screen.height()),
        QRect(work.right() + 1, screen.top(), screen.right() - work.right(), screen.height()),
    };
    for (const QRect &strip : strips) {
        if (!strip.isEmpty() && std::min(strip.width(), strip.height()) <= maxThickness)
            return strip;
    }
    return std::nullopt;
}
