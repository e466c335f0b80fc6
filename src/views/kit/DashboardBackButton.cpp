/*
 * Builds a round back button from a draw callback and a press style, and works out how far down a
 * strip it sits. The circle and chevron take their colours at paint time.
 */
#include "views/kit/DashboardBackButton.h"

#include "views/kit/DashboardInk.h"
#include "views/kit/PlainPressStyle.h"
#include "views/kit/StyledButton.h"
#include "views/kit/Symbol.h"

#include <QPainter>
#include <algorithm>

double DashboardBackButton::topIn(double strip, double side)
{
    // A strip of 32 with a side of 26 gives 3; a strip of 20 would give -3 and is held at 0.
    return std::max(0.0, (strip - side) / 2);
}

StyledButton *DashboardBackButton::make(QWidget *parent)
{
    ButtonLabel back;
    back.drawSize = QSizeF(kSide, kSide);
    back.draw = [](QPainter &painter, const QRectF &rect) {
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(DashboardInk::faintFill());
        painter.drawEllipse(rect);
        painter.restore();
        Symbol::paint(painter, QStringLiteral("chevron.left"), rect, 12, DashboardInk::secondary());
    };
    auto *button = new StyledButton(back, std::make_unique<PlainPressStyle>(), parent);
    button->setToolTip(QStringLiteral("Back"));
    button->setAccessibleName(QStringLiteral("Back"));
    return button;
}
