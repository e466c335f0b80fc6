// A tray that looks however the test says, and remembers where it was told the icon sits.
#pragma once

#include "platform/TrayShade.h"

class FakeTrayShade final : public TrayShade
{
public:
    TrayLook look(const QRect &iconArea) override
    {
        lastIconArea = iconArea;
        return tray;
    }

    TrayLook tray;
    QRect lastIconArea;
};
