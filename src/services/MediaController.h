// Now playing: the published track, playing state and artwork, and the hooks the notch
// reads. The media sources and transport commands plug in behind these members.
#pragma once

#include "core/SharedInstance.h"
#include "services/Track.h"

#include <QImage>
#include <QObject>
#include <functional>
#include <optional>

class MediaController : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MediaController)

public:
    static MediaController &shared() { return SharedInstance<MediaController>::get(); }
    static void resetSharedForTesting() { SharedInstance<MediaController>::resetForTesting(); }

    const std::optional<Track> &track() const { return m_track; }
    void setTrack(const std::optional<Track> &track);
    bool isPlaying() const { return m_isPlaying; }
    void setPlaying(bool playing);
    // Album art of the current track; null when there is none.
    const QImage &artwork() const { return m_artwork; }
    void setArtwork(const QImage &artwork);

    // Not published: written only by the notch view model. While set, the playing
    // position advances on the controller's tick.
    bool needsProgress() const { return m_needsProgress; }
    void setNeedsProgress(bool needed) { m_needsProgress = needed; }

    // Single slot (the last assignment wins), called when a new track starts playing.
    const std::function<void()> &onTrackChange() const { return m_onTrackChange; }
    void setOnTrackChange(std::function<void()> callback) { m_onTrackChange = std::move(callback); }

    // Asks the now-playing source for a fresh position at once.
    void refreshPosition();

Q_SIGNALS:
    void willChange();
    void trackChanged();
    void isPlayingChanged();
    void artworkChanged();
    // The source behind the controller answers this with a new position.
    void positionRefreshRequested();

private:
    friend class SharedInstance<MediaController>;
    MediaController() = default;

    std::optional<Track> m_track;
    bool m_isPlaying = false;
    QImage m_artwork;
    bool m_needsProgress = false;
    std::function<void()> m_onTrackChange;
};
