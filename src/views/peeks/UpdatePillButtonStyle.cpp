/*
 * Draws a capsule button whose look follows two animators, one for hover and one for press. The
 * change handlers only set their targets; the frame callbacks ask for repaints, and paint() reads
 * the values reached so far through fillOpacity(), currentScale() and currentOpacity().
 */
#include "views/peeks/UpdatePillButtonStyle.h"

#include "views/kit/ContinuousShape.h"
#include "views/kit/Ink.h"
#include "views/kit/ScaleAbout.h"
#include "views/kit/Typeface.h"
#include "views/peeks/UpdateLabelStyle.h"

UpdatePillButtonStyle::UpdatePillButtonStyle()
{
    m_hover.setOnFrame([this] { requestUpdate(); });
    m_press.setOnFrame([this] { requestUpdate(); });
}

QFont UpdatePillButtonStyle::font()
{
    return Typeface::text(kFontSize, QFont::DemiBold);
}

qreal UpdatePillButtonStyle::fillOpacity() const
{
    // Halfway through the fade, at 0.5, this gives 1 + (0.9 - 1) * 0.5 = 0.95.
    return 1 + (kHoverOpacity - 1) * m_hover.value();
}

qreal UpdatePillButtonStyle::currentScale() const
{
    return 1 + (kPressedScale - 1) * m_press.value();
}

qreal UpdatePillButtonStyle::currentOpacity() const
{
    return 1 + (kPressedOpacity - 1) * m_press.value();
}

QSizeF UpdatePillButtonStyle::sizeFor(const ButtonLabel &label) const
{
    return UpdateLabelStyle::size(label, font()) + QSizeF(2 * kPaddingH, 2 * kPaddingV);
}

void UpdatePillButtonStyle::paint(QPainter &painter, const QRectF &rect, const ButtonLabel &label, const ButtonState &)
{
    painter.save();
    // Multiplied, so a painter that is already faded stays faded. Fully hovered and held, the fill
    // ends at 0.9 * 0.8 = 0.72 but the label at 0.8, since hover touches only the fill.
    painter.setOpacity(painter.opacity() * currentOpacity());
    scaleAbout(painter, rect.center(), currentScale());
    QColor fill = Ink::accent();
    fill.setAlphaF(float(fillOpacity()));
    painter.fillPath(ContinuousShape::capsule(rect), fill);
    // White in both looks: it sits on the accent.
    UpdateLabelStyle::paint(painter, rect, label, font(), Qt::white);
    painter.restore();
}

void UpdatePillButtonStyle::hoveringChanged(bool hovering)
{
    m_hover.easeTo(hovering ? 1 : 0, Animator::easeOut(), kHoverFadeMs);
}

void UpdatePillButtonStyle::pressedChanged(bool pressed)
{
    m_press.springTo(pressed ? 1 : 0, kPressSpring);
}
