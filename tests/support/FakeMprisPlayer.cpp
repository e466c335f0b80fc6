/*
 * Runs the player as a child process and talks to it in lines: each change goes to its standard
 * input as compact JSON, and its standard output brings back readiness, acknowledgements and
 * received calls. readOutput() turns those lines into a flag, a counter and a list, which the
 * waiting methods watch. The environment is fixed before start(), and changes make sense only
 * after it succeeded.
 */
#include "support/FakeMprisPlayer.h"

#include "support/Wait.h"

#include <QJsonDocument>
#include <QProcessEnvironment>

FakeMprisPlayer::FakeMprisPlayer(const QString &busAddress, const QString &busName)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), busAddress);
    m_process.setProcessEnvironment(environment);
    m_process.setProgram(QStringLiteral(QB_BUILD_DIR "/tests/fake-mpris-player"));
    m_process.setArguments({busName});
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QObject::connect(&m_process, &QProcess::readyReadStandardOutput, [this] { readOutput(); });
}

FakeMprisPlayer::~FakeMprisPlayer()
{
    stop();
}

void FakeMprisPlayer::setDesktopEntry(const QString &desktopEntry)
{
    QProcessEnvironment environment = m_process.processEnvironment();
    environment.insert(QStringLiteral("FAKE_MPRIS_DESKTOP_ENTRY"), desktopEntry);
    m_process.setProcessEnvironment(environment);
}

bool FakeMprisPlayer::start()
{
    m_process.start();
    // The wait also ends when the process stops running, so a player that exits early fails the
    // start without using up the timeout. m_ready is tested again to tell the two endings apart.
    return m_process.waitForStarted() && waitUntil([this] { return m_ready || m_process.state() != QProcess::Running; })
        && m_ready;
}

void FakeMprisPlayer::stop()
{
    endByClosingInput(m_process);
}

bool FakeMprisPlayer::apply(const QJsonObject &change)
{
    return applyAll({change});
}

bool FakeMprisPlayer::applyAll(const QList<QJsonObject> &changes)
{
    // The player's "ok" lines are counted over its whole life, so the target is relative: with 3
    // acknowledged and 2 changes to send, the wait is for 5. It is taken before writing so that no
    // new acknowledgement is counted into the base.
    const int expected = m_acknowledged + int(changes.size());
    QByteArray lines;
    for (const QJsonObject &change : changes)
        lines += QJsonDocument(change).toJson(QJsonDocument::Compact) + '\n';
    m_process.write(lines);
    return waitUntil([&] { return m_acknowledged >= expected || m_process.state() != QProcess::Running; })
        && m_acknowledged >= expected;
}

bool FakeMprisPlayer::setStatus(const QString &status)
{
    return apply({{QStringLiteral("status"), status}});
}

bool FakeMprisPlayer::setMetadata(const QJsonObject &metadata)
{
    return apply({{QStringLiteral("metadata"), metadata}});
}

bool FakeMprisPlayer::setPosition(qint64 usec)
{
    // JSON numbers are doubles here, which hold whole microseconds exactly up to 2^53.
    return apply({{QStringLiteral("position"), double(usec)}});
}

bool FakeMprisPlayer::emitSeeked(qint64 usec)
{
    return apply({{QStringLiteral("seeked"), double(usec)}});
}

bool FakeMprisPlayer::waitForCalls(int count, int timeoutMs)
{
    return waitUntil([&] { return m_calls.size() >= count; }, timeoutMs);
}

void FakeMprisPlayer::readOutput()
{
    m_output += m_process.readAllStandardOutput();
    qsizetype end;
    // A read can end in the middle of a line, so only text up to a line feed is consumed and the
    // rest waits in m_output for the next read. "call Next" is stored as "Next"; unknown lines are
    // dropped.
    while ((end = m_output.indexOf('\n')) >= 0) {
        const QByteArray line = m_output.left(end);
        m_output.remove(0, end + 1);
        if (line == "ready")
            m_ready = true;
        else if (line == "ok")
            ++m_acknowledged;
        else if (line.startsWith("call "))
            m_calls << QString::fromUtf8(line.mid(5));
    }
}

QJsonObject FakeMprisPlayer::longTrack(const QString &status)
{
    // The length of 267000000 microseconds is 267 s, or 4 × 60 + 27.
    return {{QStringLiteral("status"), status},
        {QStringLiteral("metadata"),
            QJsonObject {{QStringLiteral("mpris:trackid"), QStringLiteral("/org/quillbeam/track/1")},
                {QStringLiteral("xesam:title"), QStringLiteral("The Longest Night of the Year (Extended Mix)")},
                {QStringLiteral("xesam:artist"), QStringLiteral("Orchestre de Chambre de Lausanne")},
                {QStringLiteral("mpris:length"), 267000000.0}}},
        {QStringLiteral("position"), 52000000.0}};
}
