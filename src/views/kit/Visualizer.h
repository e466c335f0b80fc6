// Equaliser bars: while active, `barCount` rounded bars bounce between 3.5 points and
// `height`, redrawn 15 times a second on a schedule that starts when the view is created;
// inactive, they rest as flat 3.5-point pills and nothing is scheduled.
#pragma once

#include "core/TaskSlot.h"

#include <QColor>
#include <QHash>
#include <QImage>
#include <QWidget>

class Visualizer : public QWidget
{
    Q_OBJECT

public:
    static constexpr qreal kBarWidth = 3;
    static constexpr qreal kGap = 2.5;
    static constexpr qreal kRestHeight = 3.5;
    static constexpr int kFramesPerSecond = 15;

    Visualizer(bool active, const QColor &color, int barCount, qreal height, QWidget *parent = nullptr);

    bool isActive() const { return m_active; }
    void setActive(bool active);
    void setColor(const QColor &color);
    // The plain colour the bars stand on. While one is set, the bars paint it beneath them and
    // count as opaque, so Qt paints nothing under them on their frames: set it only while that
    // colour lies there and nothing between draws through an effect. None (the default): the
    // bars are see-through.
    void setBackdrop(const QColor &colour);
    QColor backdrop() const { return m_backdrop; }

    // Height of bar `index` at `t` seconds since the reference date.
    qreal barHeight(int index, double t) const;
    // The time the current frame draws: 0 while inactive, the time of becoming active until
    // the first tick.
    double frameTime() const { return m_active ? m_frameTime : 0; }
    // Test hook: the reference-date seconds of the schedule's start (default: creation).
    void setEpoch(double referenceSeconds);

    QSizeF canvasSize() const;
    QSize sizeHint() const override;

    // Draws the bars for one time value into the canvas at `origin`.
    void paintCanvas(QPainter &painter, QPointF origin, double t) const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void scheduleNextFrame();
    // Lays one bar, `bar` in the painter's coordinates, as a cached image; false where the
    // painter cannot take it 1:1 (a rotation, an uneven scale, not a raster device).
    bool laySprite(QPainter &painter, const QRectF &bar) const;

    bool m_active;
    QColor m_color;
    QColor m_backdrop;
    int m_barCount;
    qreal m_height;
    double m_epoch; // reference-date seconds
    qint64 m_epochMs; // scheduler time at the epoch
    qint64 m_frame = 0;
    double m_frameTime = 0;
    TaskSlot m_ticker;
    // Each bar drawn once per shape, in device pixels, by its size and sub-pixel place.
    mutable QHash<quint64, QImage> m_sprites;
};
