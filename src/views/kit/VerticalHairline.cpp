#include "views/kit/VerticalHairline.h"

#include "views/kit/Ink.h"

#include <QPainter>

VerticalHairline::VerticalHairline(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedWidth(1);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
}

void VerticalHairline::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(QRectF(0, kPadding, 1, height() - 2 * kPadding), Ink::primary(0.1));
}
