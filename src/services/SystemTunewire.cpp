#include "services/SystemTunewire.h"

#include "core/Log.h"
#include "core/Paths.h"
#include "core/TextBounds.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>
#include <utility>

namespace {

SystemTunewire *&sharedSlot()
{
    static SystemTunewire *instance = nullptr;
    return instance;
}

// Perl reads many variables before it runs anything (PERL5OPT, PERL5LIB, PERLLIB, PERL5DB,
// PERLIO, ...), and more with each release: the bridge starts without any of them.
const QString kPerlPrefix = QStringLiteral("PERL");
constexpr int kStartTimeoutMs = 5000;
constexpr int kExitTimeoutMs = 2000;

// Reads one field: absent or null leaves it unset; a value `convert` refuses (another JSON
// type) makes the whole line invalid.
template<class T, class Convert>
bool readField(const QJsonObject &object, const char *key, std::optional<T> &field, Convert convert)
{
    const QJsonValue value = object.value(QLatin1String(key));
    if (value.isUndefined() || value.isNull())
        return true;
    field = convert(value);
    return field.has_value();
}

std::optional<QString> asString(const QJsonValue &value)
{
    return value.isString() ? std::optional(value.toString()) : std::nullopt;
}

// A title, an artist or an album: kept as a name is shown.
std::optional<QString> asName(const QJsonValue &value)
{
    return TextBounds::cut(asString(value), TextBounds::Kind::Name);
}

std::optional<bool> asBool(const QJsonValue &value)
{
    return value.isBool() ? std::optional(value.toBool()) : std::nullopt;
}

std::optional<double> asNumber(const QJsonValue &value)
{
    return value.isDouble() ? std::optional(value.toDouble()) : std::nullopt;
}

std::optional<qint64> asInteger(const QJsonValue &value)
{
    const double number = value.toDouble();
    if (!value.isDouble() || std::trunc(number) != number || std::abs(number) > 9.0e18)
        return std::nullopt;
    return value.toInteger(qint64(number));
}

} // namespace

std::optional<SystemNowPlaying> SystemNowPlaying::decode(const QByteArray &line)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(line, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    SystemNowPlaying record;
    const bool valid = readField(object, "empty", record.empty, asBool)
        && readField(object, "title", record.title, asName) && readField(object, "artist", record.artist, asName)
        && readField(object, "album", record.album, asName) && readField(object, "duration", record.duration, asNumber)
        && readField(object, "elapsed", record.elapsed, asNumber)
        && readField(object, "playing", record.playing, asBool) && readField(object, "pid", record.pid, asInteger)
        && readField(object, "artwork", record.artwork, asString);
    if (!valid)
        return std::nullopt;
    // Not one of the protocol's keys: a value of another type is ignored, not fatal.
    record.artworkUrl = asString(object.value(QLatin1String("artworkUrl")));
    return record;
}

SystemTunewire::Locations SystemTunewire::resourceLocations()
{
    return Locations {QStringLiteral("/usr/bin/perl"), Paths::resource(QStringLiteral("tunewire.pl")),
        Paths::librariesDir() + QStringLiteral("/libtunewire.so")};
}

SystemTunewire &SystemTunewire::shared()
{
    // Never destroyed in the program: the bridge ends when the program's end closes its input.
    if (!sharedSlot())
        sharedSlot() = new SystemTunewire;
    return *sharedSlot();
}

void SystemTunewire::resetSharedForTesting()
{
    delete sharedSlot();
    sharedSlot() = nullptr;
}

void SystemTunewire::installSharedForTesting(std::unique_ptr<SystemTunewire> instance)
{
    resetSharedForTesting();
    sharedSlot() = instance.release();
}

SystemTunewire::SystemTunewire(Locations locations)
    : m_locations(std::move(locations))
    , m_reader([this](const QByteArray &line) {
        const auto record = SystemNowPlaying::decode(line);
        if (record && m_onUpdate)
            m_onUpdate(*record);
    })
    , m_scheduler(Scheduler::shared())
    , m_relaunch(m_scheduler)
{
}

SystemTunewire::~SystemTunewire()
{
    end();
}

void SystemTunewire::endShared()
{
    if (sharedSlot())
        sharedSlot()->end();
}

void SystemTunewire::end()
{
    m_stopped = true;
    m_relaunch.cancel();
    if (!m_process)
        return;
    m_process->disconnect(this);
    m_process->closeWriteChannel();
    // A bridge that ignores the end of its input is broken; it is killed after this wait.
    if (!m_process->waitForFinished(kExitTimeoutMs) && m_process->state() != QProcess::NotRunning) {
        m_process->kill();
        m_process->waitForFinished(kExitTimeoutMs);
    }
    delete m_process;
    m_process = nullptr;
    m_isAvailable = false;
}

void SystemTunewire::start(std::function<void(const SystemNowPlaying &)> onUpdate)
{
    m_onUpdate = std::move(onUpdate);
    m_stopped = false;
    if (!m_held)
        launch();
}

void SystemTunewire::release()
{
    if (!std::exchange(m_held, false) || m_stopped)
        return;
    launch();
}

void SystemTunewire::send(const QString &command)
{
    if (!m_process)
        return;
    // Write errors (the bridge just exited) are of no consequence: its next start reports afresh.
    m_process->write(command.toUtf8() + '\n');
}

qint64 SystemTunewire::processId() const
{
    return m_process ? m_process->processId() : 0;
}

void SystemTunewire::launch()
{
    if (m_process)
        return;
    if (!QFileInfo::exists(m_locations.script) || !QFileInfo::exists(m_locations.library)) {
        Log::info(QStringLiteral("media bridge not bundled; falling back to the scripted players"));
        return;
    }
    auto *process = new QProcess(this);
    process->setProgram(m_locations.perl);
    process->setArguments({m_locations.script, m_locations.library});
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const QStringList names = environment.keys();
    for (const QString &name : names) {
        if (name.startsWith(kPerlPrefix))
            environment.remove(name);
    }
    process->setProcessEnvironment(environment);
    process->setStandardErrorFile(QProcess::nullDevice());
    connect(process, &QProcess::readyReadStandardOutput, this,
        [this, process] { consume(process->readAllStandardOutput()); });
    process->start();
    if (!process->waitForStarted(kStartTimeoutMs)) {
        Log::failure(QStringLiteral("media bridge failed to start — %1").arg(process->errorString()));
        delete process;
        return;
    }
    connect(process, &QProcess::finished, this, &SystemTunewire::handleExit);
    m_process = process;
    m_isAvailable = true;
    m_startedAtMs = m_scheduler.nowMs();
}

void SystemTunewire::consume(const QByteArray &bytes)
{
    m_reader.consume(bytes);
}

void SystemTunewire::handleExit()
{
    if (m_process) {
        consume(m_process->readAllStandardOutput());
        m_process->deleteLater();
    }
    m_process = nullptr;
    m_isAvailable = false;
    if (m_stopped)
        return;
    // A bridge that keeps exiting right after it starts (no session bus, say) waits longer
    // each time, up to a minute; a run that lasted a minute starts the count again.
    if (m_scheduler.nowMs() - m_startedAtMs >= kHealthyRunMs)
        m_nextDelayMs = kRestartDelayMs;
    m_restartDelayMs = m_nextDelayMs;
    m_nextDelayMs = std::min(m_nextDelayMs * 2, kLongestRestartDelayMs);
    m_relaunch.schedule(m_restartDelayMs, [this] {
        if (!m_stopped)
            launch();
    });
}
