#include "services/MediaController.h"

void MediaController::setTrack(const std::optional<Track> &track)
{
    Q_EMIT willChange();
    m_track = track;
    Q_EMIT trackChanged();
}

void MediaController::setPlaying(bool playing)
{
    Q_EMIT willChange();
    m_isPlaying = playing;
    Q_EMIT isPlayingChanged();
}

void MediaController::setArtwork(const QImage &artwork)
{
    Q_EMIT willChange();
    m_artwork = artwork;
    Q_EMIT artworkChanged();
}

void MediaController::refreshPosition()
{
    Q_EMIT positionRefreshRequested();
}
