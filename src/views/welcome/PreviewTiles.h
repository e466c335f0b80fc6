// The drawn previews of the welcome window's highlight cards: a miniature notch panel on a
// blue gradient, with abstract bars standing for the to-do list or the progress scrubber.
#pragma once

#include "core/ReleaseNotes.h"

#include <QWidget>

class PreviewTile : public QWidget
{
    Q_OBJECT

public:
    static constexpr qreal kPanelInsetH = 16;
    static constexpr qreal kPanelInsetV = 18;
    static constexpr qreal kContentPaddingH = 16;

    // The black miniature panel inside a tile of `size`.
    static QRectF panelRect(const QSizeF &size);
    // Clips the tile to a rounded frame and strokes its edge in `rim` (a highlight card's frame).
    void setFrame(qreal cornerRadius, const QColor &rim);

protected:
    explicit PreviewTile(QWidget *parent);
    void paintEvent(QPaintEvent *event) override;
    // Draws the content in the panel's content area (its width, the panel's height).
    virtual void paintContent(QPainter &painter, const QRectF &content) const = 0;

private:
    qreal m_cornerRadius = 0;
    QColor m_rim;
};

class TodoPreviewTile : public PreviewTile
{
    Q_OBJECT

public:
    explicit TodoPreviewTile(QWidget *parent = nullptr);

protected:
    void paintContent(QPainter &painter, const QRectF &content) const override;
};

class ScrubberPreviewTile : public PreviewTile
{
    Q_OBJECT

public:
    explicit ScrubberPreviewTile(QWidget *parent = nullptr);

protected:
    void paintContent(QPainter &painter, const QRectF &content) const override;
};

PreviewTile *makePreviewTile(FeatureHighlight::Preview preview, QWidget *parent = nullptr);
