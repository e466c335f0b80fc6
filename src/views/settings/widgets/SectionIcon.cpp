/*
 * Paints a section's symbol centred on a rounded tile of its tint, as a fixed-size widget or,
 * through the static paint(), with a painter supplied by the caller.
 */
#include "views/settings/widgets/SectionIcon.h"

#include "views/kit/ContinuousShape.h"
#include "views/kit/Symbol.h"

#include <QPainter>
#include <cmath>

SectionIcon::SectionIcon(NookSection section, const Metrics &metrics, QWidget *parent)
    : QWidget(parent)
    , m_section(section)
    , m_metrics(metrics)
{
    setAttribute(Qt::WA_TranslucentBackground);
    // Rounded up so that a fractional side is not cut off: 20.5 makes a widget of 21, in which
    // paintEvent() still draws 20.5.
    const int side = int(std::ceil(metrics.side));
    setFixedSize(side, side);
    setAccessibleName(section.title());
}

void SectionIcon::paint(QPainter &painter, const QRectF &rect, NookSection section, const Metrics &metrics)
{
    painter.fillPath(ContinuousShape::roundedRect(rect, metrics.radius), section.tint());
    const qreal side = Symbol::side(metrics.symbolSize);
    Symbol::paint(painter, section.symbol(),
        QRectF(rect.center().x() - side / 2, rect.center().y() - side / 2, side, side), metrics.symbolSize, Qt::white);
}

void SectionIcon::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paint(painter, QRectF(0, 0, m_metrics.side, m_metrics.side), m_section, m_metrics);
}
