// The music takeover of the opened notch: large art with an accent shadow, the title as a
// marquee, artist and album, the playback bar, a transport row with shuffle and repeat, an
// overflow menu (open the player, copy title and artist) and a back button to the widgets.
#pragma once

#include "views/kit/Animator.h"

#include <QWidget>

class AppLauncher;
class Marquee;
class NotchViewModel;
class ProgressScrubber;
class QLabel;
class QMenu;
class StyledButton;

class MusicDashboard : public QWidget
{
    Q_OBJECT

public:
    static constexpr qreal kInset = 24; // what the opened view passes
    static constexpr qreal kArtworkSide = 78;
    static constexpr qreal kArtworkCornerRadius = 14;
    static constexpr qreal kHeaderSpacing = 14;
    static constexpr qreal kShadowRadius = 16;
    static constexpr QPointF kShadowOffset {0, 4};
    static constexpr qreal kPlayingShadowOpacity = 0.5;
    static constexpr qreal kPausedShadowOpacity = 0.24;
    static constexpr qint64 kShadowMs = 350;
    static constexpr qint64 kAlbumFadeMs = 250;
    static constexpr qreal kNoTrackOpacity = 0.4;
    static constexpr qreal kUnsupportedOpacity = 0.35;
    static constexpr qint64 kBackMs = 200;

    // The player's application is opened through `launcher`.
    MusicDashboard(NotchViewModel &vm, AppLauncher &launcher, qreal inset, QWidget *parent = nullptr);
    ~MusicDashboard() override;

    // The texts.
    QString titleText() const;
    QString artistLine() const;
    QString albumLine() const;
    QString marqueeKey() const;

    // The overflow menu's items for the current track (the button pops up the same).
    void fillMenu(QMenu &menu);
    // Puts "title — artist" on the clipboard; nothing without a track.
    void copyTrack();
    void openPlayer();

    // What is drawn now, for tests.
    QRectF artworkRect() const;
    qreal shadowOpacity() const { return m_shadow.value(); }
    qreal albumOpacity() const { return m_albumOpacity.value(); }
    StyledButton *backButton() const { return m_back; }
    StyledButton *shuffleButton() const { return m_shuffle; }
    StyledButton *previousButton() const { return m_previous; }
    StyledButton *playPauseButton() const { return m_playPause; }
    StyledButton *nextButton() const { return m_next; }
    StyledButton *repeatButton() const { return m_repeat; }
    // The ellipsis: a menu button, or a plain glyph while rendering off screen.
    QWidget *overflowControl() const { return m_overflow; }
    Marquee *titleMarquee() const { return m_marquee; }
    ProgressScrubber *scrubber() const { return m_scrubber; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void refresh();
    void layoutChildren();
    QRectF contentRect() const;
    QColor accent() const;
    StyledButton *skip(const QString &symbol, const QString &help, std::function<void()> action);
    StyledButton *modeButton(std::function<void()> action, std::function<bool()> isOn);
    void updateModeButton(StyledButton *button, const QString &symbol, const QString &word, bool on);
    void popUpMenu();

    NotchViewModel &m_vm;
    AppLauncher &m_launcher;
    qreal m_inset;
    StyledButton *m_back;
    Marquee *m_marquee;
    QLabel *m_title;
    QWidget *m_overflow;
    ProgressScrubber *m_scrubber;
    StyledButton *m_shuffle;
    StyledButton *m_previous;
    StyledButton *m_playPause;
    StyledButton *m_next;
    StyledButton *m_repeat;

    std::optional<bool> m_shownPlaying;
    std::optional<QString> m_shownAlbum;
    QString m_fadingAlbum;
    Animator m_shadow {0};
    Animator m_albumOpacity {0};
};
