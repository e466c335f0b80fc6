#include "services/APIKeyVault.h"

#include "core/BackgroundJobs.h"
#include "platform/Crypto.h"
#include "platform/Platform.h"
#include "platform/SecretStore.h"
#include "services/KeyringWatch.h"
#include "services/LocalStore.h"

#include <QCoreApplication>
#include <QPointer>
#include <QStringDecoder>
#include <memory>

namespace {

QString itemName()
{
    return QString::fromLatin1(LocalStore::kOpencodeKeyItem);
}

} // namespace

APIKeyVault::APIKeyVault(QObject *parent)
    : QObject(parent)
{
    KeyringWatch &keyring = KeyringWatch::shared();
    connect(&keyring, &KeyringWatch::accessChanged, this, &APIKeyVault::onAccessChanged);
    // Even a sealed file needs the device secret, which may wait on the keyring for seconds.
    loadInBackground();
}

APIKeyVault::~APIKeyVault()
{
    dropPending();
}

void APIKeyVault::loadInBackground()
{
    const QPointer<APIKeyVault> vault(this);
    const QString service = this->service();
    const QString account = this->account();
    const quint64 changesAtStart = m_changes;
    SecretStore *keychain = &Platform::shared().get<SecretStore>();
    BackgroundJobs::start([vault, service, account, changesAtStart, keychain] {
        Found found;
        // An empty plaintext still counts as a key.
        found.key = LocalStore::readSecret(itemName(), keychain).has_value();
        if (!found.key && LocalStore::access() == LocalStore::Access::Locked)
            found.waiting = LocalStore::hasItem(itemName());
        else if (!found.key)
            found.key = LocalStore::migrateFromKeychain(service, account, itemName(), true, keychain).has_value();
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [vault, found, changesAtStart] {
                if (vault)
                    vault->finishLoading(found, changesAtStart);
            },
            Qt::QueuedConnection);
    });
}

QString APIKeyVault::service() const
{
    return QString::fromLatin1(LocalStore::kOpencodeService);
}

QString APIKeyVault::account() const
{
    return QString::fromLatin1(LocalStore::kOpencodeAccount);
}

void APIKeyVault::finishLoading(Found found, quint64 changesAtStart)
{
    KeyringWatch::shared().update();
    // A key stored or forgotten while the read ran is newer than whatever the read found.
    if (m_changes == changesAtStart) {
        setHasKey(found.key || found.waiting);
        setLocked(found.waiting);
    }
    if (!m_isLoaded) {
        m_isLoaded = true;
        emit isLoadedChanged(true);
    }
}

void APIKeyVault::onAccessChanged(LocalStore::Access access)
{
    if (access != LocalStore::Access::Open || !m_isLocked)
        return;
    if (!m_pendingKey.isNull()) {
        const Kept kept = writePending(); // NotKept is logged by the store
        if (kept == Kept::WaitsForKeyring)
            return; // locked again meanwhile: the answer to the unlock settles it
        setWaiting(false);
        emit waitEnded(kept);
    } else {
        loadInBackground(); // whether the stored key opens is known only now
    }
}

void APIKeyVault::onUnlockAnswered(bool unlocked)
{
    // Unlocked, the key was written as the keyring opened. Otherwise it keeps waiting, in
    // case the keyring is unlocked some other way, and whoever shows it says so.
    if (!unlocked && m_isWaiting)
        emit unlockDeclined();
}

APIKeyVault::Kept APIKeyVault::store(const QString &key)
{
    const QString trimmed = key.trimmed();
    if (trimmed.isEmpty())
        return Kept::Stored;
    dropPending();
    m_pendingKey = trimmed.toUtf8();
    const Kept kept = writePending();
    if (kept != Kept::NotKept)
        ++m_changes;
    setWaiting(kept == Kept::WaitsForKeyring);
    if (kept == Kept::WaitsForKeyring) {
        // The keyring's own prompt asks for its password; its answer settles the key.
        KeyringWatch::shared().unlock([vault = QPointer<APIKeyVault>(this)](bool unlocked) {
            if (vault)
                vault->onUnlockAnswered(unlocked);
        });
    }
    return kept;
}

APIKeyVault::Kept APIKeyVault::writePending()
{
    const bool written = LocalStore::writeSecret(m_pendingKey, itemName());
    KeyringWatch &keyring = KeyringWatch::shared();
    keyring.update();
    if (!written) {
        if (keyring.isLocked()) {
            setLocked(true); // written once the keyring opens
            keyring.recheck(); // it may have opened since it was last looked at
            return Kept::WaitsForKeyring;
        }
        dropPending(); // logged by the store; the old key, if any, stays
        return Kept::NotKept;
    }
    dropPending();
    setHasKey(true);
    setLocked(false);
    LocalStore::dropFromKeychain(service(), account());
    return Kept::Stored;
}

void APIKeyVault::forget()
{
    dropPending();
    setWaiting(false);
    LocalStore::remove(itemName());
    LocalStore::dropFromKeychain(service(), account());
    ++m_changes;
    setHasKey(false);
    setLocked(false); // nothing waits for the keyring any more
}

void APIKeyVault::dropPending()
{
    Crypto::wipe(m_pendingKey);
    m_pendingKey = QByteArray();
}

void APIKeyVault::setWaiting(bool waiting)
{
    if (m_isWaiting == waiting)
        return;
    m_isWaiting = waiting;
    emit isWaitingChanged(waiting);
}

std::optional<QString> APIKeyVault::load(const QString &service, const QString &account)
{
    const std::optional<QByteArray> bytes = LocalStore::readOrMoveSecret(service, account, itemName());
    if (!bytes)
        return std::nullopt;
    // Strict decoding: a key that is not valid UTF-8 is no key.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(*bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

void APIKeyVault::setHasKey(bool hasKey)
{
    if (m_hasKey == hasKey)
        return;
    m_hasKey = hasKey;
    emit hasKeyChanged(hasKey);
}

void APIKeyVault::setLocked(bool locked)
{
    if (m_isLocked == locked)
        return;
    m_isLocked = locked;
    emit isLockedChanged(locked);
}
