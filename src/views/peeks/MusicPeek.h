// The music peek: the album art left of the camera housing and equaliser bars right of it,
// over a scrolling line with the title and the artist.
#pragma once

#include "views/peeks/CutoutPeek.h"

class Artwork;
class Marquee;
class NotchViewModel;
class TrackLine;
class Visualizer;

class MusicPeek : public CutoutPeek
{
    Q_OBJECT

public:
    static constexpr qreal kPadding = 6;
    static constexpr qreal kArtworkInset = 8; // the art is the notch height less this
    static constexpr qreal kArtworkCornerRadius = 8;
    static constexpr int kBarCount = 4;
    static constexpr qreal kBarsHeight = 14;
    static constexpr qreal kMarqueeHeight = 40;

    explicit MusicPeek(NotchViewModel &vm, QWidget *parent = nullptr);

    QString marqueeKey() const;
    // The marquee's line: the title, and the artist when there is one.
    QString titleText() const;
    bool showsArtist() const;

    Artwork *artwork() const { return m_artwork; }
    Visualizer *visualizer() const { return m_visualizer; }
    Marquee *marquee() const { return m_marquee; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void refresh();
    void layoutChildren();

    Artwork *m_artwork;
    Visualizer *m_visualizer;
    TrackLine *m_line;
    Marquee *m_marquee;
};
