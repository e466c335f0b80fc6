#include "core/Defaults.h"

#include "core/DecimalText.h"
#include "core/DisplayName.h"
#include "core/JsonBounds.h"
#include "core/JsonWriter.h"
#include "core/Log.h"
#include "core/Paths.h"
#include "core/Scheduler.h"
#include "core/StoredFile.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QJsonDocument>
#include <QMutex>
#include <QPointer>
#include <QSet>
#include <QSignalBlocker>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace {

std::unique_ptr<Defaults> s_standard;

// Between the file's name and mkostemp's six letters: only a name with this mark is ever taken
// for a temporary of ours. A bare ".XXXXXX" would match a user's "<file>.before" or ".backup".
constexpr auto kTemporaryMark = ".quillbeam-temp-";
constexpr int kTemporaryRandomChars = 6;

// A string value of the file at least this long (the lists stored as text) is taken in as its
// checked text and parsed when it is first read: a start with a long clipboard history does not
// build it on the thread that reads the file, and a write that keeps it copies its text.
constexpr qsizetype kParseWhenReadBytes = 64 * 1024;

QString errnoText()
{
    return QString::fromLocal8Bit(strerror(errno));
}

// The session's runtime folder does not outlive the login, so a file there (the helper's status
// report, rewritten every 2 s) is not waited onto the disk; the rename still replaces it whole.
bool outlivesSession(const QString &path)
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return runtime.isEmpty() || !path.startsWith(QDir::cleanPath(runtime) + QLatin1Char('/'));
}

QByteArray lockPath(const QString &dataPath)
{
    return QFile::encodeName(dataPath + QStringLiteral(".lock"));
}

int openLockFile(const QByteArray &path)
{
    return ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
}

} // namespace

// Holds an exclusive flock on "<file>.lock" for its lifetime. The data file itself is
// replaced by rename, so it cannot carry the lock.
class Defaults::FileLock
{
    Q_DISABLE_COPY_MOVE(FileLock)

public:
    enum class Wait { No, UpToLimit };

    FileLock(const QString &dataPath, Wait wait)
    {
        m_fd = openLockFile(lockPath(dataPath));
        if (m_fd < 0) {
            m_error = errnoText();
            return;
        }
        // A write holds the lock for milliseconds; one held longer is a stuck or hostile
        // process, and the write fails (and says so) rather than wait for it for ever.
        QDeadlineTimer deadline(wait == Wait::No ? 0 : Defaults::kLockWaitMs);
        while (::flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
            if ((errno != EWOULDBLOCK && errno != EINTR) || deadline.hasExpired()) {
                m_busy = errno == EWOULDBLOCK;
                m_error = m_busy ? QStringLiteral("another process keeps it locked") : errnoText();
                ::close(m_fd);
                m_fd = -1;
                return;
            }
            ::usleep(2000);
        }
    }
    // Takes over a descriptor that holds the lock already.
    explicit FileLock(int heldFd)
        : m_fd(heldFd)
    {
    }
    ~FileLock()
    {
        if (m_fd >= 0)
            ::close(m_fd); // closing drops the lock
    }
    bool isHeld() const { return m_fd >= 0; }
    // Another process holds it.
    bool isBusy() const { return m_busy; }
    QString error() const { return m_error; }

private:
    int m_fd = -1;
    bool m_busy = false;
    QString m_error;
};

// Waits for the file's lock on a thread of its own while another process holds it, so that the
// store's thread goes on meanwhile; tells the store once it holds the lock (or cannot get it),
// and once if the wait has lasted kLockWaitMs.
class Defaults::LockWait
{
    Q_DISABLE_COPY_MOVE(LockWait)

public:
    LockWait(const QString &dataPath, Defaults *store)
        : m_thread([this, path = lockPath(dataPath), store] { run(path, store); })
    {
    }
    ~LockWait()
    {
        stop();
        if (m_fd >= 0)
            ::close(m_fd);
    }
    // Ends the wait; a lock that came before it ended is kept for takeLock().
    void stop()
    {
        m_stopping = true;
        if (m_thread.joinable())
            m_thread.join();
    }
    // The descriptor holding the lock, once there is one; -1 (with the reason) when the wait failed.
    int takeLock(QString &why)
    {
        const std::lock_guard lock(m_mutex);
        why = m_error;
        return std::exchange(m_fd, -1);
    }

private:
    void run(const QByteArray &path, Defaults *store)
    {
        const int fd = openLockFile(path);
        QString error;
        bool held = false;
        if (fd < 0)
            error = errnoText();
        QDeadlineTimer told(Defaults::kLockWaitMs);
        bool toldLong = false;
        // Often at first, as another writer is usually done within milliseconds; then at most
        // twenty times a second for one that holds on.
        int pauseUs = 1000;
        while (fd >= 0 && !m_stopping) {
            if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
                held = true;
                break;
            }
            if (errno != EWOULDBLOCK && errno != EINTR) {
                error = errnoText();
                break;
            }
            if (!toldLong && told.hasExpired()) {
                toldLong = true;
                QMetaObject::invokeMethod(
                    store, [store, self = this] { store->lockWaitIsLong(self); }, Qt::QueuedConnection);
            }
            ::usleep(useconds_t(pauseUs));
            pauseUs = std::min(pauseUs * 2, 50'000);
        }
        if (!held && m_stopping) {
            if (fd >= 0)
                ::close(fd);
            return;
        }
        {
            const std::lock_guard lock(m_mutex);
            if (held) {
                m_fd = fd;
            } else {
                if (fd >= 0)
                    ::close(fd);
                m_error = error;
            }
        }
        QMetaObject::invokeMethod(
            store, [store, self = this] { store->lockWaitEnded(self); }, Qt::QueuedConnection);
    }

    std::atomic<bool> m_stopping = false;
    std::mutex m_mutex;
    int m_fd = -1;
    QString m_error;
    std::thread m_thread;
};

// Writes the changes asked for soon on a thread of its own, through a twin of the store (its
// file and values as they were when the write began): a file of megabytes is merged, serialised
// and replaced without holding the store's thread. The store is told before the lock goes, so
// it takes in the file's new state before a write of its own can find the file changed.
class Defaults::SoonWrite
{
    Q_DISABLE_COPY_MOVE(SoonWrite)

public:
    explicit SoonWrite(Defaults *store)
        : twin(new Defaults(*store, TwinTag {}))
        , changes(store->unsavedChanges())
        , earlier(store->failedKeys())
        , startedAt(store->m_changes)
    {
        for (const Change &change : changes)
            sentAt[change.key] = store->m_changedAt[change.key];
        m_thread = std::thread([this, store] { run(store); });
    }
    ~SoonWrite() { join(); }
    void join()
    {
        if (m_thread.joinable())
            m_thread.join();
    }

    const std::unique_ptr<Defaults> twin;
    const std::vector<Change> changes;
    const QStringList earlier;
    const quint64 startedAt;
    std::map<QString, quint64> sentAt;
    // What the write found, read by the store once it ended.
    bool written = false;
    std::optional<QString> setAside;
    QStringList changedElsewhere;
    QStringList heldBack;

private:
    void run(Defaults *store)
    {
        Defaults &file = *twin;
        QString why;
        if (const std::optional<QString> refused = file.refusedLink()) {
            why = *refused;
        } else if (Paths::ensureOwnDir(QFileInfo(file.m_path).absolutePath(), &why)) {
            const FileLock lock(file.m_path, FileLock::Wait::UpToLimit);
            if (lock.isHeld()) {
                written = file.writeHere(changes, setAside, changedElsewhere, heldBack);
                tell(store);
                return;
            }
            why = QStringLiteral("cannot lock the file: %1").arg(lock.error());
        }
        file.m_lastError = why;
        Log::failure(QStringLiteral("cannot save preferences to %1: %2").arg(file.m_path, why));
        tell(store);
    }
    void tell(Defaults *store)
    {
        QMetaObject::invokeMethod(
            store, [store, self = this] { store->soonWriteEnded(self); }, Qt::QueuedConnection);
    }

    std::thread m_thread;
};

namespace {

bool writeAll(int fd, const QByteArray &bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += n;
    }
    return true;
}

// Replaces `target` whole: a temporary file beside it, then a rename. The reason when that failed.
std::optional<QString> replaceFile(const QString &target, const QByteArray &bytes)
{
    QByteArray tempPath
        = QFile::encodeName(target + QLatin1String(kTemporaryMark) + QString(kTemporaryRandomChars, QLatin1Char('X')));
    const int fd = ::mkostemp(tempPath.data(), O_CLOEXEC);
    if (fd < 0)
        return QStringLiteral("cannot create a temporary file: %1").arg(errnoText());
    const bool written
        = ::fchmod(fd, 0600) == 0 && writeAll(fd, bytes) && (!outlivesSession(target) || ::fsync(fd) == 0);
    const int savedErrno = errno;
    ::close(fd);
    if (!written || ::rename(tempPath.constData(), QFile::encodeName(target).constData()) != 0) {
        const int renameErrno = written ? errno : savedErrno;
        ::unlink(tempPath.constData());
        errno = renameErrno;
        return errnoText();
    }
    return std::nullopt;
}

// The key of the largest new value not held back yet; nothing when every one is.
std::optional<QString> largestNewValue(const std::vector<Defaults::Change> &changes, const QStringList &heldBack)
{
    std::optional<QString> largest;
    qsizetype largestBytes = -1;
    for (const Defaults::Change &change : changes) {
        if (!change.value || change.value->isUndefined() || heldBack.contains(change.key))
            continue;
        JsonWriter one;
        one.value(*change.value);
        if (one.text().size() > largestBytes) {
            largestBytes = one.text().size();
            largest = change.key;
        }
    }
    return largest;
}

// `expected`: about the size the text will have (the last one written), so that a file of
// megabytes is written into one buffer instead of several copies of it.
QByteArray serialise(const std::map<QString, LazyJsonValue> &values, qsizetype expected = 0)
{
    JsonWriter writer;
    writer.reserve(expected + expected / 8);
    writer.beginObject();
    for (const auto &[key, value] : values) {
        writer.key(key);
        value.write(writer);
    }
    writer.endObject();
    QByteArray text = writer.take();
    text += '\n';
    return text;
}

// What a text reads as when taken for a number, finite or not.
std::optional<double> anyNumberFromString(const QString &text)
{
    bool ok = false;
    const double number = text.trimmed().toDouble(&ok);
    if (ok)
        return number;
    // Qt refuses a number too large for a double; it is one all the same, and not finite.
    const QString trimmed = text.trimmed();
    const QByteArray latin = trimmed.toLatin1();
    char *end = nullptr;
    const double parsed = latin.isEmpty() ? 0 : std::strtod(latin.constData(), &end);
    if (!latin.isEmpty() && end == latin.constData() + latin.size() && std::isinf(parsed))
        return parsed;
    return std::nullopt;
}

// A text read as a number: only a finite one counts, so no reader hands out NaN or infinity.
std::optional<double> numberFromString(const QString &text)
{
    const auto number = anyNumberFromString(text);
    return number && std::isfinite(*number) ? number : std::nullopt;
}

// The keys added, changed or removed from `before` to `after`.
QStringList changedKeys(const std::map<QString, LazyJsonValue> &before, const std::map<QString, LazyJsonValue> &after)
{
    QStringList changed;
    for (const auto &[key, value] : after) {
        auto it = before.find(key);
        if (it == before.end() || it->second != value)
            changed << key;
    }
    for (const auto &entry : before) {
        if (!after.count(entry.first))
            changed << entry.first;
    }
    return changed;
}

} // namespace

Defaults::Defaults(QString filePath, QObject *parent)
    : QObject(parent)
    , m_path(std::move(filePath))
{
    useStatusFile(qgetenv("DISPLAY"));
    reloadHere();
}

Defaults::Defaults(QString filePath, const QStringList &onlyKeys)
    : m_path(std::move(filePath))
    , m_onlyKeys(QSet<QString>(onlyKeys.cbegin(), onlyKeys.cend()))
{
    useStatusFile(qgetenv("DISPLAY"));
    reloadHere();
}

void Defaults::useStatusFile(const QByteArray &display)
{
    const QString runtime = Paths::temporaryDir();
    if (runtime.isEmpty())
        return;
    QString name = QFileInfo(m_path).fileName();
    if (name.endsWith(QLatin1String(".json")))
        name.chop(5);
    name += QStringLiteral(".status");
    // A display name is host:number.screen; anything else (a path on some systems) is kept
    // to characters that cannot leave the folder.
    if (DisplayName::isValid(display)) {
        QString part;
        for (const char c : display)
            part += std::isalnum(static_cast<unsigned char>(c)) || c == ':' || c == '.' || c == '-' || c == '_'
                ? QLatin1Char(c)
                : QLatin1Char('_');
        name += QLatin1Char('.') + part;
    }
    const QString path = runtime + QLatin1Char('/') + name + QStringLiteral(".json");
    if (m_status && m_status->m_path == path)
        return;
    m_status.reset(new Defaults(path, StatusFileTag {}));
    connect(m_status.get(), &Defaults::changedOnDisk, this, &Defaults::changedOnDisk);
}

void Defaults::setStatusDisplay(const QByteArray &display)
{
    useStatusFile(display);
}

Defaults::Defaults(QString filePath, StatusFileTag)
    : m_path(std::move(filePath))
    , m_isStatusFile(true)
{
    reloadHere();
}

Defaults::Defaults(const Defaults &store, TwinTag)
    : m_path(store.m_path)
{
    m_stored = store.m_stored;
    m_signature = store.m_signature;
    m_unreadable = store.m_unreadable;
    m_onlyKeys = store.m_onlyKeys;
}

Defaults::~Defaults()
{
    // What waits to be written soon is written before the store goes; quietly, as whoever
    // listened may be gone already.
    if (isWritingSoon()) {
        const QSignalBlocker quiet(this);
        finishSoonWrite();
        if (!m_unsaved.empty())
            (void)writeUnsaved(failedKeys(), false);
    }
}

bool Defaults::isStatusKey(const QString &key)
{
    return key == QLatin1String("helperTapActive") || key == QLatin1String("helperTrusted")
        || key == QLatin1String("helperHeartbeat");
}

QString Defaults::statusFilePath() const
{
    return m_status ? m_status->m_path : QString();
}

const Defaults &Defaults::holder(const QString &key) const
{
    return m_status && isStatusKey(key) ? *m_status : *this;
}

Defaults &Defaults::holder(const QString &key)
{
    return m_status && isStatusKey(key) ? *m_status : *this;
}

Defaults &Defaults::standard()
{
    if (!s_standard) {
        s_standard = std::make_unique<Defaults>(Paths::preferencesFile());
        s_standard->removeStaleTemporaries();
    }
    return *s_standard;
}

void Defaults::removeStaleTemporaries() const
{
    // A writer killed between creating its temporary file and renaming it leaves one behind,
    // beside the file it writes (a linked file's, when the preferences are a link).
    QString why;
    const std::optional<QString> target = writeTarget(why);
    if (!target)
        return; // a place that is not the user's is not looked into
    const QFileInfo file(*target);
    const QString prefix = file.fileName() + QLatin1String(kTemporaryMark);
    // Six letters or digits after the prefix, compared by hand: a pattern here (or a name
    // filter, which becomes one) would map the regular expression library at every start.
    const auto isTemporary = [&prefix](const QString &name) {
        if (name.size() != prefix.size() + kTemporaryRandomChars || !name.startsWith(prefix))
            return false;
        return std::all_of(name.cbegin() + prefix.size(), name.cend(), [](QChar c) {
            const char16_t u = c.unicode();
            return (u >= '0' && u <= '9') || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z');
        });
    };
    QFileInfoList leftovers;
    for (const QFileInfo &candidate : QDir(file.absolutePath()).entryInfoList(QDir::Files | QDir::Hidden)) {
        // Made by this user's writer: a private file of theirs, never a link.
        if (isTemporary(candidate.fileName()) && !candidate.isSymLink() && candidate.ownerId() == geteuid()
            && (candidate.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther)) == 0)
            leftovers << candidate;
    }
    if (leftovers.isEmpty())
        return;
    // A writer makes its temporary only while it holds the lock: with the lock free, every one
    // there was left by a writer that never finished, however new. With it held (another
    // process writing now), only those older than any write takes.
    constexpr qint64 kStaleSecs = 60;
    const FileLock lock(m_path, FileLock::Wait::No);
    const QDateTime now = QDateTime::currentDateTime();
    for (const QFileInfo &leftover : std::as_const(leftovers)) {
        if (!lock.isHeld() && leftover.lastModified().secsTo(now) <= kStaleSecs)
            continue;
        if (QFile::remove(leftover.absoluteFilePath()))
            Log::info(QStringLiteral("removed %1, left by a write that never finished").arg(leftover.fileName()));
    }
}

void Defaults::resetStandardForTesting()
{
    s_standard.reset();
}

void Defaults::registerDefaults(const QJsonObject &values)
{
    for (auto it = values.begin(); it != values.end(); ++it)
        m_registered[it.key()] = it.value();
}

QJsonValue Defaults::value(const QString &key) const
{
    const Defaults &store = holder(key);
    store.reloadHere();
    if (auto it = store.m_stored.find(key); it != store.m_stored.end() && !it->second.isNull())
        return it->second.value();
    if (auto it = m_registered.find(key); it != m_registered.end())
        return it->second;
    return QJsonValue(QJsonValue::Undefined);
}

bool Defaults::hasStoredValue(const QString &key) const
{
    const Defaults &store = holder(key);
    store.reloadHere();
    return store.m_stored.count(key) != 0;
}

QJsonValue Defaults::storedValue(const QString &key) const
{
    const Defaults &store = holder(key);
    store.reloadHere();
    auto it = store.m_stored.find(key);
    return it == store.m_stored.end() ? QJsonValue(QJsonValue::Undefined) : it->second.value();
}

LazyJsonValue Defaults::storedValueUnparsed(const QString &key) const
{
    const Defaults &store = holder(key);
    store.reloadHere();
    auto it = store.m_stored.find(key);
    return it == store.m_stored.end() ? LazyJsonValue() : it->second;
}

QStringList Defaults::storedKeys() const
{
    reloadIfChanged();
    QStringList keys;
    for (const auto &entry : m_stored) {
        if (&holder(entry.first) == this) // a status key left in the domain file by an older version is stale
            keys << entry.first;
    }
    if (m_status) {
        for (const auto &entry : m_status->m_stored)
            keys << entry.first;
        keys.sort();
    }
    return keys;
}

bool Defaults::boolValue(const QString &key) const
{
    const QJsonValue v = value(key);
    if (v.isBool())
        return v.toBool();
    if (v.isDouble())
        return std::isfinite(v.toDouble()) && v.toDouble() != 0;
    if (v.isString()) {
        const QString text = v.toString().trimmed().toLower();
        if (text == QLatin1String("true") || text == QLatin1String("yes"))
            return true;
        return numberFromString(text).value_or(0) != 0;
    }
    return false;
}

double Defaults::doubleValue(const QString &key) const
{
    const QJsonValue v = value(key);
    if (v.isDouble())
        return std::isfinite(v.toDouble()) ? v.toDouble() : 0;
    if (v.isBool())
        return v.toBool() ? 1 : 0;
    if (v.isString())
        return numberFromString(v.toString()).value_or(0);
    return 0;
}

qint64 Defaults::integerValue(const QString &key) const
{
    const QJsonValue v = value(key);
    if (v.isDouble()) {
        const QVariant variant = v.toVariant();
        if (variant.typeId() == QMetaType::LongLong)
            return variant.toLongLong();
    }
    const double number = doubleValue(key);
    if (!(number == number) || number >= 9.2e18 || number <= -9.2e18)
        return 0;
    return qint64(number);
}

std::optional<QString> Defaults::stringValue(const QString &key) const
{
    const QJsonValue v = value(key);
    if (v.isString())
        return v.toString();
    if (v.isDouble()) {
        const QVariant variant = v.toVariant();
        if (variant.typeId() == QMetaType::LongLong)
            return QString::number(variant.toLongLong());
        return DecimalText::shortest(v.toDouble());
    }
    return std::nullopt;
}

std::optional<QJsonArray> Defaults::arrayValue(const QString &key) const
{
    const QJsonValue v = value(key);
    return v.isArray() ? std::optional<QJsonArray>(v.toArray()) : std::nullopt;
}

std::optional<QJsonObject> Defaults::objectValue(const QString &key) const
{
    const QJsonValue v = value(key);
    return v.isObject() ? std::optional<QJsonObject>(v.toObject()) : std::nullopt;
}

bool Defaults::holdsNonFiniteNumber(const QString &key) const
{
    const QJsonValue v = value(key);
    if (v.isDouble())
        return !std::isfinite(v.toDouble());
    if (!v.isString())
        return false;
    const auto number = anyNumberFromString(v.toString());
    return number && !std::isfinite(*number);
}

bool Defaults::setValue(const QString &key, const QJsonValue &value)
{
    if (value.isUndefined())
        return remove(key);
    return apply({{key, value}});
}

bool Defaults::remove(const QString &key)
{
    return apply({{key, std::nullopt}});
}

Defaults::Signature Defaults::diskSignature() const
{
    struct stat st
    {
    };
    const QByteArray path = QFile::encodeName(m_path);
    if (::stat(path.constData(), &st) != 0)
        return {};
    return {
        true, st.st_dev, st.st_ino, qint64(st.st_size), qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

bool Defaults::readFile(std::map<QString, LazyJsonValue> &out, bool everyKey) const
{
    out.clear();
    m_readProblem.clear();
    m_mendedNumbers = 0;
    auto fail = [this](const QString &why) {
        m_readProblem = why;
        return false;
    };
    // Read through a link only where a write would go (the user's link to a file of the user's):
    // values, service addresses among them, never come from a file someone else controls.
    QString why;
    const std::optional<QString> target = writeTarget(why);
    if (!target)
        return fail(why);
    StoredFile::Contents contents = StoredFile::read(*target, {kMaxFileBytes});
    if (contents.state == StoredFile::Contents::State::Missing)
        return true;
    if (!contents.isRead())
        return fail(contents.problem);
    if (contents.owner != geteuid())
        return fail(QStringLiteral("it belongs to another user"));
    QByteArray &bytes = contents.bytes;
    // A store for a few keys never builds the others' values.
    JsonBounds::KeyFilter wanted;
    if (m_onlyKeys && !everyKey) {
        wanted = [this](QByteArrayView key) { return m_onlyKeys->contains(QString::fromUtf8(key)); };
    }
    const JsonBounds::Shape shape = JsonBounds::measureAndMendNumbers(bytes, wanted);
    if (shape.values > kMaxValues)
        return fail(QStringLiteral("it holds more than %1 values").arg(kMaxValues));
    if (shape.depth > kMaxDepth)
        return fail(QStringLiteral("it nests deeper than %1 levels").arg(kMaxDepth));
    m_mendedNumbers = shape.outOfRange;
    const auto keeps = [&](const QString &key) { return everyKey || !m_onlyKeys || m_onlyKeys->contains(key); };
    std::optional<std::map<QString, LazyJsonValue>> members = LazyJsonValue::readObject(bytes, kParseWhenReadBytes);
    if (members) {
        bytes.clear();
        for (auto it = members->begin(); it != members->end();)
            it = keeps(it->first) ? std::next(it) : members->erase(it);
        out = std::move(*members);
        return true;
    }
    // Not one the quick reading is sure of (not JSON, a key named twice): the parser decides.
    QJsonParseError error {};
    QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    bytes.clear();
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return fail(QStringLiteral("it holds no JSON object"));
    const QJsonObject object = document.object();
    document = QJsonDocument();
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (keeps(it.key()))
            out[it.key()] = LazyJsonValue(it.value());
    }
    return true;
}

QStringList Defaults::reloadIfChanged() const
{
    QStringList changed = reloadHere();
    if (m_status)
        changed += m_status->reloadHere();
    return changed;
}

QStringList Defaults::reloadHere(bool everyTime) const
{
    // The file changes under a write of ours under way; its end takes in the new state.
    if (m_soonWrite && QThread::currentThread() == thread())
        return {};
    const bool inLoop = QThread::currentThread() == thread() && thread()->loopLevel() > 0;
    if (inLoop && !everyTime) {
        if (m_lookedThisTurn)
            return {};
        m_lookedThisTurn = true;
        QMetaObject::invokeMethod(
            const_cast<Defaults *>(this), [this] { m_lookedThisTurn = false; }, Qt::QueuedConnection);
    }
    const Signature now = diskSignature();
    if (now == m_signature)
        return {};
    std::map<QString, LazyJsonValue> fresh;
    m_unreadable = !readFile(fresh);
    if (m_unreadable) {
        // Keep what we had; the file is set aside at the next write. Several stores may read
        // the same file (short-lived ones on background tasks): the problem is told once.
        static QMutex s_toldMutex;
        static QSet<QString> s_told;
        const QString told = QStringLiteral("%1|%2|%3|%4|%5")
                                 .arg(m_path)
                                 .arg(quint64(now.device))
                                 .arg(quint64(now.inode))
                                 .arg(now.size)
                                 .arg(now.mtimeNs);
        QMutexLocker lock(&s_toldMutex);
        if (!s_told.contains(told)) {
            s_told.insert(told);
            Log::failure(QStringLiteral("preferences file %1 is unreadable (%2); using the values in memory")
                             .arg(m_path, m_readProblem));
        }
        m_signature = now;
        // Only the helper writes the status file; what stands in its place is nobody's and goes
        // at once rather than at a report that may never come.
        if (m_isStatusFile)
            const_cast<Defaults *>(this)->setAsideIfUnreadable();
        return {};
    }
    m_signature = now;
    if (m_mendedNumbers > 0)
        Log::info(QStringLiteral("preferences file %1 holds %2 numbers out of range; they read as no value")
                      .arg(m_path)
                      .arg(m_mendedNumbers));
    // What could not be written yet still holds here.
    for (const auto &[key, value] : m_unsaved) {
        if (value)
            fresh[key] = LazyJsonValue(*value);
        else
            fresh.erase(key);
    }
    const QStringList changed = changedKeys(m_stored, fresh);
    m_stored = std::move(fresh);
    if (!changed.isEmpty())
        emit changedOnDisk(changed);
    return changed;
}

namespace {

void applyTo(std::map<QString, LazyJsonValue> &values, const std::vector<Defaults::Change> &changes)
{
    for (const Defaults::Change &change : changes) {
        if (change.value && !change.value->isUndefined())
            values[change.key] = LazyJsonValue(*change.value);
        else
            values.erase(change.key);
    }
}

} // namespace

bool Defaults::apply(const std::vector<Change> &changes)
{
    if (!m_status)
        return applyHere(changes);
    std::vector<Change> domain;
    std::vector<Change> status;
    for (const Change &change : changes) {
        if (isStatusKey(change.key)) {
            status.push_back(change);
            // A copy an older version kept in the domain file goes with the first write.
            if (m_stored.count(change.key))
                domain.push_back({change.key, std::nullopt});
        } else {
            domain.push_back(change);
        }
    }
    bool ok = true;
    if (!domain.empty())
        ok = applyHere(domain);
    if (!status.empty() && !m_status->applyHere(status)) {
        m_lastError = m_status->m_lastError;
        ok = false;
    }
    // A write takes in what other processes changed, in both files.
    if (status.empty())
        m_status->reloadHere();
    return ok;
}

bool Defaults::applyHere(const std::vector<Change> &changes)
{
    if (changes.empty())
        return true;
    if (writesOffThread()) {
        queueSoonWrite(changes, 0);
        return true;
    }
    // This write follows the one under way, whose file state it starts from.
    finishSoonWrite();
    // Memory first: the values hold for this process even if the disk refuses them.
    applyTo(m_stored, changes);
    const QStringList earlier = failedKeys();
    for (const Change &change : changes) {
        m_unsaved[change.key] = change.value && !change.value->isUndefined() ? change.value : std::nullopt;
        m_changedAt[change.key] = ++m_changes;
    }
    // Only a thread that runs its event loop can be told later that the lock came.
    const bool inLoop = QThread::currentThread() == thread() && thread()->loopLevel() > 0;
    return writeUnsaved(earlier, inLoop);
}

void Defaults::applySoon(const std::vector<Change> &changes)
{
    const bool statusKey = std::any_of(
        changes.cbegin(), changes.cend(), [this](const Change &change) { return m_status && isStatusKey(change.key); });
    if (statusKey || m_isStatusFile || m_onlyKeys || !QCoreApplication::instance()
        || QThread::currentThread() != thread()) {
        (void)apply(changes);
        return;
    }
    queueSoonWrite(changes, kWriteSoonMs);
}

bool Defaults::writesOffThread() const
{
    // Only while the event loop runs: the write's end is told through it. At quit (after the
    // loop) a write is on disk before it answers, as the process may end next.
    return m_largeOffThread && m_signature.size > kWriteHereBytes && !m_isStatusFile && !m_onlyKeys
        && QCoreApplication::instance() && QThread::currentThread() == thread() && thread()->loopLevel() > 0;
}

void Defaults::queueSoonWrite(const std::vector<Change> &changes, qint64 delayMs)
{
    applyTo(m_stored, changes);
    for (const Change &change : changes) {
        // A key a failed write left stays one until a write saves it.
        if (!m_unsaved.count(change.key) || m_soon.contains(change.key))
            m_soon.insert(change.key);
        m_unsaved[change.key] = change.value && !change.value->isUndefined() ? change.value : std::nullopt;
        m_changedAt[change.key] = ++m_changes;
    }
    m_soonDelayMs = std::min(m_soonDelayMs, delayMs);
    if (!m_soonWrite)
        scheduleSoonWrite();
}

void Defaults::scheduleSoonWrite()
{
    // Not put off again by each change: a steady stream of them is still written every
    // kWriteSoonMs. A prompt change brings the write forward.
    if (m_soonDue && m_soonScheduledMs <= m_soonDelayMs)
        return;
    const quint64 due = m_soonDue = ++m_soonTasks;
    m_soonScheduledMs = m_soonDelayMs;
    const QPointer<Defaults> self(this);
    Scheduler::shared().schedule(m_soonDelayMs, [self, due] {
        if (!self || self->m_soonDue != due)
            return;
        self->m_soonDue = 0;
        self->startSoonWrite();
    });
}

bool Defaults::isWritingSoon() const
{
    return m_soonWrite || m_soonDue;
}

QStringList Defaults::failedKeys() const
{
    QStringList keys;
    for (const auto &entry : m_unsaved) {
        if (!m_soon.contains(entry.first))
            keys << entry.first;
    }
    return keys;
}

void Defaults::startSoonWrite()
{
    // A write waiting for another process's lock takes the changes along when it comes.
    if (m_soonWrite || m_lockWait || m_unsaved.empty())
        return;
    m_soonWrite = std::make_unique<SoonWrite>(this);
    m_soonDelayMs = kWriteSoonMs;
}

void Defaults::soonWriteEnded(const SoonWrite *write)
{
    // One finished here already (a write of this thread's came first) tells nothing.
    if (m_soonWrite && m_soonWrite.get() == write)
        finishSoonWrite();
}

void Defaults::finishSoonWrite()
{
    if (!m_soonWrite)
        return;
    const std::unique_ptr<SoonWrite> done = std::move(m_soonWrite);
    done->join();
    Defaults &twin = *done->twin;
    m_lastError = twin.m_lastError;
    if (twin.m_setAside)
        m_setAside = twin.m_setAside;
    // A key changed again while the write ran keeps its newer value, unsaved.
    const auto asSent = [&](const QString &key) {
        const auto sent = done->sentAt.find(key);
        const auto now = m_changedAt.find(key);
        return sent != done->sentAt.end() && now != m_changedAt.end() && sent->second == now->second;
    };
    for (const auto &entry : done->sentAt) {
        if (asSent(entry.first))
            m_soon.remove(entry.first);
    }
    if (done->written) {
        std::map<QString, LazyJsonValue> stored = std::move(twin.m_stored);
        for (const auto &[key, value] : m_unsaved) {
            if (asSent(key))
                continue;
            if (value)
                stored[key] = LazyJsonValue(*value);
            else
                stored.erase(key);
        }
        m_stored = std::move(stored);
        m_signature = twin.m_signature;
        m_unreadable = false;
        for (const auto &entry : done->sentAt) {
            if (asSent(entry.first) && !done->heldBack.contains(entry.first))
                m_unsaved.erase(entry.first);
        }
        m_heldBack = done->heldBack;
    }
    (void)tellWriteEnded(done->written, done->setAside, done->earlier, done->heldBack, done->changedElsewhere);
    // Another process may have written since.
    (void)reloadHere(true);
    // Changes made while it ran go with the next.
    if (m_changes != done->startedAt && !m_soon.isEmpty())
        scheduleSoonWrite();
}

void Defaults::forgetSoonWrite()
{
    m_soon.clear();
    m_soonDue = 0;
    m_soonDelayMs = kWriteSoonMs;
}

bool Defaults::writeUnsaved(const QStringList &earlier, bool mayWaitElsewhere)
{
    // Every unsaved change is written from here: none waits to be written soon any more.
    forgetSoonWrite();
    std::unique_ptr<FileLock> lock;
    QStringList told = earlier;
    if (m_lockWait) {
        // A write waiting for the lock takes these changes along when it comes.
        if (mayWaitElsewhere) {
            for (const QString &key : earlier) {
                if (!m_waitingEarlier.contains(key))
                    m_waitingEarlier << key;
            }
            return true;
        }
        // Here and now (the program quits): the wait ends, and its lock serves if it came.
        m_lockWait->stop();
        QString why;
        const int fd = m_lockWait->takeLock(why);
        m_lockWait.reset();
        for (const QString &key : std::as_const(m_waitingEarlier)) {
            if (!told.contains(key))
                told << key;
        }
        m_waitingEarlier.clear();
        if (fd >= 0)
            lock = std::make_unique<FileLock>(fd);
    }
    // A link of another user's on the way is left as it is: no lock file beside it, nothing
    // renamed behind it.
    if (const std::optional<QString> why = refusedLink())
        return failWrite(*why);
    QString folderError;
    if (!Paths::ensureOwnDir(QFileInfo(m_path).absolutePath(), &folderError))
        return failWrite(folderError);
    if (!lock) {
        lock = std::make_unique<FileLock>(m_path, mayWaitElsewhere ? FileLock::Wait::No : FileLock::Wait::UpToLimit);
        if (!lock->isHeld() && lock->isBusy() && mayWaitElsewhere) {
            // Another process holds the file: its lock is waited for on a thread of its own,
            // and the changes, already in memory, are written as soon as it comes.
            m_lockWait = std::make_unique<LockWait>(m_path, this);
            m_waitingEarlier = told;
            m_toldLongWait = false;
            return true;
        }
    }
    if (!lock->isHeld())
        return failWrite(QStringLiteral("cannot lock the file: %1").arg(lock->error()));
    return writeLocked(told, lock);
}

bool Defaults::writeLocked(const QStringList &earlier, std::unique_ptr<FileLock> &lock)
{
    std::optional<QString> setAside;
    QStringList changedElsewhere;
    QStringList heldBack;
    const bool written = writeHere(unsavedChanges(), setAside, changedElsewhere, heldBack);
    // Only once the lock is dropped: a receiver that writes takes it again on a descriptor of
    // its own, and flock would make it wait for us forever.
    lock.reset();
    if (written) {
        for (auto it = m_unsaved.begin(); it != m_unsaved.end();)
            it = heldBack.contains(it->first) ? std::next(it) : m_unsaved.erase(it);
        m_heldBack = heldBack;
    }
    return tellWriteEnded(written, setAside, earlier, heldBack, changedElsewhere);
}

bool Defaults::tellWriteEnded(bool written, const std::optional<QString> &setAside, const QStringList &earlier,
    const QStringList &heldBack, const QStringList &changedElsewhere)
{
    if (setAside)
        emit fileSetAside(*setAside);
    if (!written || !heldBack.isEmpty())
        emit writeFailed(m_lastError);
    QStringList saved = earlier;
    for (const QString &key : heldBack)
        saved.removeAll(key);
    if (written && !saved.isEmpty())
        emit unsavedChangesWritten(saved);
    if (!changedElsewhere.isEmpty())
        emit changedOnDisk(changedElsewhere);
    rewatch();
    return written && heldBack.isEmpty();
}

bool Defaults::failWrite(const QString &why)
{
    m_lastError = why;
    Log::failure(QStringLiteral("cannot save preferences to %1: %2").arg(m_path, why));
    emit writeFailed(why);
    rewatch();
    return false;
}

void Defaults::lockWaitIsLong(const LockWait *wait)
{
    // A wait that ended already (the quit wrote what it held) tells nothing.
    if (!m_lockWait || m_lockWait.get() != wait || m_toldLongWait)
        return;
    m_toldLongWait = true;
    m_lastError = QStringLiteral("cannot lock the file: another process keeps it locked");
    Log::failure(QStringLiteral("cannot save preferences to %1 yet: another process keeps it locked; the changes "
                                "are kept and written once it lets go")
                     .arg(m_path));
    emit writeFailed(m_lastError);
}

void Defaults::lockWaitEnded(const LockWait *wait)
{
    if (!m_lockWait || m_lockWait.get() != wait)
        return;
    m_lockWait->stop();
    QString why;
    const int fd = m_lockWait->takeLock(why);
    m_lockWait.reset();
    // This write takes every unsaved change, those waiting to be written soon too.
    forgetSoonWrite();
    QStringList earlier = std::exchange(m_waitingEarlier, {});
    // What was said not to be saved is said to be saved once it is.
    if (std::exchange(m_toldLongWait, false)) {
        for (const auto &entry : m_unsaved) {
            if (!earlier.contains(entry.first))
                earlier << entry.first;
        }
    }
    if (fd < 0) {
        (void)failWrite(QStringLiteral("cannot lock the file: %1").arg(why));
        return;
    }
    auto lock = std::make_unique<FileLock>(fd);
    (void)writeLocked(earlier, lock);
}

bool Defaults::isWaitingForLock() const
{
    return m_lockWait != nullptr || (m_status && m_status->m_lockWait != nullptr);
}

std::vector<Defaults::Change> Defaults::unsavedChanges() const
{
    std::vector<Change> changes;
    changes.reserve(m_unsaved.size());
    for (const auto &[key, value] : m_unsaved)
        changes.push_back({key, value});
    return changes;
}

bool Defaults::hasUnsavedChanges() const
{
    return !m_unsaved.empty() || (m_status && !m_status->m_unsaved.empty());
}

QStringList Defaults::unsavedKeys() const
{
    QStringList keys;
    for (const auto &entry : m_unsaved)
        keys << entry.first;
    if (m_status) {
        for (const auto &entry : m_status->m_unsaved)
            keys << entry.first;
    }
    return keys;
}

bool Defaults::saveUnsavedChanges()
{
    finishSoonWrite();
    bool saved = true;
    for (Defaults *store : {this, m_status.get()}) {
        if (store && !store->m_unsaved.empty()) {
            saved = store->writeUnsaved(store->failedKeys(), false) && saved;
        }
    }
    return saved;
}

bool Defaults::writeHere(const std::vector<Change> &changes, std::optional<QString> &setAside,
    QStringList &changedElsewhere, QStringList &heldBack)
{
    auto fail = [this](const QString &why) {
        m_lastError = why;
        Log::failure(QStringLiteral("cannot save preferences to %1: %2").arg(m_path, why));
        return false;
    };

    // Merge: start from what is on disk now, so other processes' keys survive. A file unchanged
    // since this store last read or wrote it holds what the store holds already, bar the changes
    // applied below: a large file is not parsed again at every write.
    std::map<QString, LazyJsonValue> onDisk;
    const bool unchanged = !m_onlyKeys && !m_unreadable && diskSignature() == m_signature;
    if (unchanged) {
        onDisk = m_stored;
    } else if (!readFile(onDisk, true)) {
        setAside = setAsideLocked();
        if (!setAside)
            return fail(QStringLiteral("the unreadable file cannot be moved aside: %1").arg(errnoText()));
        onDisk = m_stored;
    }
    applyTo(onDisk, changes);

    // The file is never written larger than its reader takes: the largest new values stay in
    // memory (and unsaved) until the rest fits, and the user is told.
    QByteArray bytes = serialise(onDisk, m_signature.size);
    // What the file holds now, for the values held back (the store's own copy holds the changes).
    std::optional<std::map<QString, LazyJsonValue>> before;
    while (!readsBack(bytes)) {
        if (!before) {
            before.emplace();
            if (!readFile(*before, true))
                before->clear();
        }
        const std::optional<QString> largest = largestNewValue(changes, heldBack);
        if (!largest)
            return fail(QStringLiteral("the preferences would be larger than the file may be (%1 MiB)")
                            .arg(kMaxFileBytes / (1024 * 1024)));
        if (const auto was = before->find(*largest); was != before->end())
            onDisk[*largest] = was->second;
        else
            onDisk.erase(*largest);
        heldBack << *largest;
        bytes = serialise(onDisk, bytes.size());
    }
    if (!heldBack.isEmpty()) {
        m_lastError = QStringLiteral("%1 too large to keep in the preferences file (%2 MiB at most); kept only "
                                     "while Quillbeam runs")
                          .arg(heldBack.join(u", "))
                          .arg(kMaxFileBytes / (1024 * 1024));
        Log::failure(QStringLiteral("cannot save preferences to %1: %2").arg(m_path, m_lastError));
    }

    QString why;
    const std::optional<QString> target = writeTarget(why);
    if (!target)
        return fail(why);
    if (const std::optional<QString> failure = replaceFile(*target, bytes))
        return fail(*failure);

    if (m_onlyKeys) {
        for (auto it = onDisk.begin(); it != onDisk.end();)
            it = m_onlyKeys->contains(it->first) ? std::next(it) : onDisk.erase(it);
    }
    // The merge took in what other processes changed since our last read: tell about it, as
    // a reload would have, since the new file state means no reload will see it again.
    // A file unchanged since our last look holds nothing new; comparing would copy every value
    // out of its JSON form, megabytes for a long stored list.
    changedElsewhere = unchanged ? QStringList() : changedKeys(m_stored, onDisk);
    for (const Change &change : changes)
        changedElsewhere.removeAll(change.key); // ours already hold in memory
    // What was held back still holds in memory.
    for (const Change &change : changes) {
        if (heldBack.contains(change.key))
            onDisk[change.key] = LazyJsonValue(*change.value);
    }
    m_stored = std::move(onDisk);
    m_signature = diskSignature();
    m_unreadable = false;
    if (heldBack.isEmpty())
        m_lastError.clear();
    return true;
}

bool Defaults::readsBack(const QByteArray &bytes)
{
    if (bytes.size() > kMaxFileBytes)
        return false;
    const JsonBounds::Shape shape = JsonBounds::measure(bytes);
    return shape.values <= kMaxValues && shape.depth <= kMaxDepth;
}

std::optional<QString> Defaults::setAsideLocked()
{
    // The link itself when the file is one: what it led to is not ours to move.
    const std::optional<QString> aside = StoredFile::setAside(m_path);
    if (!aside) {
        Log::failure(
            QStringLiteral("preferences file %1 is unreadable and cannot be moved aside: %2").arg(m_path, errnoText()));
        return std::nullopt;
    }
    Log::failure(QStringLiteral("preferences file was unreadable; kept it as %1").arg(*aside));
    m_setAside = aside;
    return aside;
}

std::optional<QString> Defaults::setAsideIfUnreadable()
{
    finishSoonWrite();
    if (refusedLink())
        return std::nullopt;
    std::optional<QString> aside;
    {
        FileLock lock(m_path, FileLock::Wait::UpToLimit);
        std::map<QString, LazyJsonValue> onDisk;
        if (!lock.isHeld() || readFile(onDisk))
            return std::nullopt;
        aside = setAsideLocked();
        if (aside) {
            m_unreadable = false;
            m_signature = diskSignature();
        }
    }
    if (aside)
        emit fileSetAside(*aside);
    return aside;
}

std::optional<QString> Defaults::refusedLink() const
{
    QString why;
    if (!Paths::followOwnLinks(m_path, &why))
        return why;
    struct stat st
    {
    };
    if (::lstat(QFile::encodeName(m_path).constData(), &st) == 0 && S_ISLNK(st.st_mode) && st.st_uid != geteuid())
        return QStringLiteral("the link %1 belongs to another user").arg(m_path);
    if (const std::optional<QString> folder = refusedFolder())
        return folder;
    return std::nullopt;
}

std::optional<QString> Defaults::refusedFolder() const
{
    // Whoever owns the folder (or may write in it) picks what the file is: nothing there is
    // read, renamed, locked or written. A folder not made yet is made the user's own.
    const QString folder = QFileInfo(m_path).absolutePath();
    QString why;
    if (QFileInfo(folder).isDir() && !Paths::isOwnFolder(folder, &why))
        return why;
    return std::nullopt;
}

std::optional<QString> Defaults::writeTarget(QString &why) const
{
    // Every link on the way is the user's own (or the system's): a link of another user's in
    // the middle of a chain would let that user pick the file read, obeyed and written.
    const std::optional<QString> target = Paths::followOwnLinks(m_path, &why);
    if (!target)
        return std::nullopt;
    struct stat st
    {
    };
    if (const std::optional<QString> folder = refusedFolder()) {
        why = *folder;
        return std::nullopt;
    }
    if (::lstat(QFile::encodeName(m_path).constData(), &st) != 0 || !S_ISLNK(st.st_mode))
        return m_path;
    // A link the user made (a dotfile manager's): the file it leads to is written, so the link
    // stays and the change lands where the user keeps it.
    if (st.st_uid != geteuid()) {
        why = QStringLiteral("the link %1 belongs to another user").arg(m_path);
        return std::nullopt;
    }
    if (::lstat(QFile::encodeName(*target).constData(), &st) == 0 && (!S_ISREG(st.st_mode) || st.st_uid != geteuid())) {
        why = QStringLiteral("the link %1 leads to %2, which is not a file of this user's").arg(m_path, *target);
        return std::nullopt;
    }
    if (!Paths::isOwnFolder(QFileInfo(*target).absolutePath(), &why))
        return std::nullopt;
    return target;
}

void Defaults::watchForChanges()
{
    if (m_watcher)
        return;
    m_watcher = std::make_unique<QFileSystemWatcher>();
    const auto look = [this] {
        // A write of ours under way changes the folder; its end looks at the file.
        if (m_soonWrite)
            return;
        const Signature before = m_signature;
        reloadHere(true);
        // Another process wrote the file (it held the lock, or fixed what stood in the way):
        // what could not be written before goes now. A failed attempt of ours changes only the
        // folder, never the file, so this cannot repeat itself.
        // What only waits to be written soon is left to that write.
        if (const QStringList failed = failedKeys(); m_signature != before && !failed.isEmpty())
            (void)writeUnsaved(failed, true);
        rewatch();
    };
    connect(m_watcher.get(), &QFileSystemWatcher::directoryChanged, this, look);
    connect(m_watcher.get(), &QFileSystemWatcher::fileChanged, this, look);
    rewatch();
}

void Defaults::rewatch()
{
    if (!m_watcher)
        return;
    // A replacement by rename ends the file's own watch, so it is added again each time; the
    // folder sees renames, the file edits made in place. A linked file is watched where it is.
    QStringList paths {QFileInfo(m_path).absolutePath()};
    QString why;
    if (const auto target = writeTarget(why)) {
        if (*target != m_path)
            paths << QFileInfo(*target).absolutePath();
        paths << *target;
    }
    const QStringList watched = m_watcher->files() + m_watcher->directories();
    for (const QString &path : std::as_const(paths)) {
        struct stat st
        {
        };
        // Only folders and regular files: a FIFO or device in the file's place is not watched.
        if (watched.contains(path) || ::stat(QFile::encodeName(path).constData(), &st) != 0
            || !(S_ISDIR(st.st_mode) || S_ISREG(st.st_mode)))
            continue;
        m_watcher->addPath(path);
    }
}
