#include "views/kit/VerticalHairline.h"

#include "views/kit/Ink.h"
#include "views/kit/PaintBands.h"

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
    const QRectF line(0, kPadding, 1, height() - 2 * kPadding);
    // It is drawn again on every frame of the content growing into the Nook.
    PaintBands::paint(painter, line, [&] { painter.fillRect(line, Ink::primary(0.1)); });
}
