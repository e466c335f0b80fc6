/*
 * Paints a battery level as a percentage, with a symbol to its right unless the badge is compact.
 * The level and the compact flag are its whole state, and a change to either announces a new size
 * and repaints. Sizes are measured with the same font that painting uses, so a container that
 * grants the sizeHint gives the text the room it needs.
 */
#include "views/bluetooth/BatteryBadge.h"

#include "views/kit/Ink.h"
#include "views/kit/Symbol.h"
#include "views/kit/Typeface.h"

#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

namespace {

constexpr qreal kTextSizePt = 10;
constexpr qreal kSymbolSizePt = 10;
constexpr qreal kSpacingPt = 3;

QFont textFont()
{
    return Typeface::digits(kTextSizePt, QFont::DemiBold);
}

} // namespace

BatteryBadge::BatteryBadge(int level, QWidget *parent)
    : QWidget(parent)
    , m_level(level)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Presses go to the widget beneath, so the badge leaves no dead spot in a clickable parent.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void BatteryBadge::setLevel(int level)
{
    if (level == m_level)
        return;
    m_level = level;
    updateGeometry();
    update();
}

// Picks the nearest quarter, as the limits lie at the midpoints: 12 shows empty, 13 a quarter, 87
// three quarters and 88 full.
QString BatteryBadge::symbol(int level)
{
    if (level <= 12)
        return QStringLiteral("battery.0percent");
    if (level <= 37)
        return QStringLiteral("battery.25percent");
    if (level <= 62)
        return QStringLiteral("battery.50percent");
    if (level <= 87)
        return QStringLiteral("battery.75percent");
    return QStringLiteral("battery.100percent");
}

QColor BatteryBadge::color() const
{
    // The limit itself counts as low: 20 gets the low tint, 21 does not.
    return m_level <= kLowLevel ? Ink::weekend() : (Ink::glass ? Ink::primary(0.3) : Ink::faint());
}

void BatteryBadge::setCompact(bool compact)
{
    if (compact == m_compact)
        return;
    m_compact = compact;
    updateGeometry();
    update();
}

// Gives the size with the symbol whatever the current mode, so a row can weigh both forms before
// it calls setCompact.
QSize BatteryBadge::fullSize() const
{
    const qreal textWidth = QFontMetricsF(textFont()).horizontalAdvance(text(m_level));
    const qreal side = Symbol::side(kSymbolSizePt);
    return {int(std::ceil(textWidth + kSpacingPt + side)), int(std::ceil(std::max(side, kTextSizePt * 1.3)))};
}

QSize BatteryBadge::compactSize() const
{
    const qreal textWidth = QFontMetricsF(textFont()).horizontalAdvance(text(m_level));
    return {int(std::ceil(textWidth)), int(std::ceil(std::max(Symbol::side(kSymbolSizePt), kTextSizePt * 1.3)))};
}

QSize BatteryBadge::sizeHint() const
{
    return m_compact ? compactSize() : fullSize();
}

void BatteryBadge::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QColor tint = color();
    painter.setFont(textFont());
    painter.setPen(tint);
    if (m_compact) {
        painter.drawText(QRectF(rect()), Qt::AlignLeft | Qt::AlignVCenter, text(m_level));
        return;
    }
    const qreal side = Symbol::side(kSymbolSizePt);
    // The symbol keeps to the right edge and the text ends 3 points before it, so width gained by
    // rounding up falls on the left.
    const QRectF symbolRect(width() - side, (height() - side) / 2, side, side);
    painter.drawText(
        QRectF(0, 0, symbolRect.left() - kSpacingPt, height()), Qt::AlignRight | Qt::AlignVCenter, text(m_level));
    Symbol::paint(painter, symbol(m_level), symbolRect, kSymbolSizePt, tint);
}
