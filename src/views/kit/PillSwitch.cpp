#include "views/kit/PillSwitch.h"

#include "views/kit/Blur.h"
#include "views/kit/ContinuousShape.h"
#include "views/kit/FocusRing.h"
#include "views/kit/Skin.h"

#include <QEvent>
#include <QPainter>
#include <cmath>

PillSwitch::PillSwitch(bool on, bool compact, QWidget *parent)
    : QAbstractButton(parent)
    , m_compact(compact)
    , m_progress(on ? 1 : 0)
{
    setCheckable(true);
    setChecked(on);
    setAttribute(Qt::WA_TranslucentBackground);
    FocusRing::watchInput();
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    FocusRing::drawsItself(*this);
    setFixedSize(sizeHint());
    m_progress.setOnFrame([this] { update(); });
    // A click changes the state with checkStateSet held back, so it is followed here; and once
    // the click is over, since a handler may have put a refused change back meanwhile.
    connect(this, &QAbstractButton::toggled, this, [this] { followCheckState(); });
    connect(this, &QAbstractButton::clicked, this, [this] { followCheckState(); });
}

void PillSwitch::checkStateSet()
{
    // Every setChecked outside a click lands here, also one made under a signal blocker.
    followCheckState();
}

void PillSwitch::followCheckState()
{
    const qreal target = isChecked() ? 1 : 0;
    if (m_progress.target() != target)
        m_progress.springTo(target, kToggleSpring);
}

QSize PillSwitch::sizeHint() const
{
    const Geometry &g = metrics();
    return {int(std::ceil(g.width)), int(std::ceil(g.height))};
}

QRectF PillSwitch::knobRect() const
{
    const Geometry &g = metrics();
    // The knob sits in an H × H square that slides from the leading to the trailing end.
    const qreal travel = g.width - g.height;
    const qreal x = travel * m_progress.value() + g.inset;
    return {x, g.inset, g.knob, g.knob};
}

void PillSwitch::paintEvent(QPaintEvent *)
{
    const Geometry &g = metrics();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Inside a disabled row, the row dims the switch with its texts.
    if (!isEnabled() && !RowDimming::dimmedByRow(*this))
        painter.setOpacity(kDisabledOpacity);
    const QRectF track(0, 0, g.width, g.height);
    painter.fillPath(
        ContinuousShape::capsule(track), Animator::mix(Skin::switchOff(), Skin::accent(), m_progress.value()));

    QPainterPath knob;
    knob.addEllipse(knobRect());
    Blur::paintShadow(painter, knob, QColor::fromRgbF(0, 0, 0, 0.25), 1.5, QPointF(0, 1));
    painter.fillPath(knob, Qt::white);

    if (FocusRing::isShown(*this)) {
        FocusRing::paint(painter, FocusRing::around(track, g.height / 2));
    } else if (m_hovering && isEnabled()) {
        painter.setPen(QPen(QColor::fromRgbF(1, 1, 1, 0.18), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(ContinuousShape::capsule(track.adjusted(0.5, 0.5, -0.5, -0.5)));
    }
}

bool PillSwitch::event(QEvent *event)
{
    if (event->type() == QEvent::HoverEnter || event->type() == QEvent::Enter) {
        m_hovering = true;
        update();
    } else if (event->type() == QEvent::HoverLeave || event->type() == QEvent::Leave) {
        m_hovering = false;
        update();
    }
    return QAbstractButton::event(event);
}
