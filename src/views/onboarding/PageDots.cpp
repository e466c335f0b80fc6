/*
 * Draws the page dots from one animated position instead of per-dot state. setCurrent() stores the
 * page and springs that position towards it, every animation frame asks for a repaint, and
 * paintEvent() takes the widths of that moment from dotWidth().
 */
#include "views/onboarding/PageDots.h"

#include "views/kit/ContinuousShape.h"
#include "views/kit/PeekInk.h"

#include <QPainter>
#include <cmath>

PageDots::PageDots(int count, int current, QWidget *parent)
    : QWidget(parent)
    , m_count(qMax(0, count))
    , m_current(current)
    , m_position(current)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_position.setOnFrame([this] { update(); });
    setAccessibleName(QStringLiteral("Page %1 of %2").arg(current + 1).arg(m_count));
}

void PageDots::setCurrent(int current)
{
    if (current == m_current)
        return;
    m_current = current;
    m_position.springTo(current, kSlideSpring);
    setAccessibleName(QStringLiteral("Page %1 of %2").arg(current + 1).arg(m_count));
    update();
}

qreal PageDots::dotWidth(int index) const
{
    // A current index outside the row highlights nothing.
    if (m_current < 0 || m_current >= m_count)
        return kDotPt;
    // Nearness is 1 at the animated position and 0 from one index away. At position 2.25 dot 2 is
    // 5 + 9 * 0.75 = 11.75 wide and dot 3 is 7.25, together the same 19 as at rest.
    const qreal nearness = qMax(0.0, 1 - std::abs(index - m_position.value()));
    return kDotPt + (kCurrentWidthPt - kDotPt) * nearness;
}

QSize PageDots::sizeHint() const
{
    // The formula below would give an empty row a width of -10 + 14 = 4.
    if (m_count == 0)
        return {0, int(kDotPt)};
    const qreal width = (m_count - 1) * (kDotPt + kSpacingPt) + kCurrentWidthPt;
    return {int(std::ceil(width)), int(kDotPt)};
}

void PageDots::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal y = (height() - kDotPt) / 2;
    qreal x = 0;
    for (int i = 0; i < m_count; ++i) {
        const qreal w = dotWidth(i);
        // Turns the width back into 0 to 1, so the colour fades in step with the shape.
        const qreal nearness = (w - kDotPt) / (kCurrentWidthPt - kDotPt);
        painter.fillPath(ContinuousShape::capsule(QRectF(x, y, w, kDotPt)),
            Animator::mix(PeekInk::hoverWash(), PeekInk::strongText(), nearness));
        x += w + kSpacingPt;
    }
}
