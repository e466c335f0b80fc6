/*
 * Mouse events become one growing stroke here: a press notes where the button went down, moves
 * past a small threshold pass points to add(), and the release of a drag hands padded() to the
 * finish callback. add() keeps the path, last point, bounds and count in step. Painting asks the
 * same padded() for its box, so the box on screen is the one reported. The stroke is not cleared
 * between drags.
 */
#include "views/circlesearch/LassoOverlayView.h"

#include "views/kit/ContinuousShape.h"
#include "views/kit/Ink.h"
#include "views/kit/Typeface.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QLineF>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <utility>

LassoOverlayView::LassoOverlayView(const QImage &frozen, std::function<void(std::optional<QRectF>)> onFinish,
    std::function<void()> onCancel, QWidget *parent)
    : QWidget(parent)
    , m_frozen(frozen)
    , m_onFinish(std::move(onFinish))
    , m_onCancel(std::move(onCancel))
{
    setCursor(Qt::CrossCursor);
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(false);
}

void LassoOverlayView::add(QPointF point)
{
    // The first point starts the path and gives a zero-size bounds rectangle for later points to
    // stretch.
    if (!m_last) {
        m_path.moveTo(point);
        m_last = point;
        m_bounds = QRectF(point, QSizeF(0, 0));
        m_count = 1;
        update();
        return;
    }
    // The distance is taken from the last accepted point, so slow movement still adds up: after a
    // point at x 0, one at 1.5 is dropped and one at 3 is taken.
    if (QLineF(*m_last, point).length() < kMinimumStepPt)
        return;
    // The stroke ends half-way to the newest point, so it stays smooth.
    m_path.quadTo(*m_last, (*m_last + point) / 2);
    // The true point is kept, not the midpoint, because it becomes the next curve's control point.
    // For (0,0), (10,0), (10,10) the curves end at (5,0) and (10,5).
    m_last = point;
    if (m_bounds) {
        // A union that keeps zero-size rectangles (QRectF::united drops them).
        const qreal left = std::min(m_bounds->left(), point.x()), top = std::min(m_bounds->top(), point.y());
        const qreal right = std::max(m_bounds->right(), point.x()), bottom = std::max(m_bounds->bottom(), point.y());
        m_bounds = QRectF(QPointF(left, top), QPointF(right, bottom));
    }
    ++m_count;
    update();
}

std::optional<QRectF> LassoOverlayView::padded() const
{
    // Bounds from (100,200) to (150,220) give a box at (86,186), 78 wide and 48 high.
    if (m_count < 3 || !m_bounds)
        return std::nullopt;
    return QRectF(m_bounds->x() - kPaddingPt, m_bounds->y() - kPaddingPt,
        std::max<qreal>(1, m_bounds->width() + 2 * kPaddingPt),
        std::max<qreal>(1, m_bounds->height() + 2 * kPaddingPt));
}

void LassoOverlayView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_pressAt = event->position();
    m_dragging = false;
}

void LassoOverlayView::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_pressAt)
        return;
    // The threshold counts only until the drag begins. The press position itself is not added; the
    // stroke starts at the move that crosses the threshold.
    if (!m_dragging && QLineF(*m_pressAt, event->position()).length() < kDragStartPt)
        return;
    m_dragging = true;
    add(event->position());
}

void LassoOverlayView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_pressAt)
        return;
    // The press and drag state is reset before the callback runs, and no member is touched after
    // it.
    m_pressAt.reset();
    // A click without a drag ends nothing.
    if (!std::exchange(m_dragging, false))
        return;
    if (m_onFinish)
        m_onFinish(padded());
}

void LassoOverlayView::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        if (m_onCancel)
            m_onCancel();
        return;
    }
    QWidget::keyPressEvent(event);
}

void LassoOverlayView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    if (!m_frozen.isNull())
        painter.drawImage(rect(), m_frozen);
    painter.fillRect(rect(), QColor(0, 0, 0, qRound(255 * kDim)));

    // The box appears from the third accepted point on.
    if (const auto box = padded()) {
        const QPainterPath outline = ContinuousShape::roundedRect(*box, kBoxRadiusPt);
        painter.fillPath(outline, QColor(255, 255, 255, qRound(255 * 0.06)));
        QPen edge(Ink::accent(), kBoxLineWidth, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
        edge.setMiterLimit(10);
        painter.strokePath(outline, edge);
    }
    painter.strokePath(m_path, QPen(Ink::accent(), kStrokeWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));

    const QFont font = Typeface::text(kHintFontPt, QFont::DemiBold);
    const QString hint = QString::fromUtf8(kHint);
    const QFontMetricsF metrics(font);
    const QSizeF size(metrics.horizontalAdvance(hint) + 2 * kHintPaddingHPt, metrics.height() + 2 * kHintPaddingVPt);
    const QRectF capsule(QPointF((width() - size.width()) / 2, height() - kHintBottomPt - size.height()), size);
    painter.fillPath(ContinuousShape::capsule(capsule), QColor(0, 0, 0, qRound(255 * 0.6)));
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(capsule, Qt::AlignCenter, hint);
}
