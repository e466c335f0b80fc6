/*
 * Paints a sidebar entry by hand over a plain button, which still supplies clicks and keyboard
 * handling. Hover events set a target for the animator, each animation frame asks for a repaint,
 * and painting reads the animator's current value. Selection is a flag of its own, set from
 * outside through setSelected(); a click does not change it here. Since the selected look also
 * depends on whether the application is in front, a change of application state repaints the row
 * too.
 */
#include "views/settings/SidebarRow.h"

#include "views/kit/Blur.h"
#include "views/kit/ContinuousShape.h"
#include "views/kit/FocusRing.h"
#include "views/kit/PaneIcon.h"
#include "views/kit/Skin.h"
#include "views/kit/Typeface.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>

namespace {

constexpr qreal kPaddingH = 8;
constexpr qreal kPaddingV = 6;
constexpr qreal kSpacing = 10;
constexpr qint64 kHoverMs = 130;

} // namespace

SidebarRow::SidebarRow(const QString &title, const QString &symbol, const QColor &tint, bool selected, QWidget *parent)
    : QAbstractButton(parent)
    , m_title(title)
    , m_symbol(symbol)
    , m_tint(tint)
    , m_selected(selected)
{
    // Makes Qt send the HoverEnter and HoverLeave events that event() turns into the fade.
    setAttribute(Qt::WA_Hover);
    setAccessibleName(title);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Reached by Tab, not taken by a click, like the rest of the window's controls.
    setFocusPolicy(Qt::TabFocus);
    FocusRing::drawsItself(*this);
    m_hover.setOnFrame([this] { update(); });
    // Redraw when another program comes to the front or leaves it.
    connect(qApp, &QGuiApplication::applicationStateChanged, this, qOverload<>(&QWidget::update));
}

void SidebarRow::setSelected(bool selected)
{
    m_selected = selected;
    update();
}

bool SidebarRow::applicationActive()
{
    return QGuiApplication::applicationState() == Qt::ApplicationActive;
}

QSize SidebarRow::sizeHint() const
{
    // The height is 22 + 2 * 6 = 34, which the Fixed vertical policy holds. The width is only a
    // starting wish, since the Expanding policy lets the layout stretch the row.
    return QSize(200, int(kIconSize + 2 * kPaddingV));
}

bool SidebarRow::event(QEvent *event)
{
    if (event->type() == QEvent::HoverEnter || event->type() == QEvent::HoverLeave) {
        m_hovering = event->type() == QEvent::HoverEnter;
        // Eases towards the new target, 1 on entering and 0 on leaving; the frames in between
        // reach the screen through the update() set in the constructor.
        m_hover.easeTo(m_hovering ? 1 : 0, Animator::easeOut(), kHoverMs);
    }
    return QAbstractButton::event(event);
}

void SidebarRow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QRectF bounds = QRectF(rect());
    const QPainterPath shape = ContinuousShape::roundedRect(bounds, 8);
    // The order of the cases matters: both selected looks come before hover, so a selected row
    // never shows the hover light.
    if (m_selected && applicationActive()) {
        QColor glow = Skin::accent();
        glow.setAlphaF(0.45f);
        // Painted before the gradient, which then covers the part of the glow that lies under the
        // row.
        Blur::paintShadow(painter, shape, glow, 7, QPointF(0, 2));
        QLinearGradient fill(bounds.topLeft(), bounds.bottomLeft());
        fill.setColorAt(0, QColor::fromRgbF(0.204f, 0.596f, 1.0f));
        fill.setColorAt(1, Skin::accent());
        painter.fillPath(shape, fill);
        painter.setPen(QPen(QColor(255, 255, 255, 46), 1));
        painter.setBrush(Qt::NoBrush);
        // Inset by half a pixel so the one-pixel outline falls wholly inside the row; the radius
        // shrinks with it, 8 - 0.5 = 7.5, to stay parallel to the edge.
        painter.drawPath(ContinuousShape::roundedRect(bounds.adjusted(0.5, 0.5, -0.5, -0.5), 7.5));
    } else if (m_selected) {
        painter.fillPath(shape, QColor(255, 255, 255, 26));
    } else if (m_hover.value() > 0) {
        // The fade is in the alpha: halfway through, 14 * 0.5 gives 7 of 255.
        painter.fillPath(shape, QColor(255, 255, 255, int(14 * m_hover.value())));
    }
    if (FocusRing::isShown(*this))
        FocusRing::paint(painter, FocusRing::around(bounds, 8));
    const QRectF icon(kPaddingH, (height() - kIconSize) / 2, kIconSize, kIconSize);
    PaneIcon::paint(painter, icon, m_symbol, m_tint);
    painter.setFont(Typeface::text(13, m_selected ? QFont::DemiBold : QFont::Normal));
    painter.setPen(Skin::label());
    // The icon ends at 8 + 22 = 30, so the title starts at 40. In a row 200 wide it has 200 - 40 -
    // 8 = 152 left, and a longer title is cut with an ellipsis.
    const qreal left = icon.right() + kSpacing;
    painter.drawText(QRectF(left, 0, width() - left - kPaddingH, height()), Qt::AlignLeft | Qt::AlignVCenter,
        QFontMetricsF(painter.font()).elidedText(m_title, Qt::ElideRight, width() - left - kPaddingH));
}
