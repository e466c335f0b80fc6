// A Nook section that paints something behind itself reaching past its own frame (the music
// tile's glow). The Nook body paints it under its sections, so only the body's edges cut it.
#pragma once

#include <QRectF>

class QPainter;
class QWidget;

class SectionUnderlay
{
public:
    virtual ~SectionUnderlay() = default;

    // In the section's own coordinates; empty when there is nothing to paint.
    virtual QRectF underlayRect() const = 0;
    virtual void paintUnderlay(QPainter &painter) = 0;

    // Paints the underlays of `parent`'s visible direct children that have one.
    static void paintChildren(QPainter &painter, const QWidget &parent);
};
