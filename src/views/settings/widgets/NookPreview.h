// The Widgets page's picture of the display with the opened panel hanging from its top edge,
// to scale, the Desk as tiles that can be clicked (to select) and dragged sideways (to
// reorder, written at once), and a one-line readout of the panel's width. By keyboard each
// tile is a Tab stop of its own (the arrow keys move along them too), and Space or Return
// selects it as a click does.
#pragma once

#include "core/NookLayout.h"
#include "core/NookSection.h"
#include "views/kit/Animator.h"

#include <QWidget>
#include <optional>

class KitLabel;
class ScreenSource;

class NookPreview : public QWidget
{
    Q_OBJECT

public:
    static constexpr qreal kPictureHeightPt = 116;
    static constexpr qreal kReadoutSpacingPt = 10;
    static constexpr qreal kMaximumPanelHeightPt = 108;
    static constexpr qreal kMinimumTileHeightPt = 16;
    // Tiles narrower than this show their symbol alone, and smaller.
    static constexpr qreal kFullTileWidthPt = 46;
    static constexpr qreal kDragThresholdPt = 5;
    static constexpr qreal kDraggedScale = 1.06;

    // The display the preview measures, in points.
    struct Display
    {
        qreal width = NookLayout::kStandInDisplayWidthPt;
        qreal notchWidth = NookLayout::kStandInNotchWidthPt;
        qreal notchHeight = NookLayout::kStandInNotchHeightPt;
    };

    // The preview measures `screens`.
    explicit NookPreview(const ScreenSource &screens, QWidget *parent = nullptr);

    // The first of `screens` with a camera housing, else the primary one, with the user's notch
    // adjustments; the stand-in under the render flag or without a screen.
    static Display display(const ScreenSource &screens);
    Display display() const { return display(m_screens); }

    // The page's selected widget (a two-way binding: the preview changes it on a click or a
    // drag and says so through selectionChanged).
    NookSection selection() const { return m_selection; }
    void setSelection(NookSection section);

    QList<NookSection> desk() const;
    NookLayout::Fit fit() const;
    qreal widgetScale() const;
    // The picture's scale: the widget's width over the display's.
    qreal scale() const;
    QString readout() const;
    QColor readoutColour() const;

    std::optional<NookSection> dragging() const { return m_dragging; }
    std::optional<NookSection> hovering() const { return m_hovering; }
    qreal dragTranslation() const { return m_dragTranslation; }
    qreal slotCompensation() const { return m_slotCompensation; }
    // Where a Desk tile is drawn at rest, in the widget's coordinates; empty when it is not
    // on the Desk.
    QRectF tileRect(NookSection section) const;
    // The tile the keyboard focus is on, while the preview has it.
    std::optional<NookSection> focusedTile() const;

Q_SIGNALS:
    void selectionChanged(NookSection section);

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    // Tab walks the tiles before it leaves the preview.
    bool focusNextPrevChild(bool next) override;

private:
    struct Panel
    {
        QRectF rect;
        qreal notchHeight; // scaled
        qreal edge; // the row's padding
        qreal tileHeight;
    };

    Panel panel(qreal width) const;
    // The tiles' rectangles at rest, in Desk order, for the panel drawn `panelWidth` wide.
    QList<QRectF> tileRects(const QList<NookSection> &desk, qreal panelWidth) const;
    std::optional<NookSection> tileAt(QPointF point) const;
    void paintTile(QPainter &painter, NookSection section, const QRectF &rect);
    void select(NookSection section);
    void setHovering(std::optional<NookSection> section);
    void dragChanged(NookSection section, qreal translation);
    void dragEnded();
    void settleNeighbours(NookSection section);
    void commit(const QList<NookSection> &order);
    void refresh();
    // Moves the keyboard focus `step` tiles along; false at either end.
    bool stepFocus(int step);

    const ScreenSource &m_screens;
    NookSection m_selection = NookSection::music;
    std::optional<NookSection> m_dragging;
    std::optional<NookSection> m_hovering;
    qreal m_dragTranslation = 0;
    qreal m_slotCompensation = 0;
    // The press a drag may grow from.
    std::optional<NookSection> m_pressed;
    QPointF m_pressAt;
    // The tile springing back into its slot after a drop, and how far off it still is.
    std::optional<NookSection> m_returning;
    Animator m_return;
    Animator m_lift; // 0 at rest, 1 lifted by a drag
    Animator m_width; // the drawn panel width, in display points
    KitLabel *m_caption;
    // The tile that takes Space while the preview has the focus.
    std::optional<NookSection> m_focusTile;
};
