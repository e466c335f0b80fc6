// What the application shell needs of the notch windows: one window controller per target
// screen, rebuilt on request and kept in step with the screens. The notch panel provides the
// real set (`createNotchWindowSet`); tests use sets of their own.
#pragma once

#include <QPointF>
#include <QRectF>
#include <QString>
#include <memory>
#include <optional>

class NotchViewModel;

class NotchWindowSet
{
public:
    virtual ~NotchWindowSet() = default;

    // Drops every window and builds one per target screen, then applies capture sharing.
    virtual void rebuild() = 0;
    // Re-syncs the windows on every screen change, at once and again after the screens settle.
    virtual void followScreenChanges() = 0;
    // Hides the windows from screen capture or not, per the settings and meeting state.
    virtual void applySharing() = 0;
    // Measures each window's notch again with the user's adjustments and places its panel
    // again; windows whose screen is gone are left alone.
    virtual void applyNotchSizes() = 0;

    // The controllers, in the order of the target screens.
    virtual int count() const = 0;
    virtual NotchViewModel &viewModel(int index) const = 0;
    // The frame (Qt's top-left, y-down global space) of the controller's screen; nothing once
    // that screen is gone.
    virtual std::optional<QRectF> screenFrame(int index) const = 0;
    // Whether that screen has a camera housing (a top safe-area inset).
    virtual bool screenHasHousing(int index) const = 0;
    virtual void beginSnapFromHotkey(int index) = 0;
    // A notch is on a screen where the user can see it: its window exposed, and mapped as the
    // window system itself tells.
    virtual bool showsNotch() const { return false; }
    // Where the controller placed its panel, as one line; empty where there is none.
    virtual QString placementReport(int index) const
    {
        (void)index;
        return {};
    }
    // The opened Nook's layout faults and texts, as lines; empty where there is no panel.
    virtual QString layoutReport(int index) const
    {
        (void)index;
        return {};
    }
    // The controller's views as text, one line per view; empty where there are none.
    virtual QString viewTree(int index) const
    {
        (void)index;
        return {};
    }
};

// The notch windows of this build.
std::unique_ptr<NotchWindowSet> createNotchWindowSet();
