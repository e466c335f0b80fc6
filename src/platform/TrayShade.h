// Looks at the desktop's tray so the program's icon can be drawn to stand out on it.
#pragma once

#include "core/TrayLook.h"

#include <QRect>
#include <memory>

class TrayShade
{
public:
    virtual ~TrayShade() = default;

    // The tray as it is now; `iconArea` is where the icon sits in X's screen pixels (empty
    // when the tray does not say, as StatusNotifierItem hosts do not).
    virtual TrayLook look(const QRect &iconArea) = 0;

    static std::unique_ptr<TrayShade> createSystem();
};
