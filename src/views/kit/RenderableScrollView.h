// A scroll view that steps aside while the interface is rendered off screen: under the
// render flag (read when it is built) it is just its content at full size, unclipped.
// A wheel along an axis it overflows on is its own, at its ends too, and a row that scrolls
// only sideways turns with (and keeps) a plain vertical mouse wheel as well. Wheel steps
// that come within one frame of the last scroll are merged into one scroll at the next frame.
#pragma once

#include "core/TaskSlot.h"

#include <QWidget>

class QScrollArea;

class RenderableScrollView : public QWidget
{
    Q_OBJECT

public:
    enum class Indicators { Hidden, Visible };

    RenderableScrollView(
        Qt::Orientations axes, QWidget *content, Indicators indicators = Indicators::Hidden, QWidget *parent = nullptr);

    QWidget *content() const { return m_content; }
    // The scroll area, or nothing under the render flag.
    QScrollArea *scrollArea() const { return m_scrollArea; }
    // Under the render flag, content taller than the view is squeezed into it unless this is
    // set: then it keeps the height its width needs and runs past the bottom, as at rest in a
    // scroll view (for content whose wrapped texts must never be cut).
    void setRunsPastTheBottom(bool runs) { m_runsPastTheBottom = runs; }

    // Wheel notches (120 eighths of a degree each) that far along a row scroll by three steps.
    static constexpr int kStepsPerNotch = 3;
    // The least time between two scrolls of a vertical wheel: a frame.
    static constexpr qint64 kWheelFrameMs = 16;

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    // A wheel along an axis the content overflows on belongs to the list, at its ends too:
    // what the scroll area leaves would otherwise reach the notch as a swipe.
    void wheelEvent(QWheelEvent *event) override;

private:
    // A vertical wheel step over the view: scrolled now when no scroll came within the last
    // frame, else added to the one the next frame makes; each step goes as far as the scroll
    // area would take it alone. False when it is not the view's.
    bool mergeWheel(const QWheelEvent &wheel);
    void scrollMerged();

    QWidget *m_content;
    Qt::Orientations m_axes;
    bool m_runsPastTheBottom = false;
    QScrollArea *m_scrollArea = nullptr;
    // How far the wheel steps since the last scroll take the list, in points down.
    double m_pendingScroll = 0;
    TaskSlot m_wheelFrame;
};
