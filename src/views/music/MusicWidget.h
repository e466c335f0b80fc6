// The Nook's music tile: the album art (scaled down and veiled while paused, with a glow
// from the art while playing), the player's badge, title, subtitle and album, the playback
// bar and the transport, with shuffle and repeat when the tile is wide enough. The album line
// is left out when the tile is too low for it above the bar. The glow spreads past the tile,
// so the Nook body paints it under the sections (SectionUnderlay). A click opens the music
// dashboard in its place; a double click brings up the player application. A narrow tile draws
// its art smaller to keep the transport beside it, drops the times that would not fit side by
// side, then the mode buttons and the skips: no button ever lies over the art.
#pragma once

#include "core/TaskSlot.h"
#include "services/Track.h"
#include "views/kit/Animator.h"
#include "views/notch/SectionUnderlay.h"

#include <QImage>
#include <QWidget>
#include <functional>
#include <optional>

class AppLauncher;
class NotchViewModel;
class ProgressScrubber;
class StyledButton;

class MusicWidget : public QWidget, public SectionUnderlay
{
    Q_OBJECT

public:
    static constexpr qreal kExtrasNeed = 165; // what the Nook passes
    static constexpr qreal kMinimumArtworkSide = 48;
    static constexpr qreal kColumnGap = 12;
    static constexpr qreal kArtworkCornerFraction = 0.22;
    static constexpr qreal kPausedScale = 0.9;
    static constexpr qreal kVeilOpacity = 0.45;
    static constexpr Spring kPlaySpring {0.35, 0.8};
    static constexpr qint64 kTrackChangeMs = 180;
    static constexpr qreal kGlowScale = 1.2;
    static constexpr qreal kGlowBlurRadius = 26;
    static constexpr qreal kGlowOpacity = 0.5;
    static constexpr qreal kBadgeFraction = 0.17;
    static constexpr qreal kBadgeInsetFraction = 0.045;
    static constexpr qreal kDisabledOpacity = 0.35;

    // The player's application is opened, and its icon found, through `launcher`.
    MusicWidget(NotchViewModel &vm, AppLauncher &launcher, qreal extrasNeed, QWidget *parent = nullptr);
    ~MusicWidget() override;

    // What the skips and play take side by side at their closest: the art leaves the column
    // that much before it gets smaller than its minimum.
    static constexpr qreal kTransportNeed = 26 + 28 + 26 + 2 * 4;
    static constexpr qreal kPlayNeed = 28; // play and pause alone

    // Derived from the size the Nook gives: the column's height, and the art's side, at most
    // that height.
    qreal columnHeight() const;
    qreal artworkSide() const;
    bool showsExtras() const;
    qreal transportSpacing() const { return showsExtras() ? 8 : 18; }

    // The texts.
    static QString title(const std::optional<Track> &track);
    static QString subtitle(const std::optional<Track> &track);
    // Nothing when the album is empty or repeats the subtitle or the title.
    static std::optional<QString> albumLine(const std::optional<Track> &track);

    // Whether the album line is drawn: there is one and the column is tall enough for it.
    bool showsAlbumLine() const;

    // The glow behind the art, in the tile's coordinates; it reaches past the tile.
    QRectF underlayRect() const override;
    void paintUnderlay(QPainter &painter) override;

    // What is drawn now, for tests.
    qreal artworkScale() const { return m_playScale.value(); }
    qreal veilOpacity() const { return m_veil.value(); }
    bool showsGlow() const;
    bool showsBadge() const;
    ProgressScrubber *scrubber() const { return m_scrubber; }
    StyledButton *shuffleButton() const { return m_shuffle; }
    StyledButton *previousButton() const { return m_previous; }
    StyledButton *playPauseButton() const { return m_playPause; }
    StyledButton *nextButton() const { return m_next; }
    StyledButton *repeatButton() const { return m_repeat; }

    // A click acts once the system's double-click interval passed without a second one.
    static qint64 doubleClickWaitMs();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    void refresh();
    void layoutChildren();
    // Where the playback bar starts, from the top of the column.
    qreal scrubberTop() const;
    // Title, subtitle and, when asked, the album line with the spaces between them.
    static qreal textsHeight(bool withAlbum);
    // Asks the window to paint the glow again where it was and where it is now.
    void refreshUnderlay();
    void paintArtwork(QPainter &painter);
    QImage glowImage(qreal side, qreal deviceScale);
    StyledButton *button(const QString &symbol, qreal glyphSize, qreal hit, std::function<void()> action);
    StyledButton *modeButton(const QString &symbol, std::function<void()> action);
    void updateModeButton(StyledButton *button, const QString &symbol, bool on, const QString &unsupportedHelp);
    void openPlayer();

    NotchViewModel &m_vm;
    AppLauncher &m_launcher;
    qreal m_extrasNeed;
    ProgressScrubber *m_scrubber;
    StyledButton *m_shuffle;
    StyledButton *m_previous;
    StyledButton *m_playPause;
    StyledButton *m_next;
    StyledButton *m_repeat;

    bool m_firstRefresh = true;
    std::optional<bool> m_shownPlaying;
    QString m_shownIdentity;
    Animator m_playScale {1};
    Animator m_veil {0};
    Animator m_trackFade {1};
    TaskSlot m_singleClick;
    // The release that ends a double click is no click of its own.
    bool m_endingDoubleClick = false;
    QImage m_glow;
    qint64 m_glowKey = 0;
    // The glow last painted, in the window's coordinates, and what it showed.
    QRect m_underlayInWindow;
    qint64 m_underlayState = 0;
};
