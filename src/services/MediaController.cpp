#include "services/MediaController.h"

#include "core/DecimalText.h"
#include "core/Log.h"
#include "core/Paths.h"
#include "core/Polling.h"
#include "core/Publish.h"
#include "platform/Platform.h"
#include "services/ArtworkAccent.h"
#include "services/ArtworkLoader.h"
#include "services/CoverDecoder.h"
#include "services/Haptics.h"
#include "services/Settings.h"
#include "services/SystemTunewire.h"

#include <QFileInfo>
#include <QPainter>
#include <QPointer>
#include <QTemporaryFile>
#include <QtMath>
#include <algorithm>

namespace {

const QString kSystemSource = QStringLiteral("system");
const QString kAutoSource = QStringLiteral("auto");

ScriptedPlayer &players()
{
    return Platform::shared().get<ScriptedPlayer>();
}

} // namespace

// One poll's progress through its candidates; the queries run one after the other.
struct MediaController::Poll
{
    QList<MediaSource> candidates;
    qsizetype next = 0;
    QList<ScriptedPlayers::QueryResult> results;
    // A player asked gave no answer (none in time, an error): that says nothing of its item.
    bool unread = false;
};

MediaController::MediaController()
    : m_artworkLoader(new ArtworkLoader(this))
    , m_covers(new CoverDecoder(this))
{
    QPointer<MediaController> self(this);
    players().setPushHandler([self](const PlayerPush &push) {
        if (self)
            self->handlePush(push);
    });
    Polling::every(m_pollTimer, Scheduler::shared(), kPollIntervalMs, [this] { refresh(); });
    SystemTunewire::shared().start([self](const SystemNowPlaying &record) {
        if (self)
            self->applyBridge(record);
    });
    m_lastSource = Settings::shared().preferredMediaSource();
    connect(&Settings::shared(), &Settings::changed, this, [this](Settings::Option option) {
        if (option != Settings::Option::preferredMediaSource)
            return;
        const QString source = Settings::shared().preferredMediaSource();
        // The bridge sends a picture only when it changed, and what it sent while another
        // source was shown is gone: ask it to report everything afresh.
        if (source == kSystemSource && m_lastSource != kSystemSource)
            SystemTunewire::shared().send(QStringLiteral("refresh"));
        m_lastSource = source;
    });
    m_startupRefresh.schedule(0, [this] { refresh(); });
}

MediaController::~MediaController() = default;

// --- published state ---

void MediaController::setTrack(const std::optional<Track> &track)
{
    publish(*this, m_track, track, &MediaController::trackChanged);
}

void MediaController::setPlaying(bool playing)
{
    publish(*this, m_isPlaying, playing, &MediaController::isPlayingChanged);
    syncTick();
}

void MediaController::setNeedsProgress(bool needed)
{
    m_needsProgress = needed;
    syncTick();
}

void MediaController::syncTick()
{
    // The tick only moves a playing item whose position a view shows: with nothing playing, or
    // only the closed notch's bars, it does not wake the program.
    if (!m_isPlaying || !m_needsProgress || m_standsStill)
        m_tickTimer.cancel();
    else if (!m_tickTimer.isPending())
        m_tickTimer.scheduleRepeating(kTickIntervalMs, [this] { tick(); });
}

void MediaController::setArtwork(const QImage &artwork)
{
    publish(*this, m_artwork, artwork, &MediaController::artworkChanged);
}

void MediaController::setElapsed(double elapsed)
{
    // Only the position moved: the bar follows elapsedChanged itself. Announcing it as a
    // change of everything would redraw the whole notch at every tick.
    if (elapsed == m_elapsed)
        return;
    m_elapsed = elapsed;
    Q_EMIT elapsedChanged();
}

void MediaController::setRawAccent(const QColor &accent)
{
    publish(*this, m_rawAccent, accent, &MediaController::rawAccentChanged);
}

void MediaController::setShuffling(bool on)
{
    publish(*this, m_shuffling, on, &MediaController::shufflingChanged);
}

void MediaController::setRepeating(bool on)
{
    publish(*this, m_repeating, on, &MediaController::repeatingChanged);
}

QColor MediaController::accent() const
{
    return Settings::shared().albumArtTint() ? m_rawAccent : QColor(Qt::white);
}

bool MediaController::isWanted() const
{
    return Settings::shared().showMusic() || Settings::shared().musicLiveActivity();
}

bool MediaController::bridgeServes() const
{
    return SystemTunewire::shared().isAvailable() && Settings::shared().preferredMediaSource() == kSystemSource;
}

// --- applying items ---

void MediaController::apply(const Track &track, bool playing)
{
    const QString identity = track.identity();
    const bool sameItem = m_lastIdentity == identity;
    if (!m_track || *m_track != track)
        setTrack(track);
    if (playing != m_isPlaying)
        setPlaying(playing);
    if (sameItem)
        return;
    m_lastIdentity = identity;
    setElapsed(0);
    if (playing && m_onTrackChange)
        m_onTrackChange();
}

void MediaController::clear()
{
    if (!m_track && !m_isPlaying)
        return;
    setTrack(std::nullopt);
    setPlaying(false);
    setArtwork(QImage());
    setShuffling(false);
    setRepeating(false);
    m_lastIdentity.reset();
    m_artworkIdentity.reset();
    m_bridgeArtworkAsked.reset();
}

void MediaController::tick()
{
    if (!m_isPlaying || !m_needsProgress || m_isScrubbing || !m_track || m_track->durationSeconds <= 0)
        return;
    setElapsed(std::min(m_track->durationSeconds, m_elapsed + kTickIntervalMs / 1000.0));
}

void MediaController::applyBridge(const SystemNowPlaying &record)
{
    m_bridgeLines.append(record);
    applyBridgeLines();
}

void MediaController::applyBridgeLines()
{
    while (!m_bridgeLines.isEmpty() && !m_findingApplication) {
        const SystemNowPlaying &next = m_bridgeLines.first();
        const qint64 pid = next.pid.value_or(0);
        // Only an item that will be shown needs its application.
        if (pid <= 0 || Settings::shared().preferredMediaSource() != kSystemSource || next.empty.value_or(false)
            || next.title.value_or(QString()).isEmpty()) {
            applyBridgeLine(m_bridgeLines.takeFirst(), std::nullopt);
            continue;
        }
        // The answer may come before findApplication returns, or later.
        struct Lookup
        {
            bool returned = false;
            std::optional<std::optional<RunningApplication>> answer;
        };
        auto lookup = std::make_shared<Lookup>();
        QPointer<MediaController> self(this);
        m_findingApplication = true;
        players().findApplication(pid, [self, lookup](std::optional<RunningApplication> application) {
            if (!lookup->returned) {
                lookup->answer = application;
                return;
            }
            if (!self)
                return;
            self->m_findingApplication = false;
            self->applyBridgeLine(self->m_bridgeLines.takeFirst(), application);
            self->applyBridgeLines();
        });
        lookup->returned = true;
        if (!lookup->answer)
            return;
        m_findingApplication = false;
        applyBridgeLine(m_bridgeLines.takeFirst(), *lookup->answer);
    }
}

void MediaController::applyBridgeLine(
    const SystemNowPlaying &record, const std::optional<RunningApplication> &application)
{
    if (Settings::shared().preferredMediaSource() != kSystemSource)
        return;
    if (record.empty.value_or(false) || record.title.value_or(QString()).isEmpty()) {
        clear();
        return;
    }
    Track track;
    track.title = oneLine(*record.title);
    track.album = oneLine(record.album.value_or(QString()));
    track.artist = oneLine(record.artist.value_or(QString()));
    track.durationSeconds = record.duration.value_or(0);
    track.source = TrackSource::system(application);
    apply(track, record.playing.value_or(false));
    if (!m_isScrubbing && record.elapsed)
        setElapsed(*record.elapsed);
    bool hasArt = false;
    if (record.artwork) {
        const auto decoded
            = QByteArray::fromBase64Encoding(record.artwork->toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        // Decoded off the main thread; until it is in, this item shows no other's cover.
        if (decoded)
            decodeBridgeArtwork(*decoded, track.identity());
    } else if (record.artworkUrl) {
        const QUrl url(*record.artworkUrl, QUrl::StrictMode);
        hasArt = url.isValid();
        loadBridgeArtwork(url, track.identity());
    }
    // A new item without art of its own shows no cover rather than the last item's; its art
    // may still come with a later line.
    if (!hasArt && m_artworkIdentity != track.identity()) {
        m_artworkIdentity.reset();
        setArtwork(QImage());
    }
}

void MediaController::decodeBridgeArtwork(const QByteArray &bytes, const QString &identity)
{
    // Past its budget, replaced by a newer cover, or no picture: the placeholder, which the
    // line already showed.
    m_covers->decode(bytes, [this, identity](const QImage &image) {
        if (!image.isNull())
            acceptArtwork(image, identity);
    });
}

void MediaController::loadBridgeArtwork(const QUrl &url, const QString &identity)
{
    // Every line of the item names the address: fetch once per item and address, also
    // when a fetch failed, instead of once per line.
    const BridgeArtwork asked {identity, url};
    if (!url.isValid() || m_artworkIdentity == identity || m_bridgeArtworkAsked == asked)
        return;
    m_bridgeArtworkAsked = asked;
    loadArtwork(url, identity, [] {});
}

void MediaController::handlePush(const PlayerPush &push)
{
    const auto read = ScriptedPlayers::readPush(push);
    if (!read)
        return;
    // A pause or stop of one player never disturbs what another source is playing.
    if (m_track && m_track->source.scripted != read->player && m_isPlaying && read->state != QLatin1String("playing"))
        return;
    if (read->name.isEmpty()) {
        if (read->state == QLatin1String("stopped"))
            clear();
        return;
    }
    apply(read->track, read->state == QLatin1String("playing"));
    const QUrl url(read->artworkUrl, QUrl::StrictMode);
    if (!read->artworkUrl.isEmpty() && url.isValid()) {
        const auto identity = m_track ? std::optional<QString>(m_track->identity()) : std::nullopt;
        loadArtwork(url, identity, [] {});
    } else {
        refreshArtwork([] {});
    }
}

// --- the poll ---

void MediaController::refresh()
{
    if (!isWanted() || bridgeServes())
        return;
    if (m_isRefreshing) {
        // Asked for while a poll runs (a command's read-back while the artwork of the last
        // poll loads): one more poll follows, or the command's effect would go unseen.
        m_refreshPending = true;
        return;
    }
    m_isRefreshing = true;
    auto poll = std::make_shared<Poll>();
    const QString setting = Settings::shared().preferredMediaSource();
    for (MediaSource source : MediaSources::kAll) {
        if (setting == kAutoSource || setting == MediaSources::settingsValue(source))
            poll->candidates << source;
    }
    pollNext(poll);
}

void MediaController::pollNext(std::shared_ptr<Poll> poll)
{
    while (poll->next < poll->candidates.size()) {
        const MediaSource candidate = poll->candidates[poll->next++];
        // Players that are not running are not asked.
        if (!players().isRunning(candidate))
            continue;
        QPointer<MediaController> self(this);
        players().run(ScriptedPlayers::queryRequest(candidate), [self, poll, candidate](std::optional<QString> answer) {
            if (!self)
                return;
            if (!answer)
                poll->unread = true;
            if (auto result = ScriptedPlayers::parseQuery(candidate, answer)) {
                // Every answering player's modes are taken, even when another player's item wins.
                if (result->shuffle && *result->shuffle != self->m_shuffling)
                    self->setShuffling(*result->shuffle);
                if (result->repeat && *result->repeat != self->m_repeating)
                    self->setRepeating(*result->repeat);
                poll->results << *result;
            }
            self->pollNext(poll);
        });
        return;
    }
    finishPoll(poll);
}

void MediaController::finishPoll(std::shared_ptr<Poll> poll)
{
    if (poll->results.isEmpty()) {
        // No player said it has an item; one that did not answer keeps the item as last read.
        if (poll->unread)
            Log::trace(QStringLiteral("media: a player did not answer; the item stays as last read"));
        else
            clear();
        refreshFinished();
        return;
    }
    const auto playing = std::find_if(poll->results.cbegin(), poll->results.cend(),
        [](const ScriptedPlayers::QueryResult &result) { return result.playing; });
    const ScriptedPlayers::QueryResult &chosen = playing != poll->results.cend() ? *playing : poll->results.first();
    apply(chosen.track, chosen.playing);
    if (!m_isScrubbing)
        setElapsed(chosen.positionSeconds);
    QPointer<MediaController> self(this);
    refreshArtwork([self] {
        if (self)
            self->refreshFinished();
    });
}

void MediaController::refreshFinished()
{
    m_isRefreshing = false;
    if (std::exchange(m_refreshPending, false))
        refresh();
}

void MediaController::refreshPosition()
{
    Q_EMIT positionRefreshRequested();
    if (bridgeServes()) {
        SystemTunewire::shared().send(QStringLiteral("refresh"));
        return;
    }
    // Its own slot: a command's read-back pending meanwhile must still run.
    m_positionRefresh.schedule(0, [this] { refresh(); });
}

void MediaController::applyPreview(const Track &track, const QImage &artwork, bool playing, double elapsed)
{
    m_pollTimer.cancel();
    m_tickTimer.cancel();
    m_startupRefresh.cancel();
    m_readBack.cancel();
    m_positionRefresh.cancel();
    setElapsed(elapsed);
    setTrack(track);
    m_standsStill = true; // a preview stands still
    setPlaying(playing);
    m_lastIdentity = track.identity();
    if (!artwork.isNull()) {
        setArtworkFor(artwork, track.identity());
    } else {
        setArtwork(QImage());
        m_artworkIdentity.reset();
    }
}

void MediaController::applyFixture()
{
    applyPreview(fixtureTrack(), fixtureArtwork(300, 300), true, 47);
}

void MediaController::applyWideFixture()
{
    applyPreview(wideFixtureTrack(), fixtureArtwork(1280, 720), true, 3);
}

namespace {

Track sampleTrack(const char *title, const char *album, const char *artist, double seconds)
{
    return Track {QString::fromUtf8(title), QString::fromUtf8(album), QString::fromUtf8(artist), seconds,
        TrackSource::player(MediaSource::Spotify)};
}

} // namespace

Track MediaController::fixtureTrack()
{
    return sampleTrack("Euphoria", "Euphoria", "Lumen Drive", 267);
}

Track MediaController::wideFixtureTrack()
{
    return sampleTrack("Every Lantern Left On (Extended Remix)", "Every Lantern On", "Quiet Lanterns", 167);
}

Track MediaController::pausedFixtureTrack()
{
    return sampleTrack("Hall of Mirrors (feat. Orla V.)", "#3", "Low Meridian", 202);
}

Track MediaController::artlessFixtureTrack()
{
    return sampleTrack("Sonata in E Minor", "Recital", "Unknown Artist", 214);
}

QImage MediaController::fixtureArtwork(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // The gradient runs at -60 degrees in a y-up space: rightwards and down the picture, its
    // ends where the perpendiculars through opposite corners cross the axis.
    constexpr qreal kAngleDegrees = -60;
    const qreal radians = qDegreesToRadians(kAngleDegrees);
    const QPointF direction(std::cos(radians), -std::sin(radians));
    const qreal half = std::abs(width / 2.0 * direction.x()) + std::abs(height / 2.0 * direction.y());
    const QPointF centre(width / 2.0, height / 2.0);
    QLinearGradient gradient(centre - direction * half, centre + direction * half);
    gradient.setColorAt(0, QColor::fromRgbF(0.88f, 0.55f, 0.22f));
    gradient.setColorAt(0.5, QColor::fromRgbF(0.55f, 0.22f, 0.36f));
    gradient.setColorAt(1, QColor::fromRgbF(0.16f, 0.14f, 0.34f));
    painter.fillRect(QRectF(0, 0, width, height), gradient);
    // The ovals are placed in the y-up space, from the bottom edge.
    const auto upward = [height](qreal x, qreal y, qreal w, qreal h) { return QRectF(x, height - y - h, w, h); };
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgbF(1, 1, 1, 0.85f));
    painter.drawEllipse(upward(90, 90, 120, 120));
    painter.setBrush(QColor::fromRgbF(0, 0, 0, 0.8f));
    painter.drawEllipse(upward(138, 138, 24, 24));
    return image;
}

// --- artwork ---

namespace {

// The bytes of a cover file of ours, when it is a regular file within the picture cap.
std::optional<QByteArray> coverFile(const QString &path)
{
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly) || file.size() > ArtworkLoader::kMaxBytes)
        return std::nullopt;
    return file.readAll();
}

} // namespace

void MediaController::refreshArtwork(std::function<void()> done)
{
    if (!m_track || m_artworkIdentity == m_track->identity()) {
        done();
        return;
    }
    const QString identity = m_track->identity();
    QPointer<MediaController> self(this);
    if (m_track->source.scripted == MediaSource::Spotify) {
        players().run(ScriptedPlayers::artworkRequest(MediaSource::Spotify, QString()),
            [self, identity, done](std::optional<QString> answer) {
                const QString address = answer.value_or(QString()).trimmed();
                const QUrl url(address, QUrl::StrictMode);
                if (!self || address.isEmpty() || !url.isValid()) {
                    done();
                    return;
                }
                self->loadArtwork(url, identity, done);
            });
        return;
    }
    // Music writes the artwork into a file of ours: a unique name in our private folder.
    const QString folder = Paths::temporaryDir();
    auto file = std::make_shared<QTemporaryFile>(folder + QStringLiteral("/quillbeam-artwork-XXXXXX"));
    if (!Paths::ensurePrivateDir(folder) || !file->open()) {
        done();
        return;
    }
    file->close();
    const QString path = file->fileName();
    players().run(ScriptedPlayers::artworkRequest(MediaSource::Music, path),
        [self, identity, done, file, path](std::optional<QString> answer) {
            // Only the file we named is read, whatever the answer says; its bytes are decoded
            // with every other cover.
            const std::optional<QByteArray> bytes
                = self && answer && answer->trimmed() == path ? coverFile(path) : std::nullopt;
            if (!bytes) {
                done();
                return;
            }
            self->m_covers->decode(*bytes, [self, identity, done](const QImage &image) {
                if (self && !image.isNull())
                    self->acceptArtwork(image, identity);
                done();
            });
        });
}

void MediaController::loadArtwork(const QUrl &url, const std::optional<QString> &identity, std::function<void()> done)
{
    QPointer<MediaController> self(this);
    m_artworkLoader->loadBytes(url, [self, identity, done](const std::optional<QByteArray> &bytes) {
        if (!self || !bytes) {
            done();
            return;
        }
        self->m_covers->decode(*bytes, [self, identity, done](const QImage &image) {
            if (self && !image.isNull())
                self->acceptArtwork(image, identity);
            done();
        });
    });
}

qsizetype MediaController::artworkLoadsInFlight() const
{
    return m_artworkLoader->pendingCount() + m_covers->pendingCount();
}

void MediaController::acceptArtwork(const QImage &image, const std::optional<QString> &identity)
{
    // A picture that arrives after the item changed belongs to the old item.
    if (!identity || !m_track || m_track->identity() != *identity)
        return;
    setArtworkFor(image, identity);
}

void MediaController::setArtworkFor(const QImage &image, const std::optional<QString> &identity)
{
    m_artworkIdentity = identity;
    setArtwork(image);
    setRawAccent(ArtworkAccent::dominantAccent(image).value_or(m_rawAccent));
}

// --- transport ---

void MediaController::playPause()
{
    command(&ScriptedPlayers::playPauseRequest, QStringLiteral("playpause"), MediaKey::PlayPause);
}

void MediaController::next()
{
    command(&ScriptedPlayers::nextTrackRequest, QStringLiteral("next"), MediaKey::Next);
}

void MediaController::previous()
{
    command(&ScriptedPlayers::previousTrackRequest, QStringLiteral("previous"), MediaKey::Previous);
}

void MediaController::toggleShuffle()
{
    setMode(!m_shuffling, std::nullopt);
}

void MediaController::toggleRepeat()
{
    setMode(std::nullopt, !m_repeating);
}

void MediaController::command(PlayerRequest (*request)(MediaSource), const QString &bridgeWord, MediaKey fallback)
{
    const bool isPlayPause = fallback == MediaKey::PlayPause;
    Haptics::alignment();
    if (bridgeServes()) {
        // The bridge's next line confirms or corrects the flip.
        if (isPlayPause)
            setPlaying(!m_isPlaying);
        SystemTunewire::shared().send(bridgeWord);
        return;
    }
    if (!m_track || !m_track->source.scripted || !players().isRunning(*m_track->source.scripted)) {
        sendMediaKey(fallback);
        return;
    }
    if (isPlayPause)
        setPlaying(!m_isPlaying);
    fire(request(*m_track->source.scripted));
}

void MediaController::setMode(std::optional<bool> shuffle, std::optional<bool> repeatOn)
{
    if (!supportsShuffleRepeat())
        return;
    const MediaSource player = *m_track->source.scripted;
    if (!shuffle && !repeatOn)
        return;
    Haptics::alignment();
    if (shuffle) {
        setShuffling(*shuffle);
        fire(ScriptedPlayers::shuffleRequest(player, *shuffle));
    } else if (repeatOn) {
        setRepeating(*repeatOn);
        fire(ScriptedPlayers::repeatRequest(player, *repeatOn));
    }
}

bool MediaController::supportsShuffleRepeat() const
{
    if (bridgeServes() || !m_track || !m_track->source.scripted)
        return false;
    return players().isRunning(*m_track->source.scripted);
}

void MediaController::seek(double fraction)
{
    if (!m_track || m_track->durationSeconds <= 0)
        return;
    const double target = std::clamp(fraction, 0.0, 1.0) * m_track->durationSeconds;
    const auto scripted = m_track->source.scripted;
    const bool toBridge = bridgeServes() || !scripted;
    // A player that is not running cannot take the seek, and the bridge would move whatever
    // other application plays now.
    if (!toBridge && !players().isRunning(*scripted))
        return;
    setElapsed(target);
    if (toBridge) {
        SystemTunewire::shared().send(QStringLiteral("seek ") + DecimalText::shortest(target));
        return;
    }
    players().run(ScriptedPlayers::seekRequest(*scripted, target), [](std::optional<QString>) {});
}

void MediaController::fire(const PlayerRequest &request)
{
    players().run(request, [](std::optional<QString>) {});
    QPointer<MediaController> self(this);
    m_readBack.schedule(kReadBackDelayMs, [self] {
        if (self)
            self->refresh();
    });
}

void MediaController::sendMediaKey(MediaKey key)
{
    const auto sent = Platform::shared().get<SyntheticKeys>().sendMediaKey(key);
    if (!sent)
        Log::failure(sent.error());
}
