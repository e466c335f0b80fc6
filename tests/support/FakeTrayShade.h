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

    void watch(std::function<void()> changed) override { m_changed = std::move(changed); }

    // The tray now looks as `look` says, and says so as a desktop's tray would.
    void change(const TrayLook &look)
    {
        tray = look;
        if (m_changed)
            m_changed();
    }

    TrayLook tray;
    QRect lastIconArea;

private:
    std::function<void()> m_changed;
};
