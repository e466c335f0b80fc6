/*
 * Sizes and paints a capsule button whose press feedback comes from a single animated number.
 * pressedChanged springs m_press towards 1 or 0, each frame of that animation requests an update,
 * and paint turns the current value into a scale and an opacity. labelSize and paintLabel have to
 * agree on icon side and spacing, because paintLabel fills the rectangle that sizeFor made room
 * for.
 */
#include "views/peeks/HelloButtonStyle.h"

#include "views/kit/ContinuousShape.h"
#include "views/kit/Ink.h"
#include "views/kit/ScaleAbout.h"
#include "views/kit/Symbol.h"
#include "views/kit/Typeface.h"

#include <QFontMetricsF>
#include <QPainter>

namespace {

QFont titleFont()
{
    return Typeface::text(HelloButtonStyle::kFontSize, QFont::DemiBold);
}

// The label style: the icon, then the title, centred on one line.
QSizeF labelSize(const ButtonLabel &label)
{
    const QFontMetricsF metrics(titleFont());
    qreal width = metrics.horizontalAdvance(label.text);
    qreal height = metrics.height();
    if (!label.symbol.isEmpty()) {
        const qreal icon = Symbol::side(HelloButtonStyle::kIconSize);
        // The gap is added only between an icon and a title, so a label without text is exactly as
        // wide as its icon.
        width += icon + (label.text.isEmpty() ? 0 : HelloButtonStyle::kIconSpacing);
        height = qMax(height, icon);
    }
    return {width, height};
}

void paintLabel(QPainter &painter, const QRectF &rect, const ButtonLabel &label)
{
    qreal x = rect.left();
    if (!label.symbol.isEmpty()) {
        const qreal icon = Symbol::side(HelloButtonStyle::kIconSize);
        Symbol::paint(painter, label.symbol, QRectF(x, rect.center().y() - icon / 2, icon, icon),
            HelloButtonStyle::kIconSize, Qt::white);
        x += icon + HelloButtonStyle::kIconSpacing;
    }
    painter.setFont(titleFont());
    painter.setPen(Qt::white);
    painter.drawText(
        QRectF(x, rect.top(), rect.right() - x, rect.height()), Qt::AlignLeft | Qt::AlignVCenter, label.text);
}

} // namespace

HelloButtonStyle::HelloButtonStyle()
{
    m_press.setOnFrame([this] { requestUpdate(); });
}

QSizeF HelloButtonStyle::sizeFor(const ButtonLabel &label) const
{
    return labelSize(label) + QSizeF(2 * kPaddingH, 2 * kPaddingV);
}

qreal HelloButtonStyle::currentScale() const
{
    // Runs linearly from 1 at rest to kPressedScale when m_press is 1; half way it is 1 + (0.96 -
    // 1) * 0.5 = 0.98. The value is not clamped, so a spring that overshoots shows in the scale.
    return 1 + (kPressedScale - 1) * m_press.value();
}

qreal HelloButtonStyle::currentOpacity() const
{
    return 1 + (kPressedOpacity - 1) * m_press.value();
}

void HelloButtonStyle::paint(QPainter &painter, const QRectF &rect, const ButtonLabel &label, const ButtonState &)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Multiplied into the opacity already set, so a button drawn inside something faded stays
    // faded.
    painter.setOpacity(painter.opacity() * currentOpacity());
    scaleAbout(painter, rect.center(), currentScale());
    painter.fillPath(ContinuousShape::capsule(rect), Ink::accent());
    paintLabel(painter, rect.adjusted(kPaddingH, kPaddingV, -kPaddingH, -kPaddingV), label);
    painter.restore();
}

void HelloButtonStyle::pressedChanged(bool pressed)
{
    m_press.springTo(pressed ? 1 : 0, kPressSpring);
}
