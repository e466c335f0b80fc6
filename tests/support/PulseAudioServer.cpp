#include "support/PulseAudioServer.h"

#include "support/Wait.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>
#include <csignal>
#include <sys/prctl.h>

PulseAudioServer::PulseAudioServer(bool startNow)
{
    const bool pulseAudio = !QStandardPaths::findExecutable(QStringLiteral("pulseaudio")).isEmpty();
    const bool pipeWire = !QStandardPaths::findExecutable(QStringLiteral("pipewire")).isEmpty()
        && !QStandardPaths::findExecutable(QStringLiteral("pipewire-pulse")).isEmpty()
        && !QStandardPaths::findExecutable(QStringLiteral("wireplumber")).isEmpty();
    m_pipeWire = pipeWire && (!pulseAudio || qgetenv("QB_TEST_SOUND_SERVER") == "pipewire");
    // Known before the server starts: tests point clients at a server that appears later.
    // pipewire-pulse puts its socket in <runtime>/pulse; the daemon is told where to.
    m_socket = m_dir.filePath(m_pipeWire ? QStringLiteral("runtime/pulse/native") : QStringLiteral("runtime/native"));
    if (startNow)
        start();
}

namespace {

// The session manager's device monitors, all off (after its own 50- files switch them on,
// before 90-enable-all starts them): the private server must never open the
// machine's sound cards, cameras or Bluetooth devices, which the desktop's server may hold.
// Each folder's scripts run apart, so each names only its own monitors.
constexpr auto kNoDeviceMonitors = R"(alsa_monitor.enabled = false
v4l2_monitor.enabled = false
libcamera_monitor.enabled = false
)";
constexpr auto kNoBluetoothMonitor = "bluez_monitor.enabled = false\n";

// In the private folder, readable by the test's user only; a test that aborts never runs
// our destructor, and the servers then end with it.
void prepare(QProcess &process, const QProcessEnvironment &environment, const QString &logFile)
{
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setStandardOutputFile(logFile);
    process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
}

void end(QProcess &process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(2000);
    }
}

} // namespace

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
    environment.insert(QStringLiteral("XDG_STATE_HOME"), m_dir.filePath(QStringLiteral("state")));
    environment.insert(QStringLiteral("PULSE_RUNTIME_PATH"), m_dir.filePath(QStringLiteral("runtime")));
    environment.insert(QStringLiteral("PULSE_STATE_PATH"), m_dir.filePath(QStringLiteral("state")));
    environment.remove(QStringLiteral("PULSE_SERVER"));
    environment.remove(QStringLiteral("DISPLAY"));

    m_running = m_pipeWire ? startPipeWire(environment) : startPulseAudio(environment);
    return m_running;
}

bool PulseAudioServer::startPulseAudio(const QProcessEnvironment &base)
{
    QProcessEnvironment environment = base;
    // Off the session bus: one server there holds org.PulseAudio1 and any second one quits.
    environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    prepare(m_server, environment, m_dir.filePath(QStringLiteral("server.log")));
    // The socket lives in our private 0700 folder, so anonymous clients are only us.
    m_server.start(QStringLiteral("pulseaudio"),
        {QStringLiteral("-n"), QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"),
            QStringLiteral("--use-pid-file=no"), QStringLiteral("--realtime=no"), QStringLiteral("--high-priority=no"),
            QStringLiteral("--log-target=stderr"), QStringLiteral("-L"),
            QStringLiteral("module-null-sink sink_name=%1").arg(QString::fromLatin1(kSinkName)), QStringLiteral("-L"),
            QStringLiteral("module-native-protocol-unix auth-anonymous=1 socket=%1").arg(m_socket)});
    if (!m_server.waitForStarted(kFaultWaitMs))
        return false;
    return waitUntil([this] { return m_server.state() == QProcess::Running && pactl({QStringLiteral("info")}) == 0; });
}

bool PulseAudioServer::startPipeWire(QProcessEnvironment environment)
{
    // The session manager needs a bus; the desktop's must not see a second sound server.
    m_bus = std::make_unique<PrivateBus>();
    if (!m_bus->isRunning())
        return false;
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_bus->address());
    environment.insert(QStringLiteral("PIPEWIRE_RUNTIME_DIR"), m_dir.filePath(QStringLiteral("runtime")));
    environment.remove(QStringLiteral("PIPEWIRE_REMOTE"));
    // pipewire-pulse would put its socket there instead of <runtime>/pulse.
    environment.remove(QStringLiteral("PULSE_RUNTIME_PATH"));
    const std::pair<const char *, const char *> fragments[] = {
        {"config/wireplumber/main.lua.d", kNoDeviceMonitors},
        {"config/wireplumber/bluetooth.lua.d", kNoBluetoothMonitor},
    };
    for (const auto &[folder, text] : fragments) {
        QDir().mkpath(m_dir.filePath(QLatin1String(folder)));
        QFile file(m_dir.filePath(QLatin1String(folder) + QStringLiteral("/51-quillbeam-test.lua")));
        if (!file.open(QIODevice::WriteOnly) || file.write(text) < 0)
            return false;
    }
    prepare(m_server, environment, m_dir.filePath(QStringLiteral("server.log")));
    m_server.start(QStringLiteral("pipewire"), {});
    if (!m_server.waitForStarted(kFaultWaitMs)
        || !waitUntil([this] { return QFile::exists(m_dir.filePath(QStringLiteral("runtime/pipewire-0"))); }))
        return false;
    prepare(m_sessionManager, environment, m_dir.filePath(QStringLiteral("session-manager.log")));
    m_sessionManager.start(QStringLiteral("wireplumber"), {});
    prepare(m_pulseServer, environment, m_dir.filePath(QStringLiteral("pulse-server.log")));
    m_pulseServer.start(QStringLiteral("pipewire-pulse"), {});
    if (!m_sessionManager.waitForStarted(kFaultWaitMs) || !m_pulseServer.waitForStarted(kFaultWaitMs))
        return false;
    if (!waitUntil([this] { return pactl({QStringLiteral("info")}) == 0; })
        || addNullSink(QString::fromLatin1(kSinkName)) < 0)
        return false;
    // As the pulseaudio daemon makes its only sink the default one.
    return waitUntil(
        [this] {
            QByteArray info;
            (void)pactl({QStringLiteral("set-default-sink"), QString::fromLatin1(kSinkName)});
            return pactl({QStringLiteral("info")}, &info) == 0
                && info.contains(QByteArray("Default Sink: ") + kSinkName);
        },
        10000);
}

PulseAudioServer::~PulseAudioServer()
{
    end(m_pulseServer);
    end(m_sessionManager);
    end(m_server);
}

QString PulseAudioServer::address() const
{
    return QStringLiteral("unix:") + m_socket;
}

QProcessEnvironment PulseAudioServer::environment(QProcessEnvironment base) const
{
    base.insert(QStringLiteral("PULSE_SERVER"), address());
    return base;
}

QString PulseAudioServer::log() const
{
    QString text;
    for (const char *name : {"server.log", "session-manager.log", "pulse-server.log"}) {
        QFile file(m_dir.filePath(QLatin1String(name)));
        if (file.open(QIODevice::ReadOnly))
            text += QString::fromUtf8(file.readAll());
    }
    return text;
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
