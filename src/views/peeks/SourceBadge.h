// The icon of the application that plays a track, as a small shadowed square; a grey tile
// with a note when the application has no icon we can find.
#pragma once

#include "services/Track.h"

#include <QWidget>

class AppLauncher;

class SourceBadge : public QWidget
{
    Q_OBJECT

public:
    static constexpr qreal kCornerFraction = 0.28;
    static constexpr qreal kFallbackGrey = 0.22;
    static constexpr qreal kShadowOpacity = 0.45;
    static constexpr qreal kShadowRadius = 3;
    static constexpr QPointF kShadowOffset {0, 1};

    // The icon comes from `launcher`.
    SourceBadge(const TrackSource &source, qreal size, AppLauncher &launcher, QWidget *parent = nullptr);

    const TrackSource &source() const { return m_source; }
    qreal side() const { return m_size; }

    // The application's icon as `launcher` finds it, null when there is none (the badge then
    // draws its own tile).
    static QImage appIcon(AppLauncher &launcher, const TrackSource &source, qreal size, qreal deviceScale);
    // Draws the badge, shadow included, into the `size` square at `topLeft`.
    static void paint(QPainter &painter, QPointF topLeft, AppLauncher &launcher, const TrackSource &source, qreal size);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    TrackSource m_source;
    qreal m_size;
    AppLauncher &m_launcher;
};
