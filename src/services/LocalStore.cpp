#include "services/LocalStore.h"

#include "core/Defaults.h"
#include "core/Log.h"
#include "core/Paths.h"
#include "core/PrivateFile.h"
#include "core/RenderMode.h"
#include "core/StoredFile.h"
#include "platform/Platform.h"
#include "platform/SecretStore.h"
#include "services/DeviceIdentity.h"

#include <QFile>
#include <QHash>
#include <QMutex>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace LocalStore {
namespace {

// The same text in every build and on every machine: changing it closes every sealed item.
constexpr auto kSalt = "quillbeam.localstore.v1";

// A random secret mixed into every item key, so that the key does not follow from the
// world-readable machine-id and the user name alone. It lives in the Secret Service; only
// when none runs at all does it go to a 0600 file beside the items, and such a file moves
// into the Secret Service as soon as one takes it. A locked service makes sealing and
// opening wait for it to be unlocked.
constexpr int kDeviceSecretBytes = 32;
constexpr auto kDeviceSecretFile = "device-secret";
constexpr auto kDeviceSecretLabel = "Quillbeam local store";
// Remembers that the secret went to the Secret Service, so a session without one running
// does not make a second secret and strand the items sealed under the first.
constexpr auto kDeviceSecretInSecretServiceKey = "localstore.deviceSecretInSecretService";

// The markers live in the standard preferences domain, read through a short-lived store
// of their own because moves run on background tasks; every write is a per-key merge, so
// the main thread's Defaults::standard() sees it on its next read.

QMutex s_migrationMutex;
// Counts each item's removals, so a move that read the Keychain before the owner removed
// the item does not bring it back; also held while a move places its file.
QMutex s_removalMutex;
QHash<QString, quint64> s_removals;
QMutex s_deviceSecretMutex;
std::optional<QByteArray> s_deviceSecret;
// The secret in use still lives in the device-secret file, waiting to move.
bool s_secretInFile = false;
std::atomic<Access> s_access = Access::Unknown;
// Why the items are closed, while they are (not for a locked keyring, which says so itself).
std::atomic<Closure> s_closure = Closure::None;
std::atomic_bool s_lostSecretReported = false;
// Told once until the keyring opens again.
std::atomic_bool s_lockedReported = false;

QString errnoText(int error)
{
    return QString::fromLocal8Bit(strerror(error));
}

SecretStore &storeOrPlatform(SecretStore *store)
{
    return store ? *store : Platform::shared().get<SecretStore>();
}

bool isPlainName(const QString &name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
        && !name.contains(QLatin1Char('/')) && !name.contains(QChar(0)) && name != QLatin1String(kDeviceSecretFile);
}

QString pathOf(const QString &name)
{
    return Paths::applicationSupport() + QLatin1Char('/') + name;
}

struct FileRead
{
    std::optional<QByteArray> bytes;
    int error = 0; // errno when nothing was read
};

// Far above a sealed face enrolment; the device secret is 32 bytes.
constexpr qint64 kMaxItemBytes = 16 * 1024 * 1024;

// Reads a regular file without following a link at its last step and without waiting on a
// FIFO or device in its place.
FileRead readFile(const QString &path, bool mustBePrivate)
{
    const StoredFile::Contents contents = StoredFile::read(path, {kMaxItemBytes, false});
    if (contents.state == StoredFile::Contents::State::Missing)
        return {std::nullopt, ENOENT};
    if (!contents.isRead())
        return {std::nullopt, contents.error != 0 ? contents.error : EPERM};
    if (mustBePrivate && (contents.owner != geteuid() || (contents.mode & 077) != 0))
        return {std::nullopt, EPERM};
    return {contents.bytes, 0};
}

std::optional<QByteArray> readItemFile(const QString &name)
{
    QString folderError;
    if (!isPlainName(name))
        return std::nullopt;
    if (!Paths::ensurePrivateDir(Paths::applicationSupport(), &folderError)) {
        Log::failure(QStringLiteral("not reading %1: %2").arg(name, folderError));
        return std::nullopt;
    }
    // Something that is no sealed item file (a FIFO, a link, a directory) is set aside; the
    // device secret is not read here and never is: a new one would not open the items.
    return StoredFile::take(pathOf(name), {kMaxItemBytes, false});
}

using Replace = PrivateFile::Replace;
using PrivateFile::place;

bool secretLooksRight(const QByteArray &secret)
{
    return secret.size() == kDeviceSecretBytes;
}

std::optional<QByteArray> createDeviceSecretFile(const QString &path)
{
    std::optional<QByteArray> secret = Crypto::randomBytes(kDeviceSecretBytes);
    QString error;
    if (!secret)
        error = QStringLiteral("no random bytes");
    else if (place(path, *secret, Replace::OnlyIfMissing, &error))
        return secret;
    else if (const FileRead other = readFile(path, true); other.bytes && secretLooksRight(*other.bytes))
        return other.bytes; // another process made it first
    Log::failure(QStringLiteral("could not make the device secret (%1)").arg(error));
    return std::nullopt;
}

// Whether any item file is there, whatever its state: what the lost secret may have sealed.
bool anySealedItemExists()
{
    for (const Item &item : items()) {
        struct stat st = {};
        if (::lstat(QFile::encodeName(pathOf(item.name)).constData(), &st) == 0 || errno != ENOENT)
            return true;
    }
    return false;
}

// The same answer comes at every use of a key until the keyring is back; once is enough.
void reportLostDeviceSecretOnce()
{
    if (s_lostSecretReported.exchange(true))
        return;
    Log::failure(QStringLiteral("the sealed items cannot be opened: their device secret was kept in the Secret "
                                "Service, which no longer has it. Unlocking or restoring the keyring that held it "
                                "opens them again; to start afresh, delete the item files in %1 and enter the AI key "
                                "and the face unlock again")
                     .arg(Paths::applicationSupport()));
}

void reportLockedOnce()
{
    if (s_lockedReported.exchange(true))
        return;
    Log::info(QStringLiteral("the sealed items wait for the keyring: the Secret Service is locked; unlocking it opens "
                             "them"));
}

// Nothing, with the reason logged; the access it leaves is recorded.
std::optional<QByteArray> closed(Access access, const QString &why = QString(), Closure closure = Closure::Other)
{
    s_access = access;
    s_closure = access == Access::Closed ? closure : Closure::None;
    if (access == Access::Locked)
        reportLockedOnce();
    else if (!why.isEmpty())
        Log::failure(why);
    return std::nullopt;
}

std::optional<QByteArray> opened(std::optional<QByteArray> secret)
{
    if (!secret)
        return closed(Access::Closed);
    s_access = Access::Open;
    s_closure = Closure::None;
    s_lockedReported = false;
    return secret;
}

QString deviceSecretPath()
{
    return pathOf(QString::fromLatin1(kDeviceSecretFile));
}

// Puts the secret of the device-secret file into the Secret Service and removes the file once
// the service gives the same secret back. Until then (locked, not running, refusing) the file
// stays and is used; a service that already holds another secret is left alone, since the
// items were sealed under the file's.
void moveFileIntoSecretService(SecretStore &store, const QByteArray &secret)
{
    const QString service = QString::fromLatin1(kDeviceSecretService);
    const QString account = QString::fromLatin1(kDeviceSecretAccount);
    SecretStore::Lookup found = store.find(service, account);
    if (found.status == SecretStore::Status::NotFound
        && store.store(service, account, QString::fromLatin1(kDeviceSecretLabel), secret) == SecretStore::Status::Ok)
        found = store.find(service, account);
    if (found.status != SecretStore::Status::Ok)
        return; // tried again when the keyring changes, and at the next start
    if (found.secret != secret) {
        static std::atomic_bool s_told = false;
        if (!s_told.exchange(true))
            Log::failure(
                QStringLiteral("keeping %1: the Secret Service holds another device secret").arg(deviceSecretPath()));
        s_secretInFile = false;
        return;
    }
    // Remembered before the file goes, so that a service that later loses it keeps the items closed.
    const QString marker = QString::fromLatin1(kDeviceSecretInSecretServiceKey);
    Defaults prefs(Paths::preferencesFile(), {marker});
    if (!prefs.setValue(marker, true))
        return;
    if (::unlink(QFile::encodeName(deviceSecretPath()).constData()) != 0 && errno != ENOENT)
        return;
    s_secretInFile = false;
    Log::info(QStringLiteral("moved the device secret into the Secret Service"));
}

std::optional<QByteArray> loadOrCreateDeviceSecret(SecretStore &store)
{
    QString folderError;
    if (!Paths::ensurePrivateDir(Paths::applicationSupport(), &folderError))
        return closed(Access::Closed, QStringLiteral("the sealed items are closed: %1").arg(folderError));
    const QString path = deviceSecretPath();
    const FileRead file = readFile(path, true);
    if (file.bytes) {
        if (!secretLooksRight(*file.bytes))
            return closed(Access::Closed, QStringLiteral("the sealed items are closed: %1 is damaged").arg(path));
        // A file made earlier wins: the items were sealed under it. It moves when it can.
        s_secretInFile = true;
        moveFileIntoSecretService(store, *file.bytes);
        return opened(file.bytes);
    }
    if (file.error != ENOENT) {
        return closed(Access::Closed,
            QStringLiteral("the sealed items are closed: %1 cannot be read (%2)").arg(path, errnoText(file.error)));
    }

    const QString marker = QString::fromLatin1(kDeviceSecretInSecretServiceKey);
    Defaults prefs(Paths::preferencesFile(), {marker});
    const QString service = QString::fromLatin1(kDeviceSecretService);
    const QString account = QString::fromLatin1(kDeviceSecretAccount);
    // No Secret Service at all: the file, until one runs and takes it.
    const auto withoutSecretService = [&]() -> std::optional<QByteArray> {
        if (prefs.boolValue(marker)) {
            return closed(Access::Closed,
                QStringLiteral("the sealed items are closed: their device secret is kept in the Secret Service, "
                               "which is not running"),
                Closure::SecretServiceNotRunning);
        }
        std::optional<QByteArray> secret = createDeviceSecretFile(path);
        if (secret)
            s_secretInFile = true;
        return opened(secret);
    };
    const SecretStore::Lookup found = store.find(service, account);
    switch (found.status) {
    case SecretStore::Status::Ok:
        if (secretLooksRight(found.secret))
            return opened(found.secret);
        return closed(Access::Closed,
            QStringLiteral("the sealed items are closed: the device secret in the Secret Service is damaged"));
    case SecretStore::Status::NotFound: {
        if (prefs.boolValue(marker) && anySealedItemExists()) {
            // A new secret would not open them either, and would hide that the old one is missing.
            reportLostDeviceSecretOnce();
            return closed(Access::Closed);
        }
        // A first start, or a lost secret that sealed nothing still here: nothing to keep closed.
        const std::optional<QByteArray> secret = Crypto::randomBytes(kDeviceSecretBytes);
        if (!secret)
            return closed(Access::Closed, QStringLiteral("could not make the device secret (no random bytes)"));
        switch (store.store(service, account, QString::fromLatin1(kDeviceSecretLabel), *secret)) {
        case SecretStore::Status::Ok:
            (void)prefs.setValue(marker, true);
            return opened(secret);
        case SecretStore::Status::Locked:
            // Never into a file beside the items while a keyring runs: it waits to be unlocked.
            return closed(Access::Locked);
        case SecretStore::Status::Unavailable:
            return withoutSecretService(); // it stopped meanwhile
        case SecretStore::Status::NotFound:
        case SecretStore::Status::Failed:
            break;
        }
        return closed(Access::Closed,
            QStringLiteral("the sealed items are closed for now: the Secret Service did not take the device secret"));
    }
    case SecretStore::Status::Unavailable:
        return withoutSecretService();
    case SecretStore::Status::Locked:
        return closed(Access::Locked);
    case SecretStore::Status::Failed:
        break;
    }
    return closed(Access::Closed,
        QStringLiteral("the sealed items are closed for now: the Secret Service is %1").arg(toString(found.status)));
}

std::optional<QByteArray> deviceSecret(SecretStore &store)
{
    QMutexLocker lock(&s_deviceSecretMutex);
    if (!s_deviceSecret)
        s_deviceSecret = loadOrCreateDeviceSecret(store);
    return s_deviceSecret;
}

bool writeItem(const QByteArray &data, const QString &name, Replace mode)
{
    QString error = QStringLiteral("not a plain file name");
    const bool written = isPlainName(name) && Paths::ensurePrivateDir(Paths::applicationSupport(), &error)
        && place(pathOf(name), data, mode, &error);
    if (written)
        return true;
    Log::failure(QStringLiteral("could not write %1 (%2)").arg(name, error));
    return false;
}

// The sealed file's bytes for the plaintext, under the item's key.
std::optional<QByteArray> sealItem(const QByteArray &plaintext, const QString &name, SecretStore *store)
{
    const std::optional<Crypto::SymmetricKey> itemKey = key(name, store);
    if (!itemKey) {
        Log::failure(QStringLiteral("could not write %1 (no device secret)").arg(name));
        return std::nullopt;
    }
    return Crypto::seal(*itemKey, plaintext);
}

quint64 removalsOf(const QString &name)
{
    QMutexLocker lock(&s_removalMutex);
    return s_removals.value(name);
}

} // namespace

QList<Item> items()
{
    return {
        {QString::fromLatin1(kFaceEnrollmentItem), QString::fromLatin1(kFaceService),
            QString::fromLatin1(kFaceAccount)},
        {QString::fromLatin1(kLoginPasswordItem), QString::fromLatin1(kLoginPasswordService), userName()},
        {QString::fromLatin1(kOpencodeKeyItem), QString::fromLatin1(kOpencodeService),
            QString::fromLatin1(kOpencodeAccount)},
    };
}

QString directory()
{
    const QString path = Paths::applicationSupport();
    (void)Paths::ensurePrivateDir(path); // users of the folder check again and report
    return path;
}

QString userName()
{
    std::vector<char> buffer(16384);
    passwd entry {};
    passwd *result = nullptr;
    if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &result) == 0 && result && result->pw_name)
        return QString::fromLocal8Bit(result->pw_name);
    return qEnvironmentVariable("USER");
}

bool write(const QByteArray &data, const QString &name)
{
    return writeItem(data, name, Replace::Always);
}

bool writeSecret(const QByteArray &plaintext, const QString &name, SecretStore *store)
{
    const std::optional<QByteArray> sealed = sealItem(plaintext, name, store);
    return sealed && writeItem(*sealed, name, Replace::Always);
}

std::optional<QByteArray> readSecret(const QString &name, SecretStore *store)
{
    const std::optional<QByteArray> sealed = readItemFile(name);
    if (!sealed)
        return std::nullopt;
    const std::optional<Crypto::SymmetricKey> itemKey = key(name, store);
    if (!itemKey)
        return std::nullopt; // why was logged when the device secret was looked for
    std::optional<QByteArray> plaintext = Crypto::open(*itemKey, *sealed);
    if (!plaintext)
        Log::failure(QStringLiteral("%1 could not be decrypted on this computer").arg(name));
    return plaintext;
}

bool hasItem(const QString &name)
{
    if (!isPlainName(name))
        return false;
    return ::access(QFile::encodeName(pathOf(name)).constData(), R_OK) == 0;
}

void remove(const QString &name)
{
    if (!isPlainName(name))
        return;
    QMutexLocker lock(&s_removalMutex);
    ++s_removals[name];
    ::unlink(QFile::encodeName(pathOf(name)).constData());
}

std::optional<Crypto::SymmetricKey> key(const QString &name, SecretStore *store)
{
    const std::optional<QByteArray> secret = deviceSecret(storeOrPlatform(store));
    if (!secret)
        return std::nullopt;
    QByteArray material = DeviceIdentity::fingerprint().toUtf8();
    material.append('\0').append(userName().toUtf8()).append('\0').append(*secret);
    std::optional<Crypto::SymmetricKey> derived = Crypto::hkdfSha256(material, QByteArray(kSalt), name.toUtf8());
    Crypto::wipe(material);
    return derived;
}

std::optional<QByteArray> migrateFromKeychain(
    const QString &service, const QString &account, const QString &name, bool encrypted, SecretStore *store)
{
    QMutexLocker lock(&s_migrationMutex);
    const quint64 removalsAtStart = removalsOf(name);
    if (readItemFile(name))
        return std::nullopt; // already here; its owner reads it from the file
    if (RenderMode::isActive)
        return std::nullopt;
    const QString marker = QString::fromLatin1(kMigratedMarkerPrefix) + name;
    Defaults prefs(Paths::preferencesFile(), {marker});
    if (prefs.boolValue(marker))
        return std::nullopt;

    SecretStore &keychain = storeOrPlatform(store);
    const SecretStore::Lookup found = keychain.find(service, account);
    switch (found.status) {
    case SecretStore::Status::Ok: {
        const std::optional<QByteArray> bytes
            = encrypted ? sealItem(found.secret, name, &keychain) : std::optional<QByteArray>(found.secret);
        bool forgotten = false;
        bool written = false;
        if (bytes) {
            QMutexLocker placing(&s_removalMutex);
            // Never over a file: an owner may have stored a newer item while the Keychain
            // answered; and not at all once the owner removed the item meanwhile.
            forgotten = s_removals.value(name) != removalsAtStart;
            written = forgotten || writeItem(*bytes, name, Replace::OnlyIfMissing);
        }
        if (!written)
            return std::nullopt; // no marker: the next call tries again, or finds the file
        (void)keychain.remove(service, account);
        // Should the old copy outlive its deletion, it must not come back after the file is forgotten.
        (void)prefs.setValue(marker, true);
        if (forgotten) {
            Log::info(QStringLiteral("dropped %1 from the keyring: its item was removed while it moved").arg(service));
            return std::nullopt;
        }
        Log::info(QStringLiteral("moved %1 out of the keyring").arg(service));
        return found.secret;
    }
    case SecretStore::Status::NotFound:
        (void)prefs.setValue(marker, true);
        Log::info(QStringLiteral("leaving %1 in the keyring (%2); it will not be asked for again")
                      .arg(service, toString(found.status)));
        return std::nullopt;
    case SecretStore::Status::Unavailable:
        // Common on desktops without a secret store; not worth a line at every start.
        Log::trace(QStringLiteral("no keyring to ask for %1; it will be asked for again").arg(service));
        return std::nullopt;
    case SecretStore::Status::Locked:
    case SecretStore::Status::Failed:
        break;
    }
    // A locked or refusing store may still hold the item: no marker, so a later start asks again.
    Log::info(QStringLiteral("leaving %1 in the keyring for now (%2); it will be asked for again")
                  .arg(service, toString(found.status)));
    return std::nullopt;
}

std::optional<QByteArray> readOrMoveSecret(
    const QString &service, const QString &account, const QString &name, SecretStore *store)
{
    std::optional<QByteArray> bytes = readSecret(name, store);
    if (!bytes)
        bytes = migrateFromKeychain(service, account, name, true, store);
    return bytes;
}

void dropFromKeychain(const QString &service, const std::optional<QString> &account, SecretStore *store)
{
    (void)storeOrPlatform(store).remove(service, account);
}

void sweepSupersededKeychainItems(SecretStore *store)
{
    SecretStore &keychain = storeOrPlatform(store);
    for (const Item &item : items()) {
        if (readItemFile(item.name))
            dropFromKeychain(item.service, item.account, &keychain);
    }
}

Closure closure()
{
    return s_closure;
}

Access access()
{
    return s_access;
}

Access recheck(SecretStore *store)
{
    SecretStore &keychain = storeOrPlatform(store);
    QMutexLocker lock(&s_deviceSecretMutex);
    if (!s_deviceSecret)
        s_deviceSecret = loadOrCreateDeviceSecret(keychain);
    else if (s_secretInFile)
        moveFileIntoSecretService(keychain, *s_deviceSecret);
    return s_access;
}

void resetForTesting()
{
    QMutexLocker lock(&s_deviceSecretMutex);
    s_deviceSecret.reset();
    s_secretInFile = false;
    s_access = Access::Unknown;
    s_closure = Closure::None;
    s_lostSecretReported = false;
    s_lockedReported = false;
}

} // namespace LocalStore
