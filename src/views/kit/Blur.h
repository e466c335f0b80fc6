// Gaussian-looking blur (three box passes) and soft shadows of shapes, drawn by us so
// the same code serves live windows and offscreen pictures.
#pragma once

#include <QColor>
#include <QImage>
#include <QPainterPath>

class ScratchImage;

namespace Blur {

// Blurs an ARGB32 premultiplied image in place; `sigma` in the image's pixels.
void blurImage(QImage &image, qreal sigma);

// `source` blurred by `sigma` of its pixels, drawn in `scratch`'s buffer (a blur too faint to
// change a pixel gives `source` itself): a strong blur at a half or a quarter of the size,
// which the blur hides. `image`'s pixel (x, y) stands for the `reduction` × `reduction` source pixels from
// ((x − margin) · reduction, (y − margin) · reduction); the margin takes the blur's spread.
struct Reduced
{
    QImage image;
    int reduction = 1;
    int margin = 0;
};
Reduced blurredCopy(const QImage &source, qreal sigma, ScratchImage &scratch);
// The least sigma blurred at a half and at a quarter of the size.
inline constexpr qreal kHalfFrom = 2;
inline constexpr qreal kQuarterFrom = 8;

// Whether blurImage leaves an image as it was at this `sigma`.
bool leavesAsIs(qreal sigma);

// A design blur radius (points) is about two standard deviations.
inline qreal sigmaForRadius(qreal radius)
{
    return radius / 2;
}

// Pixels per point of the painter's device and transform.
qreal deviceScale(const QPainter &painter);

// The blurred, coloured shape at `scale` pixels per point, and where its image goes.
struct Shadow
{
    QImage image;
    QPointF topLeft;
};
Shadow shadow(const QPainterPath &shape, const QColor &color, qreal radius, qreal scale);
// The same pixels for a shape that stays the same along x across the columns of `plain` and
// along y across its rows (a rounded box's straight middle; an empty extent: none): blurred
// at the least size that keeps its corners, its middle column and row then repeated, so a
// growing shape costs about what its corners do.
Shadow stretchedShadow(const QPainterPath &shape, const QRectF &plain, const QColor &color, qreal radius, qreal scale);

// Whether `image` is a shadow made here: light around a shape, no picture a control could hide
// (the layout check leaves it out).
bool isShadow(const QImage &image);

// Draws the soft shadow of `shape` (not the shape): `color` carries the opacity,
// `radius` the blur in points, `offset` moves it.
void paintShadow(QPainter &painter, const QPainterPath &shape, const QColor &color, qreal radius, QPointF offset);

// How far a shadow of that radius and offset reaches beyond its shape, in points.
qreal shadowReach(qreal radius, QPointF offset);

} // namespace Blur
