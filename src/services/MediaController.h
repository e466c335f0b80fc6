// Now playing: what plays, on which player, how far along, with which artwork and accent,
// shuffle and repeat. Merges the media bridge's lines, a 2 s poll of the scripted players and
// the players' own announcements into one state, and drives the players.
#pragma once

#include "core/SharedInstance.h"
#include "core/TaskSlot.h"
#include "platform/SyntheticKeys.h"
#include "services/ScriptedPlayers.h"
#include "services/SystemTunewire.h"
#include "services/Track.h"

#include <QColor>
#include <QImage>
#include <QObject>
#include <QUrl>
#include <functional>
#include <optional>

class ArtworkLoader;
class CoverDecoder;

class MediaController : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MediaController)

public:
    static constexpr qint64 kPollIntervalMs = 2000;
    static constexpr qint64 kTickIntervalMs = 500;
    // After a scripted command, the poll that reads the player's new state back.
    static constexpr qint64 kReadBackDelayMs = 350;
    static inline const QColor kInitialAccent = QColor::fromRgbF(0.42f, 0.45f, 0.98f, 1.0f);

    // Created on first use, which starts the bridge process.
    static MediaController &shared() { return SharedInstance<MediaController>::get(); }
    static void resetSharedForTesting() { SharedInstance<MediaController>::resetForTesting(); }
    ~MediaController() override;

    // Published state. The setters publish as they are, for the render harness and tests.
    const std::optional<Track> &track() const { return m_track; }
    void setTrack(const std::optional<Track> &track);
    bool isPlaying() const { return m_isPlaying; }
    void setPlaying(bool playing);
    // Album art of the current track; null when there is none.
    const QImage &artwork() const { return m_artwork; }
    void setArtwork(const QImage &artwork);
    // The artwork's accent colour; kept through clear().
    QColor rawAccent() const { return m_rawAccent; }
    // rawAccent while the album-art tint setting is on, otherwise white.
    QColor accent() const;
    double elapsed() const { return m_elapsed; }
    bool shuffling() const { return m_shuffling; }
    bool repeating() const { return m_repeating; }

    // Not published: written only by the notch view model. While set, the playing
    // position advances on the controller's tick.
    bool needsProgress() const { return m_needsProgress; }
    void setNeedsProgress(bool needed);
    // Set by the progress bar while the user drags it: reports leave the position alone.
    bool isScrubbing() const { return m_isScrubbing; }
    void setScrubbing(bool scrubbing) { m_isScrubbing = scrubbing; }

    // Single slot (the last assignment wins), called when a new track starts playing.
    const std::function<void()> &onTrackChange() const { return m_onTrackChange; }
    void setOnTrackChange(std::function<void()> callback) { m_onTrackChange = std::move(callback); }

    // One poll of the scripted players; a poll asked for while one runs is dropped.
    void refresh();
    // Asks the now-playing source for a fresh position at once.
    void refreshPosition();
    // Fixed state for the render harness: stops the poll and the tick for good.
    void applyPreview(const Track &track, const QImage &artwork, bool playing, double elapsed);
    // The render fixtures: the sample track playing at 47 s with 300 × 300 drawn artwork, and
    // the long-titled one at 3 s with 1280 × 720 artwork. Both stop the poll for good.
    void applyFixture();
    void applyWideFixture();
    static Track fixtureTrack();
    static Track wideFixtureTrack();
    static Track pausedFixtureTrack();
    static Track artlessFixtureTrack();
    // A warm diagonal gradient with a white disc and its dark hole, which keep their place
    // (centred in the first 300 points, measured from the bottom left) at any size.
    static QImage fixtureArtwork(int width, int height);

    // Transport: the bridge while it serves the "system" setting, else the scripted player
    // behind the current item, else (play/pause, next, previous) a media key.
    void playPause();
    void next();
    void previous();
    void toggleShuffle();
    void toggleRepeat();
    void seek(double fraction);
    bool supportsShuffleRepeat() const;

    static QString oneLine(const QString &text) { return Track::oneLine(text); }

    // For tests: artwork downloads that have not finished.
    qsizetype artworkLoadsInFlight() const;

Q_SIGNALS:
    // Before any published property changes.
    void willChange();
    void trackChanged();
    void isPlayingChanged();
    void artworkChanged();
    void rawAccentChanged();
    // The position alone; it is not announced through willChange (it moves twice a second).
    void elapsedChanged();
    void shufflingChanged();
    void repeatingChanged();
    // refreshPosition() was called.
    void positionRefreshRequested();

private:
    friend class SharedInstance<MediaController>;
    MediaController();

    // Fires willChange, holds the value, fires `changed`.
    bool isWanted() const;
    bool bridgeServes() const;
    void handlePush(const PlayerPush &push);
    // Bridge lines wait in order while the application behind one is being found out.
    void applyBridge(const SystemNowPlaying &record);
    void applyBridgeLines();
    void applyBridgeLine(const SystemNowPlaying &record, const std::optional<RunningApplication> &application);
    void apply(const Track &track, bool playing);
    void clear();
    void tick();
    void syncTick();
    void setElapsed(double elapsed);
    void setRawAccent(const QColor &accent);
    void setShuffling(bool on);
    void setRepeating(bool on);
    struct Poll;
    void pollNext(std::shared_ptr<Poll> poll);
    void finishPoll(std::shared_ptr<Poll> poll);
    // Ends a poll; runs the one asked for meanwhile.
    void refreshFinished();

    void refreshArtwork(std::function<void()> done);
    // The web address a bridge line names for the item's picture.
    void loadBridgeArtwork(const QUrl &url, const QString &identity);
    // A drawn picture (SVG) from a bridge line, decoded on a worker under its budget.
    void decodeBridgeArtwork(const QByteArray &bytes, const QString &identity);
    void loadArtwork(const QUrl &url, const std::optional<QString> &identity, std::function<void()> done);
    // Sets an artwork fetched for `identity` unless the item changed meanwhile.
    void acceptArtwork(const QImage &image, const std::optional<QString> &identity);
    void setArtworkFor(const QImage &image, const std::optional<QString> &identity);

    void command(PlayerRequest (*request)(MediaSource), const QString &bridgeWord, MediaKey fallback);
    void setMode(std::optional<bool> shuffle, std::optional<bool> repeatOn);
    void sendMediaKey(MediaKey key);
    void fire(const PlayerRequest &request);

    std::optional<Track> m_track;
    bool m_isPlaying = false;
    QImage m_artwork;
    QColor m_rawAccent = kInitialAccent;
    double m_elapsed = 0;
    bool m_shuffling = false;
    bool m_repeating = false;

    std::function<void()> m_onTrackChange;
    std::optional<QString> m_lastIdentity;
    std::optional<QString> m_artworkIdentity;
    bool m_isScrubbing = false;
    bool m_needsProgress = false;
    bool m_standsStill = false; // a preview: no tick moves it
    bool m_isRefreshing = false;
    bool m_refreshPending = false; // asked for while a poll ran
    QString m_lastSource; // the media source setting as last seen
    struct BridgeArtwork
    {
        QString identity;
        QUrl url;
        bool operator==(const BridgeArtwork &) const = default;
    };
    std::optional<BridgeArtwork> m_bridgeArtworkAsked;
    QList<SystemNowPlaying> m_bridgeLines; // the first one waits for its application
    bool m_findingApplication = false;

    TaskSlot m_pollTimer;
    // Runs only while a playing item's position is shown: the tick does nothing otherwise.
    TaskSlot m_tickTimer;
    TaskSlot m_startupRefresh;
    TaskSlot m_readBack;
    TaskSlot m_positionRefresh;
    ArtworkLoader *m_artworkLoader = nullptr;
    CoverDecoder *m_covers = nullptr;
};
