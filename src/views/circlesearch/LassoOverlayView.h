// The full-screen lasso: the frozen screen dimmed, the stroke that follows the pointer, the
// rounded box that will be read, and the hint. A drag ends with the padded box, or nothing
// when fewer than three points were accepted; Escape cancels. One view is one lasso session.
#pragma once

#include <QImage>
#include <QPainterPath>
#include <QWidget>
#include <functional>
#include <optional>

class LassoOverlayView : public QWidget
{
    Q_OBJECT

public:
    static constexpr qreal kMinimumStepPt = 2;
    static constexpr qreal kPaddingPt = 14;
    static constexpr qreal kDragStartPt = 1;
    static constexpr qreal kDim = 0.22;
    static constexpr qreal kBoxRadiusPt = 16;
    static constexpr qreal kBoxLineWidth = 2;
    static constexpr qreal kStrokeWidth = 2.5;
    static constexpr qreal kHintBottomPt = 48;
    static constexpr qreal kHintFontPt = 13;
    static constexpr qreal kHintPaddingHPt = 14;
    static constexpr qreal kHintPaddingVPt = 8;
    static constexpr auto kHint = "Circle anything to ask about it  \u00B7  esc to cancel";

    // `frozen` is drawn under everything: without a compositor a see-through window is black.
    LassoOverlayView(const QImage &frozen, std::function<void(std::optional<QRectF>)> onFinish,
        std::function<void()> onCancel, QWidget *parent = nullptr);

    // One sample of the drag, in the view's points.
    void add(QPointF point);
    // The box onFinish receives: the accepted points' bounds grown by 14 on every side.
    std::optional<QRectF> padded() const;
    int count() const { return m_count; }
    const QPainterPath &path() const { return m_path; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QImage m_frozen;
    std::function<void(std::optional<QRectF>)> m_onFinish;
    std::function<void()> m_onCancel;
    QPainterPath m_path;
    std::optional<QPointF> m_last;
    std::optional<QRectF> m_bounds;
    int m_count = 0;
    std::optional<QPointF> m_pressAt;
    bool m_dragging = false;
};
