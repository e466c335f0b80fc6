/*
 * Answers the systemd manager's D-Bus calls from a State that the bus object and the test's
 * FakeSystemdManager share. Calls and test queries come from different threads, so both sides take
 * the State's mutex. Reload copies the folder's unit files into the State, and the other calls
 * look only there: a unit written to disk stays unknown until the next Reload. Enabling and
 * masking change file states, while starting, stopping and failing move units through the running
 * and failed sets. An instance without a state of its own is judged by its template.
 */
#include "support/FakeSystemdManager.h"

#include <QDBusArgument>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDir>
#include <QFile>

namespace {

// Start, stop and reset answer NoSuchUnit for an unknown unit; the calls about unit files answer
// FileNotFound.
const QString kNoSuchUnit = QStringLiteral("org.freedesktop.systemd1.NoSuchUnit");
const QString kFileNotFound = QStringLiteral("org.freedesktop.DBus.Error.FileNotFound");

// One row of ListUnitsByNames: a(ssssssouso).
struct UnitRow
{
    QString name, description, loadState, activeState, subState, following;
    QDBusObjectPath path;
    uint jobId = 0;
    QString jobType;
    QDBusObjectPath jobPath;
};

// The order written here is the wire format: six strings, a path, an unsigned int, a string and a
// path, matching ssssssouso. The reading operator must keep the same order.
QDBusArgument &operator<<(QDBusArgument &out, const UnitRow &row)
{
    out.beginStructure();
    out << row.name << row.description << row.loadState << row.activeState << row.subState << row.following
        << row.path << row.jobId << row.jobType << row.jobPath;
    out.endStructure();
    return out;
}

// qDBusRegisterMetaType needs both operators, even where rows are only sent.
const QDBusArgument &operator>>(const QDBusArgument &in, UnitRow &row)
{
    in.beginStructure();
    in >> row.name >> row.description >> row.loadState >> row.activeState >> row.subState >> row.following
        >> row.path >> row.jobId >> row.jobType >> row.jobPath;
    in.endStructure();
    return in;
}

} // namespace

// The macro specialises a Qt template and must stand at global scope, so the unnamed namespace
// closes before it and opens again after.
Q_DECLARE_METATYPE(UnitRow)

namespace {

// "name@instance.service" names "name@.service"; any other unit names itself.
QString templateOf(const QString &unit)
{
    // For "helper@:1.service" the @ is at 6 and the last dot at 9, so "helper@" and ".service"
    // join to "helper@.service". Searching for the last dot keeps dots inside the instance name
    // out of the suffix. A template gives itself back.
    const qsizetype at = unit.indexOf(QLatin1Char('@'));
    const qsizetype dot = unit.lastIndexOf(QLatin1Char('.'));
    if (at < 0 || dot < at)
        return unit;
    return unit.left(at + 1) + unit.mid(dot);
}

// Slot names and parameter types become the D-Bus methods and their signatures, so renaming a slot
// changes the bus interface. QDBusContext gives the slots access to the call being answered, for
// error and delayed replies.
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
        const std::optional<QString> state = fileState(unit);
        if (!state) {
            // The error is the reply; the empty string returned after it is not sent.
            sendErrorReply(kFileNotFound, QStringLiteral("No such file"));
            return {};
        }
        return *state;
    }

    void Reload()
    {
        QMutexLocker lock(&m_state->mutex);
        m_state->calls << QStringLiteral("Reload");
        const QDir dir(m_state->unitDir);
        // A unit whose file went is forgotten; a mask is not a file here.
        for (auto it = m_state->fileStates.begin(); it != m_state->fileStates.end();) {
            // An instance has no file of its own, so only names that are their own template are
            // checked against the folder. erase() hands back the next entry, which is why the loop
            // header does not advance.
            if (it->second != QLatin1String("masked") && it->first == templateOf(it->first)
                && !QFile::exists(dir.filePath(it->first)))
                it = m_state->fileStates.erase(it);
            else
                ++it;
        }
        for (const QString &unit : dir.entryList({QStringLiteral("*.service")}, QDir::Files)) {
            QFile file(dir.filePath(unit));
            if (!file.open(QIODevice::ReadOnly))
                continue;
            for (const QByteArray &line : file.readAll().split('\n')) {
                // 10 is the length of "ExecStart=", so only the command is kept. With several such
                // lines the last one wins.
                if (line.startsWith("ExecStart="))
                    m_state->execStarts[unit] = QString::fromUtf8(line.mid(10));
            }
            // try_emplace leaves a known unit alone, so a reload does not turn an enabled or
            // masked unit back to disabled.
            m_state->fileStates.try_emplace(unit, QStringLiteral("disabled"));
        }
    }

    void EnableUnitFiles(const QStringList &units, bool runtime, bool force)
    {
        QMutexLocker lock(&m_state->mutex);
        m_state->calls << QStringLiteral("EnableUnitFiles");
        for (const QString &unit : units) {
            // Logged before the lookup, so the unit that fails the call is in the log too. Units
            // ahead of it in the list stay enabled.
            m_state->unitCalls << QStringLiteral("EnableUnitFiles ") + unit;
            const std::optional<QString> state = fileState(unit);
            if (!state)
                return sendErrorReply(kFileNotFound, unit);
            if (*state == QLatin1String("masked"))
                return sendErrorReply(QStringLiteral("org.freedesktop.systemd1.UnitMasked"),
                    QStringLiteral("Unit file %1 is masked.").arg(unit));
            // For an instance this creates its own entry, which from then on takes precedence over
            // the template's.
            m_state->fileStates[unit] = QStringLiteral("enabled");
        }
        // The real answer also lists the changes; nothing here reads them.
        setDelayedReply(true);
        // A void slot would be answered with an empty message. The delayed reply holds that back
        // and this one carries a single bool instead.
        connection().send(message().createReply(QVariantList {true}));
    }

    void DisableUnitFiles(const QStringList &units, bool runtime)
    {
        QMutexLocker lock(&m_state->mutex);
        m_state->calls << QStringLiteral("DisableUnitFiles");
        for (const QString &unit : units) {
            m_state->unitCalls << QStringLiteral("DisableUnitFiles ") + unit;
            if (!fileState(unit))
                return sendErrorReply(kFileNotFound, unit);
            // count() comes first because operator[] would insert an empty state for an instance
            // that has no entry. A masked unit stays masked.
            if (m_state->fileStates.count(unit) && m_state->fileStates[unit] == QLatin1String("enabled"))
                m_state->fileStates[unit] = QStringLiteral("disabled");
        }
    }

    QDBusObjectPath StartUnit(const QString &unit, const QString &mode)
    {
        QMutexLocker lock(&m_state->mutex);
        m_state->calls << QStringLiteral("StartUnit");
        m_state->unitCalls << QStringLiteral("StartUnit ") + unit;
        if (!fileState(unit)) {
            sendErrorReply(kNoSuchUnit, unit);
            return {};
        }
        m_state->running.insert(unit);
        // A start clears an old failure, so a unit is never both running and failed.
        m_state->failed.remove(unit);
        return QDBusObjectPath(QStringLiteral("/org/freedesktop/systemd1/job/1"));
    }

    QDBusObjectPath StopUnit(const QString &unit, const QString &mode)
    {
        QMutexLocker lock(&m_state->mutex);
        m_state->calls << QStringLiteral("StopUnit");
        m_state->unitCalls << QStringLiteral("StopUnit ") + unit;
        // remove() goes first, so a running unit can be stopped even after Reload forgot its file.
        // A known unit that is idle also stops without error. The failed mark is left as it is.
        if (!m_state->running.remove(unit) && !fileState(unit)) {
            sendErrorReply(kNoSuchUnit, QStringLiteral("Unit %1 not loaded.").arg(unit));
            return {};
        }
        return QDBusObjectPath(QStringLiteral("/org/freedesktop/systemd1/job/2"));
    }

    void ResetFailedUnit(const QString &unit)
    {
        QMutexLocker lock(&m_state->mutex);
        m_state->calls << QStringLiteral("ResetFailedUnit");
        // A failed unit can be reset even when its file is no longer known; the error needs both
        // lookups to miss.
        if (!m_state->failed.remove(unit) && !fileState(unit))
            sendErrorReply(kNoSuchUnit, QStringLiteral("Unit %1 not loaded.").arg(unit));
    }

    QList<UnitRow> ListUnitsByNames(const QStringList &units)
    {
        QMutexLocker lock(&m_state->mutex);
        m_state->calls << QStringLiteral("ListUnitsByNames");
        QList<UnitRow> rows;
        for (const QString &unit : units) {
            UnitRow row;
            row.name = unit;
            // An unknown unit gets a row marked not-found instead of failing the whole call.
            row.loadState = fileState(unit) ? QStringLiteral("loaded") : QStringLiteral("not-found");
            row.activeState = m_state->running.contains(unit) ? QStringLiteral("active")
                : m_state->failed.contains(unit)              ? QStringLiteral("failed")
                                                              : QStringLiteral("inactive");
            // D-Bus has no empty object path, so both path fields need a value; "/" goes with job
            // id 0, no job.
            row.path = QDBusObjectPath(QStringLiteral("/org/freedesktop/systemd1/unit/any"));
            row.jobPath = QDBusObjectPath(QStringLiteral("/"));
            rows << row;
        }
        return rows;
    }

private:
    // An instance has its own state once enabled or masked, else its template's (which must
    // be loaded); nothing for a unit never loaded.
    std::optional<QString> fileState(const QString &unit) const
    {
        // Takes no lock: the calling slot already holds the mutex, which is not recursive.
        const auto own = m_state->fileStates.find(unit);
        if (own != m_state->fileStates.end())
            return own->second;
        const auto shared = m_state->fileStates.find(templateOf(unit));
        if (shared == m_state->fileStates.end() || templateOf(unit) == unit)
            return std::nullopt;
        // Only a mask passes from template to instance. With an enabled template, an instance
        // without its own entry still reads as disabled.
        return shared->second == QLatin1String("masked") ? shared->second : QStringLiteral("disabled");
    }

    std::shared_ptr<FakeSystemdManager::State> m_state;
};

} // namespace

FakeSystemdManager::FakeSystemdManager(PrivateBus &bus, QString unitDir)
    : m_peer(bus)
{
    // The row and its list must be registered before the object is served, or QtDBus could not
    // marshal the answer of ListUnitsByNames.
    qDBusRegisterMetaType<UnitRow>();
    qDBusRegisterMetaType<QList<UnitRow>>();
    // Set without the lock, because the bus object that shares the State is created only in the
    // next statement.
    m_state->unitDir = std::move(unitDir);
    m_serving = m_peer.serve(QStringLiteral("org.freedesktop.systemd1"), QStringLiteral("/org/freedesktop/systemd1"),
        std::make_unique<FakeSystemdManagerObject>(m_state));
}

// Follows the same lookup as the bus object, but takes the lock itself and gives an empty string
// for an unknown unit.
QString FakeSystemdManager::fileState(const QString &unit) const
{
    QMutexLocker lock(&m_state->mutex);
    auto it = m_state->fileStates.find(unit);
    if (it == m_state->fileStates.end() && templateOf(unit) != unit) {
        it = m_state->fileStates.find(templateOf(unit));
        if (it != m_state->fileStates.end())
            return it->second == QLatin1String("masked") ? it->second : QStringLiteral("disabled");
    }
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
    const auto it = m_state->execStarts.find(templateOf(unit));
    return it == m_state->execStarts.end() ? QString() : it->second;
}

void FakeSystemdManager::mask(const QString &unit)
{
    QMutexLocker lock(&m_state->mutex);
    // Works for a unit never loaded as well. Masking a template also covers its instances that
    // have no entry of their own.
    m_state->fileStates[unit] = QStringLiteral("masked");
}

void FakeSystemdManager::fail(const QString &unit)
{
    QMutexLocker lock(&m_state->mutex);
    // Only a running unit can fail; for any other the call changes nothing.
    if (m_state->running.remove(unit))
        m_state->failed.insert(unit);
}

QStringList FakeSystemdManager::calls() const
{
    QMutexLocker lock(&m_state->mutex);
    // The copy is made under the lock, so the test can walk it while the peer's thread logs more
    // calls.
    return m_state->calls;
}

QStringList FakeSystemdManager::unitCalls() const
{
    QMutexLocker lock(&m_state->mutex);
    return m_state->unitCalls;
}

#include "FakeSystemdManager.moc"
