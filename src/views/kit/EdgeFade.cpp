/*
 * Fades a widget's bottom edge with an opacity mask on its graphics effect. install() must run
 * first, since bottomFade() does nothing without that effect.
 */
#include "views/kit/EdgeFade.h"

#include <QGraphicsOpacityEffect>
#include <QLinearGradient>
#include <QWidget>
#include <algorithm>

namespace EdgeFade {

void install(QWidget &widget)
{
    auto *fade = new QGraphicsOpacityEffect(&widget);
    fade->setOpacity(1);
    widget.setGraphicsEffect(fade);
}

void bottomFade(QWidget &widget, qreal heightPt, qreal endOpacity)
{
    auto *fade = qobject_cast<QGraphicsOpacityEffect *>(widget.graphicsEffect());
    if (!fade)
        return;
    if (heightPt <= 0) {
        fade->setOpacityMask(QBrush(Qt::black));
        return;
    }
    QLinearGradient mask(0, 0, 0, widget.height());
    // Gradient stops are fractions of the height: 20 points on a widget 200 high start the fade at
    // 0.9. A fade taller than the widget goes negative and is clamped to 0.
    const qreal fadeStart = widget.height() > 0 ? 1 - heightPt / widget.height() : 0;
    mask.setColorAt(0, Qt::black);
    mask.setColorAt(std::clamp(fadeStart, 0.0, 1.0), Qt::black);
    mask.setColorAt(1, QColor::fromRgbF(0, 0, 0, std::clamp(endOpacity, 0.0, 1.0)));
    fade->setOpacityMask(mask);
}

} // namespace EdgeFade
