/*
 * Paints the miniature pictures by steps that the base class fixes and its subclasses fill in.
 * PreviewTile::paintEvent draws the backdrop and the black panel, then hands paintContent the
 * panel's rectangle narrowed by the side padding, so a subclass draws nothing but its own bars.
 * The measures are constants, centred on that rectangle's middle. makePreviewTile picks the
 * subclass, and setFrame adds the optional rounded clip and rim.
 */
#include "views/welcome/PreviewTiles.h"

#include "views/kit/ContinuousShape.h"

#include <QLinearGradient>
#include <QPainter>

namespace {

QColor grey(qreal g)
{
    return QColor::fromRgbF(float(g), float(g), float(g));
}

void capsule(QPainter &painter, const QRectF &rect, const QColor &color)
{
    painter.fillPath(ContinuousShape::capsule(rect), color);
}

// The gradient ground and the faint circle in its lower right corner.
void paintBackdrop(QPainter &painter, const QRectF &tile)
{
    QLinearGradient gradient(tile.topLeft(), tile.bottomRight());
    gradient.setColorAt(0, QColor(46, 78, 140));
    gradient.setColorAt(1, QColor(22, 38, 74));
    painter.fillRect(tile, gradient);
    // The shifts push the circle past the tile's edges: in a 190 by 108 tile it spans 122 to 218
    // across and 46 to 142 down, so just its upper left part shows.
    const qreal side = 96;
    // Bottom-trailing aligned, then moved 28 right and 34 down.
    const QRectF circle(tile.right() - side + 28, tile.bottom() - side + 34, side, side);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 255, 255, 26));
    painter.drawEllipse(circle);
}

void paintPanel(QPainter &painter, const QRectF &panel)
{
    const QPainterPath shape = ContinuousShape::roundedRect(panel, 8);
    painter.fillPath(shape, Qt::black);
    painter.setPen(QPen(QColor(255, 255, 255, 26), 1));
    painter.setBrush(Qt::NoBrush);
    // A pen 1 wide straddles its path, so the path is inset by 0.5 to keep the stroke inside the
    // panel; the radius shrinks by the same 0.5 to stay concentric.
    painter.drawPath(ContinuousShape::roundedRect(panel.adjusted(0.5, 0.5, -0.5, -0.5), 7.5));
}

} // namespace

PreviewTile::PreviewTile(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

// A 190 by 108 tile gives a panel at (16, 18) measuring 158 by 72.
QRectF PreviewTile::panelRect(const QSizeF &size)
{
    return QRectF(kPanelInsetH, kPanelInsetV, size.width() - 2 * kPanelInsetH, size.height() - 2 * kPanelInsetV);
}

// A radius of 0 means no frame: the tile is then painted square and the rim colour is ignored.
void PreviewTile::setFrame(qreal cornerRadius, const QColor &rim)
{
    m_cornerRadius = cornerRadius;
    m_rim = rim;
    update();
}

void PreviewTile::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF tile = rect();
    if (m_cornerRadius > 0)
        painter.setClipPath(ContinuousShape::roundedRect(tile, m_cornerRadius));
    paintBackdrop(painter, tile);
    const QRectF panel = panelRect(tile.size());
    paintPanel(painter, panel);
    painter.setPen(Qt::NoPen);
    paintContent(painter, panel.adjusted(kContentPaddingH, 0, -kContentPaddingH, 0));
    if (m_cornerRadius > 0) {
        // The clip is lifted before the rim is stroked, so that it cannot cut into the line along
        // the same edge.
        painter.setClipping(false);
        painter.setPen(QPen(m_rim, 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(ContinuousShape::roundedRect(tile.adjusted(0.5, 0.5, -0.5, -0.5), m_cornerRadius - 0.5));
    }
}

TodoPreviewTile::TodoPreviewTile(QWidget *parent)
    : PreviewTile(parent)
{
}

void TodoPreviewTile::paintContent(QPainter &painter, const QRectF &content) const
{
    // A title bar and two unticked rows, 5 apart, centred in the panel.
    const qreal height = 7 + 5 + 7 + 5 + 7;
    qreal y = content.center().y() - height / 2;
    capsule(painter, QRectF(content.left(), y, 58, 7), grey(0.3));
    for (int row = 0; row < 2; ++row) {
        // Each row starts 12 below the last. In a 72 high panel at 18 the content starts at 38.5,
        // and the rows at 50.5 and 62.5.
        y += 7 + 5;
        painter.setPen(QPen(grey(0.5), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(QRectF(content.left() + 0.5, y + 0.5, 6, 6));
        painter.setPen(Qt::NoPen);
        capsule(painter, QRectF(content.left() + 7 + 5, y + 1.5, 44, 4), grey(0.38));
    }
}

ScrubberPreviewTile::ScrubberPreviewTile(QWidget *parent)
    : PreviewTile(parent)
{
}

void ScrubberPreviewTile::paintContent(QPainter &painter, const QRectF &content) const
{
    // The track row (artwork, title, artist) over a half-played bar with its playhead.
    const qreal barHeight = 8; // the playhead's height sets the bar row's
    const qreal height = 18 + 8 + barHeight;
    const qreal top = content.center().y() - height / 2;
    const qreal left = content.left();
    painter.fillPath(ContinuousShape::roundedRect(QRectF(left, top, 18, 18), 4), grey(0.32));
    // The two text bars and their gap are 10 high, so they start 4 below the top of the 18 high
    // artwork.
    const qreal textTop = top + (18 - (4 + 3 + 3)) / 2;
    capsule(painter, QRectF(left + 18 + 6, textTop, 44, 4), grey(0.88));
    capsule(painter, QRectF(left + 18 + 6, textTop + 4 + 3, 28, 3), grey(0.42));
    const qreal barCentre = top + 18 + 8 + barHeight / 2;
    capsule(painter, QRectF(left, barCentre - 1.75, 76, 3.5), grey(0.26));
    capsule(painter, QRectF(left, barCentre - 1.75, 38, 3.5), Qt::white);
    painter.setBrush(Qt::white);
    // The playhead is 8 wide and starts at 34, which puts its centre at 38, the end of the white
    // half of the 76 wide bar.
    painter.drawEllipse(QRectF(left + 34, barCentre - 4, 8, 8));
}

// The parent owns the new tile. A value that matches neither case gives null.
PreviewTile *makePreviewTile(FeatureHighlight::Preview preview, QWidget *parent)
{
    switch (preview) {
    case FeatureHighlight::Preview::todo:
        return new TodoPreviewTile(parent);
    case FeatureHighlight::Preview::scrubber:
        return new ScrubberPreviewTile(parent);
    }
    return nullptr;
}
