/*
 * Draws the header's pill by hand: the constructor gives StyledButton a label whose size comes
 * from pillSize() and whose draw callback is paintPill(). Hover changes noticed in event() drive
 * m_hover, which asks for a repaint on each frame and sets the fill's alpha through fillOpacity().
 */
#include "views/tray/AirDropButton.h"

#include "services/TrayController.h"
#include "views/kit/PlainPressStyle.h"
#include "views/kit/Symbol.h"
#include "views/kit/Typeface.h"
#include "views/tray/TrayColors.h"

#include <QFontMetricsF>
#include <QPainterPath>

namespace {

const QString kShareSymbol = QStringLiteral("square.and.arrow.up");

// Measured with the font paintPill() draws in and rounded up, so that the title is not cut short.
QSizeF pillSize()
{
    const QFontMetricsF metrics(Typeface::text(AirDropButton::kFontPt, QFont::DemiBold));
    const qreal width
        = AirDropButton::kGlyphPt + AirDropButton::kSpacingPt + metrics.horizontalAdvance(AirDropButton::title());
    const qreal height = std::max(AirDropButton::kGlyphPt, metrics.height());
    return {std::ceil(width + 2 * AirDropButton::kPadXPt), std::ceil(height + 2 * AirDropButton::kPadYPt)};
}

} // namespace

AirDropButton::AirDropButton(TrayController &tray, QWidget *parent)
    : StyledButton(ButtonLabel {}, std::make_unique<PlainPressStyle>(), parent)
{
    ButtonLabel label;
    label.symbol = kShareSymbol;
    label.drawSize = pillSize();
    label.draw = [this](QPainter &painter, const QRectF &rect) { paintPill(painter, rect); };
    setLabel(label);
    setAccessibleName(title());
    setAcceptDrops(false);
    setShareable(false);
    m_hover.setOnFrame([this] { update(); });
    connect(this, &QAbstractButton::clicked, &tray, [&tray] { tray.airDropEverything(); });
}

void AirDropButton::setShareable(bool shareable)
{
    setEnabled(shareable);
    setToolTip(shareable ? QString() : unavailableTip());
    update();
}

bool AirDropButton::event(QEvent *event)
{
    // The base goes first, so the comparison below sees the hover state it leaves behind; an ease
    // starts only when that differs from the last one seen.
    const bool handled = StyledButton::event(event);
    if (state().hovering != m_wasHovering) {
        m_wasHovering = state().hovering;
        m_hover.easeTo(m_wasHovering ? 1 : 0, Animator::easeOut(), kHoverMs);
    }
    return handled;
}

void AirDropButton::paintPill(QPainter &painter, const QRectF &rect) const
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = TrayColors::pillFill();
    // Runs from 0.75 at rest to 1 when hovered: halfway through the ease it is 0.75 + 0.25 × 0.5 =
    // 0.875.
    fill.setAlphaF(float(fillOpacity()));
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(rect, kRadiusPt, kRadiusPt);

    const QRectF inner = rect.adjusted(kPadXPt, kPadYPt, -kPadXPt, -kPadYPt);
    const QRectF glyph(inner.left(), inner.center().y() - kGlyphPt / 2, kGlyphPt, kGlyphPt);
    const QColor ink = isEnabled() ? TrayColors::airDropBlue() : TrayColors::tertiary();
    Symbol::paint(painter, kShareSymbol, glyph, kGlyphPt, ink);
    painter.setFont(Typeface::text(kFontPt, QFont::DemiBold));
    painter.setPen(ink);
    // The text starts 12 + 4 = 16 right of the glyph's left edge.
    painter.drawText(inner.adjusted(kGlyphPt + kSpacingPt, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, title());
    painter.restore();
}
