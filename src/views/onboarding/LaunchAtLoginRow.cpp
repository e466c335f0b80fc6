/*
 * Draws and runs a full-width toggle chip whose state lives in Settings, not in the widget. A
 * click writes the inverted setting; the settings' change signal leads to follow(), which updates
 * the accessible description and springs m_on. Frames of m_on repaint the row, and drawRow() mixes
 * the two symbols from its value. The base button paints through a label that carries a size and a
 * draw closure, so the label is rebuilt when the widget is resized.
 */
#include "views/onboarding/LaunchAtLoginRow.h"

#include "services/Haptics.h"
#include "services/Settings.h"
#include "views/kit/ContinuousShape.h"
#include "views/kit/Ink.h"
#include "views/kit/PeekInk.h"
#include "views/kit/Symbol.h"
#include "views/kit/Typeface.h"
#include "views/onboarding/ChipPressStyle.h"

#include <QFontMetricsF>
#include <QResizeEvent>
#include <algorithm>
#include <cmath>

namespace {

constexpr qreal kSymbolPt = 13;
constexpr qreal kSpacingPt = 9;

QFont titleFont()
{
    return Typeface::text(11.5, QFont::Medium);
}

qreal rowHeight()
{
    // The taller of symbol and text sets the height, with 7 pt above and below: 16 pt of content
    // would give a 30 pt row.
    return qMax(Symbol::side(kSymbolPt), QFontMetricsF(titleFont()).height()) + 2 * LaunchAtLoginRow::kPaddingVPt;
}

} // namespace

LaunchAtLoginRow::LaunchAtLoginRow(Settings &settings, QWidget *parent)
    : StyledButton(ButtonLabel(), std::make_unique<ChipPressStyle>(), parent)
    , m_settings(settings)
    , m_on(settings.launchAtLogin() ? 1 : 0)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(int(std::ceil(rowHeight())));
    setAccessibleName(title());
    relabel(QSizeF(width(), height()));
    m_on.setOnFrame([this] { update(); });
    connect(&settings, &Settings::changed, this, [this](Settings::Option option) {
        if (option == Settings::Option::launchAtLogin)
            follow();
    });
    connect(this, &QAbstractButton::clicked, this, [this] {
        // Inverts the stored setting rather than m_on, which may be partway between 0 and 1 on its
        // spring.
        m_settings.setLaunchAtLogin(!m_settings.launchAtLogin());
        Haptics::alignment();
    });
    // m_on already starts at the setting's value, so this first call is there for the accessible
    // description.
    follow();
}

QString LaunchAtLoginRow::title()
{
    return QStringLiteral("Open Quillbeam when I log in");
}

void LaunchAtLoginRow::follow()
{
    const bool on = m_settings.launchAtLogin();
    setAccessibleDescription(on ? QStringLiteral("on") : QStringLiteral("off"));
    m_on.springTo(on ? 1 : 0, kToggleSpring);
}

void LaunchAtLoginRow::relabel(QSizeF size)
{
    ButtonLabel label;
    label.drawSize = size;
    label.draw = [this](QPainter &painter, const QRectF &rect) { drawRow(painter, rect); };
    setLabel(label);
}

void LaunchAtLoginRow::resizeEvent(QResizeEvent *event)
{
    StyledButton::resizeEvent(event);
    relabel(QSizeF(event->size()));
}

void LaunchAtLoginRow::drawRow(QPainter &painter, const QRectF &rect) const
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(ContinuousShape::roundedRect(rect, kCornerRadiusPt), PeekInk::surfaceFill());
    // A spring can pass its target, while setAlphaF() takes 0 to 1. At 0.25 the circle keeps 75%
    // of its alpha and the check has 25%.
    const qreal on = std::clamp(m_on.value(), 0.0, 1.0);
    const qreal side = Symbol::side(kSymbolPt);
    const QRectF symbol(rect.left() + kPaddingHPt, rect.center().y() - side / 2, side, side);
    // The empty circle gives way to the filled check as the setting turns on.
    QColor off = PeekInk::faintText();
    off.setAlphaF(off.alphaF() * (1 - on));
    QColor accent = Ink::accent();
    accent.setAlphaF(on);
    Symbol::paint(painter, QStringLiteral("circle"), symbol, kSymbolPt, off);
    Symbol::paint(painter, QStringLiteral("checkmark.circle.fill"), symbol, kSymbolPt, accent);
    painter.setFont(titleFont());
    painter.setPen(PeekInk::softText());
    const qreal left = symbol.right() + kSpacingPt;
    painter.drawText(QRectF(left, rect.top(), rect.right() - kPaddingHPt - left, rect.height()),
        Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, title());
    painter.restore();
}
