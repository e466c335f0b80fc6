/*
 * Places AppMark's drawing, shadow included, in a fixed-size transparent widget, inset so that the
 * shadow has room inside the bounds.
 */
#include "views/kit/AppIcon.h"

#include "views/kit/AppMark.h"

#include <QPainter>
#include <cmath>

AppIcon::AppIcon(qreal side, QWidget *parent)
    : QWidget(parent)
    , m_side(side)
{
    setAttribute(Qt::WA_TranslucentBackground);
    // Rounded up, so a side of 20.5 gets a widget of 21 and nothing is cut off.
    const int whole = int(std::ceil(side));
    setFixedSize(whole, whole);
}

QRectF AppIcon::markRect() const
{
    const qreal mark = m_side * kMarkFraction;
    const qreal margin = (m_side - mark) / 2;
    return QRectF(margin, margin, mark, mark);
}

void AppIcon::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    AppMark::paint(painter, markRect(), true);
}
