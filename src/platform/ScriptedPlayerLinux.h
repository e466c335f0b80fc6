// The scripted players on Linux: Spotify over its MPRIS name; Music does not exist here.
// Declared here so tests can hand it a bus of their own.
#pragma once

#include "platform/ScriptedPlayer.h"

#include <QDBusConnection>
#include <QObject>

class MprisPlayerDirectory;
class QDBusMessage;
class QDBusServiceWatcher;

class MprisScriptedPlayer final : public QObject, public ScriptedPlayer
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MprisScriptedPlayer)

public:
    static constexpr auto kSpotifyService = "org.mpris.MediaPlayer2.spotify";

    explicit MprisScriptedPlayer(QDBusConnection bus);
    ~MprisScriptedPlayer() override;

    // Music has no Linux version.
    bool isAvailable(MediaSource player) const override { return player == MediaSource::Spotify; }
    bool isRunning(MediaSource player) const override;
    void run(const PlayerRequest &request, Answer answer) override;
    void setPushHandler(std::function<void(const PlayerPush &)> handler) override;
    void findApplication(qint64 pid, std::function<void(std::optional<RunningApplication>)> answer) override;
    QString desktopEntry(MediaSource player) const override;

    // The query answer for a player's MPRIS properties, in the query script's format.
    static QString queryAnswer(const QVariantMap &playerProperties);

private Q_SLOTS:
    void onPropertiesChanged(const QDBusMessage &message);
    void onSpotifyCame();
    void onSpotifyGone();

private:
    void readPlayer(std::function<void(std::optional<QVariantMap>)> done);
    void runCommand(const PlayerRequest &request, Answer answer);

    QDBusConnection m_bus;
    QDBusServiceWatcher *m_watcher = nullptr;
    bool m_spotifyRunning = false;
    QString m_spotifyDesktopEntry;
    std::function<void(const PlayerPush &)> m_pushHandler;
    MprisPlayerDirectory *m_directory = nullptr;
};
