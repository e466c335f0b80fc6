// What is known of the tray the program's icon sits in, and the icon colour that stands out
// on it: the tray's own word first, then the pixels behind the icon, then the panel's, then
// the desktop's light or dark preference.
#pragma once

#include <QColor>
#include <QRect>
#include <optional>
#include <vector>

struct TrayLook
{
    std::optional<QColor> foreground; // the colour the tray asks its icons to be drawn in
    std::optional<QColor> aroundIcon; // the tray's pixels just around the icon
    std::optional<QColor> panel; // the panel's mean colour where the tray's place is unknown
    std::optional<bool> prefersDark; // the desktop's colour-scheme preference

    bool operator==(const TrayLook &) const = default;

    // Light ink on a dark background and dark on a light one; nothing when the look tells
    // nothing.
    std::optional<QColor> ink(const QColor &lightInk, const QColor &darkInk) const
    {
        if (foreground)
            return *foreground;
        const auto onBackground
            = [&](const QColor &background) { return background.lightnessF() < 0.5 ? lightInk : darkInk; };
        if (aroundIcon)
            return onBackground(*aroundIcon);
        if (panel)
            return onBackground(*panel);
        if (prefersDark)
            return *prefersDark ? lightInk : darkInk;
        return std::nullopt;
    }

    // What another X client wrote, read with care: the normal colour of an XEmbed tray's
    // _NET_SYSTEM_TRAY_COLORS (twelve 16-bit channels: normal, error, warning, success);
    // nothing when it holds fewer than three.
    static std::optional<QColor> trayColour(const std::vector<quint32> &channels);
    // The strip of `screen` beside a work area (_NET_WORKAREA's x, y, width, height) that can
    // hold a panel, the top first; nothing when the work area leaves no strip of at most
    // `maxThickness` pixels.
    static std::optional<QRect> panelStrip(const QRect &screen, const std::vector<quint32> &workArea, int maxThickness);
};
