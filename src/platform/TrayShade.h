// Looks at the desktop's tray so the program's icon can be drawn to stand out on it.
#pragma once

#include "core/TrayLook.h"

#include <QRect>
#include <functional>
#include <memory>

class TrayShade
{
public:
    virtual ~TrayShade() = default;

    // The tray as it is now; `iconArea` is where the icon sits in X's screen pixels (empty
    // when the tray does not say, as StatusNotifierItem hosts do not).
    virtual TrayLook look(const QRect &iconArea) = 0;

    // From now on `changed` runs (on the main thread) whenever the tray may look otherwise: a
    // new tray took over, the tray named other colours, or the desktop's colour scheme turned.
    // One handler; a later call replaces it.
    virtual void watch(std::function<void()> changed) = 0;

    static std::unique_ptr<TrayShade> createSystem();
};
