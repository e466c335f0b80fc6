// The lasso window of circle search: frameless, above everything, over the whole screen that
// was frozen, holding the keyboard so Escape reaches it. It is made once and reused; each
// showing is a new lasso session, and a dismissal fades it out before it is hidden.
#pragma once

#include "services/CircleSearchOverlay.h"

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

    CircleSearchOverlayWindow();
    ~CircleSearchOverlayWindow() override;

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
};
