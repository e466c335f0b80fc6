#include "support/FakeSystemdManager.h"

#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDir>
#include <QFile>

namespace {

const QString kNoSuchUnit = QStringLiteral("org.freedesktop.systemd1.NoSuchUnit");

class FakeSystemdManagerObject : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.systemd1.Manager")

public:
    explicit FakeSystemdManagerObject(std::shared_ptr<FakeSystemdManager::State> state)
        : m_state(std::move(state))
    {
    }

public Q_SLOTS:
    QString GetUnitFileState(const QString &unit)
    {
        QMutexLocker lock(&m_state->mutex);
        m_state->calls << QStringLiteral("GetUnitFileState");
        const auto it = m_state->fileStates.find(unit);
        if (it == m_state->fileStates.end()) {
            sendErrorReply(QStringLiteral("org.freedesktop.DBus.Error.FileNotFound"), QStringLiteral("No such file"));
            return {};
        }
        return it->second;
    }

    void Reload()
    {
        QMutexLocker lock(&m_state->mutex);
        m_state->calls << QStringLiteral("Reload");
        const QDir dir(m_state->unitDir);
        for (const QString &unit : dir.entryList({QStringLiteral("*.service")}, QDir::Files)) {
            QFile file(dir.filePath(unit));
            if (!file.open(QIODevice::ReadOnly))
                continue;
            for (const QByteArray &line : file.readAll().split('\n')) {
                if (line.startsWith("ExecStart="))
                    m_state->execStarts[unit] = QString::fromUtf8(line.mid(10));
            }
            m_state->fileStates.try_emplace(unit, QStringLiteral("disabled"));
        }
    }

    void EnableUnitFiles(const QStringList &units, bool runtime, bool force)
    {
        QMutexLocker lock(&m_state->mutex);
        m_state->calls << QStringLiteral("EnableUnitFiles");
        for (const QString &unit : units) {
            const auto it = m_state->fileStates.find(unit);
            if (it == m_state->fileStates.end())
                return sendErrorReply(QStringLiteral("org.freedesktop.DBus.Error.FileNotFound"), unit);
            if (it->second == QLatin1String("masked"))
                return sendErrorReply(QStringLiteral("org.freedesktop.systemd1.UnitMasked"),
                    QStringLiteral("Unit file %1 is masked.").arg(unit));
            it->second = QStringLiteral("enabled");
        }
        // The real answer also lists the changes; nothing here reads them.
        setDelayedReply(true);
        connection().send(message().createReply(QVariantList {true}));
    }

    void DisableUnitFiles(const QStringList &units, bool runtime)
    {
        QMutexLocker lock(&m_state->mutex);
        m_state->calls << QStringLiteral("DisableUnitFiles");
        for (const QString &unit : units) {
            if (m_state->fileStates.count(unit) && m_state->fileStates[unit] == QLatin1String("enabled"))
                m_state->fileStates[unit] = QStringLiteral("disabled");
        }
    }

    QDBusObjectPath StartUnit(const QString &unit, const QString &mode)
    {
        QMutexLocker lock(&m_state->mutex);
        m_state->calls << QStringLiteral("StartUnit");
        if (!m_state->fileStates.count(unit)) {
            sendErrorReply(kNoSuchUnit, unit);
            return {};
        }
        m_state->running.insert(unit);
        return QDBusObjectPath(QStringLiteral("/org/freedesktop/systemd1/job/1"));
    }

    QDBusObjectPath StopUnit(const QString &unit, const QString &mode)
    {
        QMutexLocker lock(&m_state->mutex);
        m_state->calls << QStringLiteral("StopUnit");
        if (!m_state->running.remove(unit) && !m_state->fileStates.count(unit)) {
            sendErrorReply(kNoSuchUnit, QStringLiteral("Unit %1 not loaded.").arg(unit));
            return {};
        }
        return QDBusObjectPath(QStringLiteral("/org/freedesktop/systemd1/job/2"));
    }

private:
    std::shared_ptr<FakeSystemdManager::State> m_state;
};

} // namespace

FakeSystemdManager::FakeSystemdManager(PrivateBus &bus, QString unitDir)
    : m_peer(bus)
{
    m_state->unitDir = std::move(unitDir);
    m_serving = m_peer.serve(QStringLiteral("org.freedesktop.systemd1"), QStringLiteral("/org/freedesktop/systemd1"),
        std::make_unique<FakeSystemdManagerObject>(m_state));
}

QString FakeSystemdManager::fileState(const QString &unit) const
{
    QMutexLocker lock(&m_state->mutex);
    const auto it = m_state->fileStates.find(unit);
    return it == m_state->fileStates.end() ? QString() : it->second;
}

bool FakeSystemdManager::isRunning(const QString &unit) const
{
    QMutexLocker lock(&m_state->mutex);
    return m_state->running.contains(unit);
}

QString FakeSystemdManager::execStart(const QString &unit) const
{
    QMutexLocker lock(&m_state->mutex);
    const auto it = m_state->execStarts.find(unit);
    return it == m_state->execStarts.end() ? QString() : it->second;
}

void FakeSystemdManager::mask(const QString &unit)
{
    QMutexLocker lock(&m_state->mutex);
    m_state->fileStates[unit] = QStringLiteral("masked");
}

QStringList FakeSystemdManager::calls() const
{
    QMutexLocker lock(&m_state->mutex);
    return m_state->calls;
}

#include "FakeSystemdManager.moc"
