// The notch drawn above the lock screen while face unlock works. On X11 a lock screen grabs
// the keyboard and pointer and keeps its window on top (GNOME's is drawn by the compositor),
// and a window of ours above it would be a way around the lock; so it is never shown here.
// Showing, dimming and hiding do nothing, as where the system offers no such layer.
#pragma once

#include "services/UnlockCoordinator.h"

#include <QtGlobal>

class LockScreenNotch
{
    Q_DISABLE_COPY_MOVE(LockScreenNotch)

public:
    static constexpr auto kUnavailable = UnlockCoordinator::kLockScreenNotchUnavailable;

    static LockScreenNotch &shared();

    bool isAvailable() const { return false; }
    bool isShowing() const { return false; }

    void show(bool recognised);
    void dim();
    void hide();
    // The debug channel's demonstration: nothing to show here, so nothing is logged either.
    void preview();

private:
    LockScreenNotch() = default;
};
