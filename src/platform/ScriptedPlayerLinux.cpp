// Spotify answers over MPRIS 2 the same questions its scripts answer elsewhere. Signals are
// taken only from the current owner of Spotify's name: QtDBus matches a well-known name
// against its owner and follows owner changes.
#include "platform/ScriptedPlayerLinux.h"

#include "core/DecimalText.h"
#include "core/Log.h"
#include "core/TextBounds.h"
#include "platform/DBusValue.h"
#include "platform/MprisPlayerDirectory.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <limits>

namespace {

constexpr auto kPath = "/org/mpris/MediaPlayer2";
constexpr auto kRootInterface = "org.mpris.MediaPlayer2";
constexpr auto kPlayerInterface = "org.mpris.MediaPlayer2.Player";
constexpr auto kPropertiesInterface = "org.freedesktop.DBus.Properties";
constexpr auto kSpotifyPush = "com.spotify.client.PlaybackStateChanged";
// The longest any one request waits. After that the pending call finishes with an error, so a hung
// player still leads to an answer, though an empty one. SetPosition makes two calls and may wait
// twice as long.
constexpr int kCallTimeoutMs = 5000;
const QChar kSeparator(0x1F);

QString text(const char *latin1)
{
    return QString::fromLatin1(latin1);
}

// A title, the artists or an album, kept as a name is shown (a list of thousands of artists
// is joined only as far as that).
QString joinedText(const QVariant &value)
{
    if (value.userType() == QMetaType::QVariantList || value.userType() == QMetaType::QStringList) {
        // A cheap upper limit in UTF-16 units for stopping the loop early. The size is tested
        // before a part is added, so joined can pass it by one separator and one cut part; the
        // final cut then bounds the whole.
        const qsizetype enough = TextBounds::maxClusters(TextBounds::Kind::Name) * TextBounds::kMaxUnitsPerCluster;
        QString joined;
        for (const QVariant &part : value.toList()) {
            if (joined.size() > enough)
                break;
            if (!joined.isEmpty())
                joined += QStringLiteral(", ");
            joined += TextBounds::cut(part.toString(), TextBounds::Kind::Name);
        }
        return TextBounds::cut(joined, TextBounds::Kind::Name);
    }
    return TextBounds::cut(value.toString(), TextBounds::Kind::Name);
}

QVariantMap metadataOf(const QVariantMap &properties)
{
    return properties.value(QStringLiteral("Metadata")).toMap();
}

QString trackIdOf(const QVariantMap &metadata)
{
    // The track id is accepted both as a D-Bus object path and as a plain string. A missing id
    // comes out as an empty string, which runCommand takes to mean that there is no track to seek
    // in.
    const QVariant id = metadata.value(QStringLiteral("mpris:trackid"));
    if (id.userType() == qMetaTypeId<QDBusObjectPath>())
        return id.value<QDBusObjectPath>().path();
    return id.toString();
}

QDBusMessage methodCall(const QString &service, const char *interface, const char *method)
{
    return QDBusMessage::createMethodCall(service, text(kPath), text(interface), text(method));
}

void reportFailure(const QDBusMessage &reply)
{
    const QString message = reply.errorMessage().trimmed();
    if (!message.isEmpty())
        Log::failure(QStringLiteral("script error: %1").arg(message));
}

} // namespace

std::unique_ptr<ScriptedPlayer> ScriptedPlayer::createSystem()
{
    return std::make_unique<MprisScriptedPlayer>(QDBusConnection::sessionBus());
}

MprisScriptedPlayer::MprisScriptedPlayer(QDBusConnection bus)
    : m_bus(std::move(bus))
    , m_directory(new MprisPlayerDirectory(m_bus, this))
{
    const QString spotify = text(kSpotifyService);
    // PropertiesChanged comes from the standard properties interface, not the player one, so this
    // also hears changes of the root interface. onPropertiesChanged sorts them by their first
    // argument.
    m_bus.connect(spotify, text(kPath), text(kPropertiesInterface), QStringLiteral("PropertiesChanged"), this,
        SLOT(onPropertiesChanged(QDBusMessage)));
    // Whether Spotify runs is asked often (views ask on every paint): follow its name instead
    // of asking the bus each time.
    m_watcher = new QDBusServiceWatcher(spotify, m_bus, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(m_watcher, &QDBusServiceWatcher::serviceRegistered, this, &MprisScriptedPlayer::onSpotifyCame);
    connect(m_watcher, &QDBusServiceWatcher::serviceUnregistered, this, &MprisScriptedPlayer::onSpotifyGone);
    // The watcher reports only changes, so a Spotify that was running before this object existed
    // has to be looked up once. The lookup waits for the bus, and it comes after the signals are
    // connected so that an arrival in between is not lost.
    if (m_bus.isConnected() && m_bus.interface()->isServiceRegistered(spotify).value())
        onSpotifyCame();
}

MprisScriptedPlayer::~MprisScriptedPlayer() = default;

bool MprisScriptedPlayer::isRunning(MediaSource player) const
{
    // Answers from the flag that onSpotifyCame and onSpotifyGone keep, without touching the bus.
    // There is one flag for both players, so isAvailable must come first to keep Music from
    // reporting Spotify's state.
    return isAvailable(player) && m_spotifyRunning;
}

// Fetches all player properties with one GetAll and hands them on as a plain map. It is the shared
// first step of queries, artwork, seeking and announcements. done gets nothing on an error, a
// timeout or a reply without arguments; unlike runCommand, this path logs no failure.
void MprisScriptedPlayer::readPlayer(std::function<void(std::optional<QVariantMap>)> done)
{
    QDBusMessage call = methodCall(text(kSpotifyService), kPropertiesInterface, "GetAll");
    call.setArguments({text(kPlayerInterface)});
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call, kCallTimeoutMs), this);
    // Passing this as the context drops the callback if the player object is destroyed while the
    // call is pending, so done is then not called at all.
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [done = std::move(done)](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        const QDBusMessage reply = w->reply();
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
            done(std::nullopt);
            return;
        }
        done(DBusValue::plain(reply.arguments().constFirst()).toMap());
    });
}

QString MprisScriptedPlayer::queryAnswer(const QVariantMap &properties)
{
    // MPRIS writes "Playing" and "Paused" with a capital, while the answer uses lower case. A
    // missing status becomes an empty string and is treated below like a stopped player.
    const QString state = properties.value(QStringLiteral("PlaybackStatus")).toString().toLower();
    const QVariantMap metadata = metadataOf(properties);
    // The script answers "off" when the player is stopped or has no current track.
    if (state == QLatin1String("stopped") || state.isEmpty() || metadata.isEmpty())
        return QStringLiteral("off\n");
    // MPRIS counts in microseconds. A length of 215333400 becomes 215333 milliseconds by integer
    // division, and a position of 12500000 becomes 12.5 seconds.
    const qint64 lengthUs = metadata.value(QStringLiteral("mpris:length")).toLongLong();
    const double positionSeconds = properties.value(QStringLiteral("Position")).toLongLong() / 1e6;
    const QString loop = properties.value(QStringLiteral("LoopStatus"), QStringLiteral("None")).toString();
    // The order is the format: a reader tells the fields apart only by their place, so a missing
    // title or album must still leave an empty field. A missing LoopStatus counts as "None";
    // "Track" and "Playlist" both give "true", because the answer has no word for which kind of
    // repeat is on.
    const QStringList fields = {
        state,
        joinedText(metadata.value(QStringLiteral("xesam:title"))),
        joinedText(metadata.value(QStringLiteral("xesam:artist"))),
        joinedText(metadata.value(QStringLiteral("xesam:album"))),
        QString::number(lengthUs / 1000), // Spotify's scripts give milliseconds
        DecimalText::shortest(positionSeconds),
        properties.value(QStringLiteral("Shuffle")).toBool() ? QStringLiteral("true") : QStringLiteral("false"),
        loop == QLatin1String("None") ? QStringLiteral("false") : QStringLiteral("true"),
    };
    return fields.join(kSeparator) + QLatin1Char('\n');
}

void MprisScriptedPlayer::run(const PlayerRequest &request, Answer answer)
{
    // A player that is not running (Music never is here) answers as its scripts would.
    if (!isRunning(request.player)) {
        const QString idle
            = request.kind == PlayerRequest::Kind::Query ? QStringLiteral("off\n") : QStringLiteral("\n");
        // Queued rather than called directly, to keep the promise that run returns before the
        // answer comes. A caller may therefore finish setting up its own state after calling run.
        QMetaObject::invokeMethod(
            this, [answer, idle] { answer(idle); }, Qt::QueuedConnection);
        return;
    }
    switch (request.kind) {
    case PlayerRequest::Kind::Query:
        readPlayer([answer](std::optional<QVariantMap> properties) {
            // A failed read gives no answer instead of "off", so the caller can tell a player that
            // did not reply from one that is stopped.
            answer(properties ? std::optional<QString>(queryAnswer(*properties)) : std::nullopt);
        });
        return;
    case PlayerRequest::Kind::Artwork:
        readPlayer([answer](std::optional<QVariantMap> properties) {
            if (!properties) {
                answer(std::nullopt);
                return;
            }
            // A track without artwork gives a lone newline, the same answer as a player that is
            // not running. Only a failed read gives nothing.
            answer(metadataOf(*properties).value(QStringLiteral("mpris:artUrl")).toString() + QLatin1Char('\n'));
        });
        return;
    case PlayerRequest::Kind::Command:
        runCommand(request, std::move(answer));
        return;
    }
}

void MprisScriptedPlayer::runCommand(const PlayerRequest &request, Answer answer)
{
    const QString service = text(kSpotifyService);
    // Captures by value, because SetPosition copies send into a callback that runs after
    // runCommand has returned. Success is answered with an empty string and an error with nothing,
    // after the error's text is logged.
    auto send = [this, answer](const QDBusMessage &call) {
        auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call, kCallTimeoutMs), this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this, [answer](QDBusPendingCallWatcher *w) {
            w->deleteLater();
            const QDBusMessage reply = w->reply();
            if (reply.type() == QDBusMessage::ErrorMessage) {
                reportFailure(reply);
                answer(std::nullopt);
                return;
            }
            answer(QString());
        });
    };
    // Captures by reference, unlike send, so it may be used only while runCommand is still on the
    // stack and must not be stored in a callback. Set expects its value wrapped as a D-Bus
    // variant, hence QDBusVariant around the bool or string.
    auto setProperty = [&](const char *name, const QVariant &value) {
        QDBusMessage call = methodCall(service, kPropertiesInterface, "Set");
        call.setArguments({text(kPlayerInterface), text(name), QVariant::fromValue(QDBusVariant(value))});
        send(call);
    };
    switch (request.command) {
    case PlayerRequest::Command::PlayPause:
        send(methodCall(service, kPlayerInterface, "PlayPause"));
        return;
    case PlayerRequest::Command::NextTrack:
        send(methodCall(service, kPlayerInterface, "Next"));
        return;
    case PlayerRequest::Command::PreviousTrack:
        send(methodCall(service, kPlayerInterface, "Previous"));
        return;
    case PlayerRequest::Command::SetShuffle:
        setProperty("Shuffle", request.flag);
        return;
    case PlayerRequest::Command::SetRepeat:
        // MPRIS has three loop states and the request only a flag, so switching repeat on selects
        // the whole list, not the single track.
        setProperty("LoopStatus", request.flag ? QStringLiteral("Playlist") : QStringLiteral("None"));
        return;
    case PlayerRequest::Command::SetPosition: {
        // MPRIS moves the position only for the track it names.
        const qint64 positionUs = qint64(request.seconds * 1e6);
        // Seeking takes two round trips: read the current track's id, then send SetPosition with
        // it. For 12.5 seconds the second argument is 12500000. If the track changes between the
        // two calls, the id no longer matches and MPRIS has the player ignore the request. Without
        // an id nothing is sent and the answer is nothing.
        readPlayer([send, service, positionUs, answer](std::optional<QVariantMap> properties) {
            const QString trackId = properties ? trackIdOf(metadataOf(*properties)) : QString();
            if (trackId.isEmpty()) {
                answer(std::nullopt);
                return;
            }
            QDBusMessage call = methodCall(service, kPlayerInterface, "SetPosition");
            call.setArguments({QVariant::fromValue(QDBusObjectPath(trackId)), positionUs});
            send(call);
        });
        return;
    }
    case PlayerRequest::Command::None:
        break;
    }
    // Reached only for Command::None, which sends nothing but still owes its caller an answer,
    // given late like the others.
    QMetaObject::invokeMethod(
        this, [answer] { answer(QString()); }, Qt::QueuedConnection);
}

void MprisScriptedPlayer::setPushHandler(std::function<void(const PlayerPush &)> handler)
{
    m_pushHandler = std::move(handler);
}

void MprisScriptedPlayer::onPropertiesChanged(const QDBusMessage &message)
{
    // The first argument names the interface whose properties changed. Changes of other
    // interfaces, or changes while no one listens, cost no further call.
    if (message.arguments().value(0).toString() != text(kPlayerInterface) || !m_pushHandler)
        return;
    // A change names only what changed; the announcement carries the whole state.
    readPlayer([this](std::optional<QVariantMap> properties) {
        // The handler is tested a second time because setPushHandler may have cleared it while the
        // read was under way.
        if (!properties || !m_pushHandler)
            return;
        const QVariantMap metadata = metadataOf(*properties);
        QVariantMap info;
        // The state keeps the capital MPRIS gives it, unlike the lower-case word in queryAnswer.
        // The track's keys are added only when the player supplies them, so the receiver can tell
        // an absent field from an empty one.
        info.insert(QStringLiteral("Player State"), properties->value(QStringLiteral("PlaybackStatus")).toString());
        if (metadata.contains(QStringLiteral("xesam:title")))
            info.insert(QStringLiteral("Name"), joinedText(metadata.value(QStringLiteral("xesam:title"))));
        if (metadata.contains(QStringLiteral("xesam:artist")))
            info.insert(QStringLiteral("Artist"), joinedText(metadata.value(QStringLiteral("xesam:artist"))));
        if (metadata.contains(QStringLiteral("xesam:album")))
            info.insert(QStringLiteral("Album"), joinedText(metadata.value(QStringLiteral("xesam:album"))));
        // Divides as a floating-point number, so 215333400 microseconds become 215333.4
        // milliseconds here, where queryAnswer would cut them to 215333.
        if (metadata.contains(QStringLiteral("mpris:length")))
            info.insert(
                QStringLiteral("Duration"), metadata.value(QStringLiteral("mpris:length")).toLongLong() / 1000.0);
        const QString artUrl = metadata.value(QStringLiteral("mpris:artUrl")).toString();
        if (!artUrl.isEmpty())
            info.insert(QStringLiteral("Artwork URL"), artUrl);
        m_pushHandler(PlayerPush {text(kSpotifyPush), info});
    });
}

void MprisScriptedPlayer::onSpotifyCame()
{
    // The flag is set before the desktop entry is known. Until the reply arrives desktopEntry
    // answers with an empty string, though isRunning is already true.
    m_spotifyRunning = true;
    // Which package Spotify came from decides its desktop entry; it says so itself.
    QDBusMessage call = methodCall(text(kSpotifyService), kPropertiesInterface, "Get");
    call.setArguments({text(kRootInterface), QStringLiteral("DesktopEntry")});
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call, kCallTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        const QDBusMessage reply = w->reply();
        // The reply can arrive after Spotify has quit. Testing the flag keeps a late one from
        // filling in the entry that onSpotifyGone has just cleared. An error leaves the entry as
        // it is.
        if (m_spotifyRunning && reply.type() == QDBusMessage::ReplyMessage)
            m_spotifyDesktopEntry = DBusValue::plain(reply.arguments().value(0)).toString();
    });
}

QString MprisScriptedPlayer::desktopEntry(MediaSource player) const
{
    return player == MediaSource::Spotify && m_spotifyRunning ? m_spotifyDesktopEntry : QString();
}

void MprisScriptedPlayer::onSpotifyGone()
{
    // The state is cleared before the handler runs, so a handler that asks isRunning or
    // desktopEntry already sees Spotify as gone. The announcement is built here without a read,
    // since there is no player left to ask.
    m_spotifyRunning = false;
    m_spotifyDesktopEntry.clear();
    // Spotify announces a stop when it quits.
    if (m_pushHandler)
        m_pushHandler(PlayerPush {text(kSpotifyPush), {{QStringLiteral("Player State"), QStringLiteral("Stopped")}}});
}

void MprisScriptedPlayer::findApplication(qint64 pid, std::function<void(std::optional<RunningApplication>)> answer)
{
    m_directory->find(pid, std::move(answer));
}
