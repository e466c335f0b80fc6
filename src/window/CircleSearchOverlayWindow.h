// The lasso window of circle search: frameless, above everything, over the whole screen that
// was frozen, holding the keyboard so Escape reaches it. It is made once and reused; each
// showing is a new lasso session, and a dismissal fades it out before it is hidden. Before a
// screen is frozen it hides the program's other windows, and a dismissal shows them again.
#pragma once

#include "core/TaskSlot.h"
#include "services/CircleSearchOverlay.h"

#include <QList>
#include <QPointer>
#include <QWidget>
#include <memory>

class Animator;
class LassoOverlayView;

// The top-level window; it takes the keyboard while shown.
class KeyableLassoPanel : public QWidget
{
    Q_OBJECT

public:
    KeyableLassoPanel();
};

class CircleSearchOverlayWindow final : public CircleSearchOverlay
{
public:
    static constexpr qint64 kFadeMs = 150;
    // After our windows are hidden, time for the display to draw what was under them.
    static constexpr qint64 kClearedAfterMs = 120;

    CircleSearchOverlayWindow();
    ~CircleSearchOverlayWindow() override;

    void clearScreen(std::function<void()> cleared) override;
    void show(const ScreenGrab &frozen, std::function<void(std::optional<QRectF>)> onFinish,
        std::function<void()> onCancel) override;
    void dismiss() override;

    KeyableLassoPanel *panel() const { return m_panel; }
    LassoOverlayView *hosting() const;
    int generation() const { return m_generation; }

private:
    QPointer<KeyableLassoPanel> m_panel;
    QPointer<LassoOverlayView> m_hosting;
    int m_generation = 0;
    std::unique_ptr<Animator> m_fade;
    // The windows clearScreen hid, shown again by dismiss.
    QList<QPointer<QWidget>> m_hidden;
    TaskSlot m_cleared;
};
