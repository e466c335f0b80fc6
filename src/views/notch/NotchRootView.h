// The root of a screen's notch panel: the black notch shape centred at the top of the strip,
// its shadow and hairline, and inside it the content of the current state (closed, peek or
// opened) in a content slot that swaps content with the slot's transitions. Sizes, radii and
// shadows come from the view model; changes animate the way the view model announces them.
// A click opens the panel; a file dragged onto the shape opens the files tray.
#pragma once

#include "core/Spring.h"
#include "model/NotchViewModel.h"
#include "views/kit/Animator.h"
#include "views/kit/NotchShape.h"

#include <QPainterPath>
#include <QPointer>
#include <QWidget>
#include <optional>

class ContentSlot;
class NotchPanelEffect;
class Visualizer;

// The notch's fill and content. Its "notchPanel" space has its origin at the shape's
// top-left corner and y growing downward; the snap picker reports its cells in it.
class NotchPanel : public QWidget
{
    Q_OBJECT

public:
    // What the panel draws, all in points.
    struct Look
    {
        qreal width = 0;
        qreal height = 0;
        qreal topRadius = 0;
        qreal bottomRadius = 0;
        qreal shadowOpacity = 0;
        qreal shadowRadius = 0;
        qreal shadowOffset = 0;

        static Look mix(const Look &from, const Look &to, qreal t);
        bool operator==(const Look &) const = default;
    };

    explicit NotchPanel(QWidget *parent = nullptr);

    const Look &look() const { return m_look; }
    // Places the shape, horizontally centred on `centreX` of the parent, at its top.
    void setLook(const Look &look, qreal centreX);
    void setHairline(const QColor &color);
    QColor hairline() const { return m_hairline; }
    // Pull-down growth about the top centre.
    void setGrowth(qreal scale);
    qreal growth() const { return m_growth; }

    QRectF shapeRect() const { return m_shapeRect; }
    QPointF shapeOrigin() const { return m_shapeRect.topLeft(); }
    NotchShape shape() const;
    // The notch outline in the panel's own coordinates.
    QPainterPath outline() const { return m_outline; }
    // Whether every pixel of `rect` (panel coordinates) lies wholly inside the outline.
    bool coversFully(const QRectF &rect) const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    friend class NotchPanelEffect;

    Look m_look;
    QRectF m_shapeRect;
    QPainterPath m_outline;
    QColor m_hairline = Qt::transparent;
    qreal m_growth = 1;
    NotchPanelEffect *m_effect;
    // The effect laid the fill already, on the window's own painter: the panel paints nothing.
    bool m_fillLaid = false;
};

class NotchRootView : public QWidget
{
    Q_OBJECT

public:
    // How far the top corners flare out, and the content slot's inset, by status.
    static constexpr qreal kOpenedTopRadius = 14;
    static constexpr qreal kTopRadius = 7;
    // The closed notch is this much larger at the end of a downward pull.
    static constexpr qreal kPullGrowth = 0.06;
    static constexpr qreal kHairlineOpacity = 0.07;
    // The closed notch's accessories appearing or leaving.
    static constexpr Spring kAccessorySpring {0.3, 0.86};
    // A tab chosen with the chips.
    static constexpr Spring kTabSpring {0.32, 0.8};

    explicit NotchRootView(NotchViewModel &vm, QWidget *parent = nullptr);
    ~NotchRootView() override;

    static qreal topRadius(NotchStatus status);

    NotchPanel &panel() const { return *m_panel; }
    ContentSlot &slot() const { return *m_slot; }
    // The state whose content shows (the render harness may override the status).
    NotchStatus contentStatus() const { return m_contentStatus; }

protected:
    bool event(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void refresh();
    void watchWindow();
    void fitBarsBackdrop();
    void applyLook();
    void placeSlot();
    NotchPanel::Look targetLook() const;
    void animateTo(const NotchPanel::Look &target, bool accessoriesChanged, bool tabChanged);
    QWidget *makeContent(NotchStatus status);
    bool insideOutline(QPointF panelPoint) const;

    NotchViewModel &m_vm;
    NotchPanel *m_panel;
    ContentSlot *m_slot;
    NotchStatus m_contentStatus;
    NotchPanel::Look m_from;
    NotchPanel::Look m_target;
    Animator m_progress {1};
    // What the last refresh saw, to tell which change an unannounced refresh brings.
    int m_accessoryKey = -1;
    NotchTab m_tab;
    bool m_pressInside = false;
    // The window whose repaints are watched, and the bars last given the panel's black.
    QPointer<QWidget> m_window;
    QPointer<Visualizer> m_opaqueBars;
};
