#include "support/PulseAudioServer.h"

#include "support/Wait.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <csignal>
#include <sys/prctl.h>

PulseAudioServer::PulseAudioServer(bool startNow)
{
    if (startNow)
        start();
}

bool PulseAudioServer::start()
{
    if (!m_dir.isValid() || m_server.state() != QProcess::NotRunning)
        return false;
    for (const char *folder : {"runtime", "config", "state"})
        QDir(m_dir.path()).mkpath(QString::fromLatin1(folder));
    QFile::setPermissions(m_dir.filePath(QStringLiteral("runtime")),
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), m_dir.path());
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_dir.filePath(QStringLiteral("runtime")));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("PULSE_RUNTIME_PATH"), m_dir.filePath(QStringLiteral("runtime")));
    environment.insert(QStringLiteral("PULSE_STATE_PATH"), m_dir.filePath(QStringLiteral("state")));
    environment.remove(QStringLiteral("PULSE_SERVER"));
    // Off the session bus: one server there holds org.PulseAudio1 and any second one quits.
    environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    environment.remove(QStringLiteral("DISPLAY"));
    m_server.setProcessEnvironment(environment);
    m_server.setProcessChannelMode(QProcess::MergedChannels);
    m_server.setStandardOutputFile(m_dir.filePath(QStringLiteral("server.log")));
    // A test that aborts never runs our destructor: the server then ends with it.
    m_server.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });

    // The socket lives in our private 0700 folder, so anonymous clients are only us.
    const QString socket = m_dir.filePath(QStringLiteral("runtime/native"));
    m_server.start(QStringLiteral("pulseaudio"),
        {QStringLiteral("-n"), QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"),
            QStringLiteral("--use-pid-file=no"), QStringLiteral("--realtime=no"), QStringLiteral("--high-priority=no"),
            QStringLiteral("--log-target=stderr"), QStringLiteral("-L"),
            QStringLiteral("module-null-sink sink_name=%1").arg(QString::fromLatin1(kSinkName)), QStringLiteral("-L"),
            QStringLiteral("module-native-protocol-unix auth-anonymous=1 socket=%1").arg(socket)});
    if (!m_server.waitForStarted(5000))
        return false;
    m_running = waitUntil(
        [this] { return m_server.state() == QProcess::Running && pactl({QStringLiteral("info")}) == 0; }, 10000);
    return m_running;
}

PulseAudioServer::~PulseAudioServer()
{
    if (m_server.state() == QProcess::NotRunning)
        return;
    m_server.terminate();
    if (!m_server.waitForFinished(5000)) {
        m_server.kill();
        m_server.waitForFinished(2000);
    }
}

QString PulseAudioServer::address() const
{
    return QStringLiteral("unix:") + m_dir.filePath(QStringLiteral("runtime/native"));
}

QProcessEnvironment PulseAudioServer::environment(QProcessEnvironment base) const
{
    base.insert(QStringLiteral("PULSE_SERVER"), address());
    return base;
}

QString PulseAudioServer::log() const
{
    QFile file(m_dir.filePath(QStringLiteral("server.log")));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

int PulseAudioServer::pactl(const QStringList &arguments, QByteArray *output) const
{
    QProcess process;
    process.setProcessEnvironment(environment());
    process.start(QStringLiteral("pactl"), arguments);
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished();
        return -1;
    }
    if (output)
        *output = process.readAllStandardOutput();
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

int PulseAudioServer::addNullSink(const QString &name) const
{
    QByteArray output;
    if (pactl({QStringLiteral("load-module"), QStringLiteral("module-null-sink"), QStringLiteral("sink_name=") + name},
            &output)
        != 0)
        return -1;
    bool ok = false;
    const int index = output.trimmed().toInt(&ok);
    return ok ? index : -1;
}

std::optional<double> PulseAudioServer::level(const QString &sink) const
{
    // "Volume: front-left: 32768 /  50% / ..."; the loudest channel, as the sound server reports it.
    QByteArray output;
    if (pactl({QStringLiteral("get-sink-volume"), sink}, &output) != 0)
        return std::nullopt;
    static const QRegularExpression channel(QStringLiteral(":\\s*(\\d+)\\s*/"));
    std::optional<double> loudest;
    auto matches = channel.globalMatch(QString::fromUtf8(output.split('\n').value(0)));
    while (matches.hasNext()) {
        const double value = matches.next().captured(1).toDouble() / 65536.0;
        loudest = std::max(loudest.value_or(0.0), value);
    }
    return loudest;
}

std::optional<bool> PulseAudioServer::muted(const QString &sink) const
{
    QByteArray output;
    if (pactl({QStringLiteral("get-sink-mute"), sink}, &output) != 0)
        return std::nullopt;
    if (output.contains("yes"))
        return true;
    if (output.contains("no"))
        return false;
    return std::nullopt;
}
