/*
 * Draws one section as a clickable chip; a click goes out through QAbstractButton's own signals,
 * and nothing here adds the section itself. Two animators carry the look between events: enter and
 * leave ease m_hover, press and release spring m_press, and each frame asks for a repaint in which
 * paintEvent reads both values. sizeHint and paintEvent measure from the same paddings and sizes,
 * and hitButton uses the painted radius, so a change to one has to be carried to the others.
 */
#include "views/settings/widgets/AvailableChip.h"

#include "views/kit/ContinuousShape.h"
#include "views/kit/FocusRing.h"
#include "views/kit/Skin.h"
#include "views/kit/Symbol.h"
#include "views/kit/Typeface.h"
#include "views/settings/widgets/SectionIcon.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <cmath>

namespace {

constexpr qint64 kHoverFadeMs = 130;
constexpr Spring kPressSpring {0.2, 0.7};
constexpr qreal kPlusSizePt = 10;

} // namespace

AvailableChip::AvailableChip(NookSection section, QWidget *parent)
    : QAbstractButton(parent)
    , m_section(section)
{
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    // Reached by Tab, never focused by a click (which would leave a ring on a neighbour).
    setFocusPolicy(Qt::TabFocus);
    FocusRing::drawsItself(*this);
    const QString help = QStringLiteral("Add %1 to the Desk").arg(section.title());
    setToolTip(help);
    setAccessibleName(help);
    setText(section.title());
    m_hover.setOnFrame([this] { update(); });
    m_press.setOnFrame([this] { update(); });
}

QSize AvailableChip::sizeHint() const
{
    // Adds up the same run that paintEvent lays out: icon, gap, title, gap, plus. Rounding up
    // keeps a fraction of a point from shrinking the title at the hinted size.
    const QFontMetricsF metrics(Typeface::text(kTitleSizePt));
    const qreal content = SectionIcon::kSmall.side + kSpacingPt + metrics.horizontalAdvance(text()) + kSpacingPt
        + Symbol::side(kPlusSizePt);
    const qreal height = qMax(SectionIcon::kSmall.side, metrics.height()) + 2 * kPaddingVPt;
    return QSize(int(std::ceil(content + 2 * kPaddingHPt)), int(std::ceil(height)));
}

QSize AvailableChip::minimumSizeHint() const
{
    // The width may fall to 10, as paintEvent can shrink and cut the title; the height has no such
    // way to give.
    return QSize(10, sizeHint().height());
}

bool AvailableChip::hitButton(const QPoint &pos) const
{
    // QAbstractButton asks this before going down, so a press in a corner outside the painted
    // shape does nothing.
    return ContinuousShape::roundedRect(QRectF(rect()), kRadiusPt).contains(QPointF(pos));
}

void AvailableChip::enterEvent(QEnterEvent *event)
{
    m_hovering = true;
    m_hover.easeTo(1, Animator::easeOut(), kHoverFadeMs);
    QAbstractButton::enterEvent(event);
}

void AvailableChip::leaveEvent(QEvent *event)
{
    m_hovering = false;
    m_hover.easeTo(0, Animator::easeOut(), kHoverFadeMs);
    QAbstractButton::leaveEvent(event);
}

void AvailableChip::mousePressEvent(QMouseEvent *event)
{
    // The base class decides whether the press counts, so isDown() is read after it: a right click
    // or a corner press doesn't shrink the chip.
    QAbstractButton::mousePressEvent(event);
    if (isDown())
        m_press.springTo(1, kPressSpring);
}

void AvailableChip::mouseReleaseEvent(QMouseEvent *event)
{
    // The base call comes last because it emits clicked, and a slot may delete the chip; no member
    // is touched after it.
    m_press.springTo(0, kPressSpring);
    QAbstractButton::mouseReleaseEvent(event);
}

void AvailableChip::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds(rect());
    // Goes from 1 at rest to 0.97 when m_press is 1. The two translations around the scaling make
    // the chip shrink about its centre instead of its top left corner.
    const qreal scale = 1 + (kPressedScale - 1) * m_press.value();
    painter.translate(bounds.center());
    painter.scale(scale, scale);
    painter.translate(-bounds.center());

    const QPainterPath shape = ContinuousShape::roundedRect(bounds, kRadiusPt);
    painter.fillPath(shape, Skin::well());

    const QRectF content = bounds.adjusted(kPaddingHPt, kPaddingVPt, -kPaddingHPt, -kPaddingVPt);
    const qreal side = SectionIcon::kSmall.side;
    painter.setOpacity(kIconOpacity);
    SectionIcon::paint(
        painter, QRectF(content.left(), content.center().y() - side / 2, side, side), m_section, SectionIcon::kSmall);
    painter.setOpacity(1);

    const qreal plus = Symbol::side(kPlusSizePt);
    Symbol::paint(painter, QStringLiteral("plus"),
        QRectF(content.right() - plus, content.center().y() - plus / 2, plus, plus), kPlusSizePt,
        Skin::tertiaryLabel());

    // One line, shrinking to 0.85 of its size before it is cut.
    const qreal room = content.width() - side - plus - 2 * kSpacingPt;
    QFont font = Typeface::text(kTitleSizePt);
    // For a natural width of 100, a room of 90 gives 12 * 90 / 100 = 10.8 pt. A room of 60 would
    // give 7.2, so the floor of 12 * 0.85 = 10.2 pt holds and elidedText cuts the rest.
    const qreal natural = QFontMetricsF(font).horizontalAdvance(text());
    if (natural > room && room > 0)
        font = Typeface::text(qMax(kTitleSizePt * kTitleMinimumShare, kTitleSizePt * room / natural));
    painter.setFont(font);
    painter.setPen(Skin::label());
    const QRectF title(content.left() + side + kSpacingPt, content.top(), qMax(room, 0.0), content.height());
    painter.drawText(
        title, Qt::AlignLeft | Qt::AlignVCenter, QFontMetricsF(font).elidedText(text(), Qt::ElideRight, title.width()));

    if (m_hover.value() > 0)
        painter.fillPath(shape, QColor::fromRgbF(1, 1, 1, kHoverBrightening * m_hover.value()));
    if (FocusRing::isShown(*this))
        FocusRing::paint(painter, FocusRing::around(bounds, kRadiusPt));
}
