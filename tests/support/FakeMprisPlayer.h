// Starts and drives the fake MPRIS player program (support/programs/fake-mpris-player)
// on a given session bus: sets its status, metadata and position, reads back the
// method calls it received.
#pragma once

#include "support/Wait.h"

#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>

class FakeMprisPlayer
{
    Q_DISABLE_COPY_MOVE(FakeMprisPlayer)

public:
    // `busName` is the whole org.mpris.MediaPlayer2.* name.
    FakeMprisPlayer(const QString &busAddress, const QString &busName);
    ~FakeMprisPlayer();

    // The MPRIS DesktopEntry the player reports; set before start(). None by default.
    void setDesktopEntry(const QString &desktopEntry);
    // True once the player owns its name on the bus.
    [[nodiscard]] bool start();
    qint64 pid() const { return m_process.processId(); }

    // Each returns once the player applied the change (and signalled it, unless quiet).
    [[nodiscard]] bool setStatus(const QString &status); // "Playing", "Paused", "Stopped"
    // MPRIS keys; see the program for how JSON values become D-Bus types.
    [[nodiscard]] bool setMetadata(const QJsonObject &metadata);
    [[nodiscard]] bool setPosition(qint64 usec);
    [[nodiscard]] bool emitSeeked(qint64 usec);
    [[nodiscard]] bool apply(const QJsonObject &change);
    // A change to a track with a title and artist as long as real ones, 52 s into its 4:27,
    // with `status` ("Playing", "Paused").
    static QJsonObject longTrack(const QString &status);
    // All changes in one write, as fast as the player can signal them.
    [[nodiscard]] bool applyAll(const QList<QJsonObject> &changes);

    // Calls received so far, as "Next" or "SetPosition /track/1 93500000".
    QStringList calls() const { return m_calls; }
    [[nodiscard]] bool waitForCalls(int count, int timeoutMs = kFaultWaitMs);

    // Ends the player (its name leaves the bus).
    void stop();

private:
    QProcess m_process;
    QByteArray m_output;
    QStringList m_calls;
    int m_acknowledged = 0;
    bool m_ready = false;

    void readOutput();
};
