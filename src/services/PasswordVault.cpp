/*
 * Checks, seals and forgets a login password, and tracks whether one is stored. Slow work, both
 * verifying and loading, runs as background jobs whose results come back as queued calls, so the
 * vault's members are not touched by the workers. Each load carries the value m_changes had at its
 * start, and finishLoading() ignores its finding if store() or forget() has moved the counter
 * since. A load that meets a locked keyring is repeated when KeyringWatch reports it open.
 */
#include "services/PasswordVault.h"

#include "core/BackgroundJobs.h"
#include "core/Publish.h"
#include "platform/Crypto.h"
#include "platform/Platform.h"
#include "platform/SecretStore.h"
#include "services/KeyringWatch.h"
#include "services/LocalStore.h"

#include <QCoreApplication>
#include <QPointer>
#include <memory>

namespace {

QString itemName()
{
    return QString::fromLatin1(LocalStore::kLoginPasswordItem);
}

// The password's UTF-8 bytes, cleared when the last holder lets go.
struct SecretBytes
{
    explicit SecretBytes(const QString &text)
        : bytes(text.toUtf8())
    {
    }
    ~SecretBytes() { Crypto::wipe(bytes); }
    // A copy would be a second holder of the bytes that this destructor's wipe need not reach; the
    // holder is passed on by shared_ptr instead.
    Q_DISABLE_COPY_MOVE(SecretBytes)
    QByteArray bytes;
};

// The same holder travels through the job and the queued call into done, so store() can seal
// exactly the bytes that were verified. An empty password also answers through the queue, so done
// does not run before check() returns.
void check(std::shared_ptr<SecretBytes> password, const QString &user, QObject *context,
    std::function<void(const AccountPassword::Result &, std::shared_ptr<SecretBytes>)> done)
{
    const QPointer<QObject> receiver(context);
    if (password->bytes.isEmpty()) {
        QMetaObject::invokeMethod(
            context, [done, password] { done(AccountPassword::Result::rejected(), password); }, Qt::QueuedConnection);
        return;
    }
    // Platform belongs to the main thread: the layer is fetched here, used on the worker.
    AccountPassword *account = &Platform::shared().get<AccountPassword>();
    BackgroundJobs::start([account, user, password, receiver, done] {
        const AccountPassword::Result result = account->verify(user, password->bytes);
        if (!receiver)
            return;
        QMetaObject::invokeMethod(
            receiver.data(), [done, result, password] { done(result, password); }, Qt::QueuedConnection);
    });
}

} // namespace

PasswordVault::PasswordVault()
    : m_account(LocalStore::userName())
{
    // Comes after m_account is set, because the load takes a copy of it.
    loadInBackground();
}

void PasswordVault::loadInBackground()
{
    // All the job needs is copied or fetched here, on the calling thread; the vault itself goes
    // along only as a guarded pointer.
    const QPointer<PasswordVault> vault(this);
    const QString service = this->service();
    const QString account = m_account;
    const quint64 changesAtStart = m_changes;
    SecretStore *keychain = &Platform::shared().get<SecretStore>();
    BackgroundJobs::start([vault, service, account, changesAtStart, keychain] {
        // Only whether it opens matters here; the bytes are cleared at once.
        std::optional<QByteArray> bytes = LocalStore::readOrMoveSecret(service, account, itemName(), keychain);
        const bool found = bytes.has_value();
        if (bytes)
            Crypto::wipe(*bytes);
        // Tells a password that is locked away from one that does not exist; only the first is
        // worth another load.
        const bool waiting
            = !found && LocalStore::access() == LocalStore::Access::Locked && LocalStore::hasItem(itemName());
        // Posted to the application object, since the vault may be gone by now; the pointer is
        // tested on the thread that runs the call.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [vault, found, waiting, changesAtStart] {
                if (vault)
                    vault->finishLoading(found, waiting, changesAtStart);
            },
            Qt::QueuedConnection);
    });
}

// For example, a load starts at count 0 and finds a password, but forget() has raised the count to
// 1 meanwhile: hasPassword stays false, and the vault still becomes loaded.
void PasswordVault::finishLoading(bool found, bool waiting, quint64 changesAtStart)
{
    // A password stored or forgotten while the load ran is newer than what the load found.
    if (m_changes == changesAtStart) {
        publish(*this, m_hasPassword, found, &PasswordVault::hasPasswordChanged);
        m_waitsForKeyring = waiting;
    }
    publish(*this, m_isLoaded, true, &PasswordVault::isLoadedChanged);
    if (!m_waitsForKeyring)
        return;
    KeyringWatch &keyring = KeyringWatch::shared();
    // Loads can meet a locked keyring more than once; the flag keeps each of them from adding
    // another connection.
    if (!m_watchesKeyring) {
        m_watchesKeyring = true;
        connect(&keyring, &KeyringWatch::accessChanged, this, &PasswordVault::onAccessChanged);
    }
    // If this emits accessChanged directly, onAccessChanged() has already cleared the waiting
    // flag, and the test below keeps a second load from starting.
    keyring.update();
    // It may have opened while the read ran, before anything waited for it.
    if (m_waitsForKeyring)
        onAccessChanged(keyring.access());
}

void PasswordVault::onAccessChanged(LocalStore::Access access)
{
    if (access != LocalStore::Access::Open || !m_waitsForKeyring)
        return;
    // Cleared before the load, so a repeated Open report does not start another; finishLoading()
    // sets it again if the keyring is found locked after all.
    m_waitsForKeyring = false;
    loadInBackground();
}

QString PasswordVault::service() const
{
    return QString::fromLatin1(LocalStore::kLoginPasswordService);
}

void PasswordVault::setHasPassword(bool hasPassword)
{
    // Changes the published flag alone, not the stored item or m_changes.
    publish(*this, m_hasPassword, hasPassword, &PasswordVault::hasPasswordChanged);
}

void PasswordVault::store(const QString &password, Done done)
{
    const QPointer<PasswordVault> self(this);
    check(std::make_shared<SecretBytes>(password), m_account, this,
        [self, done](const ValidationResult &result, const std::shared_ptr<SecretBytes> &bytes) {
            if (!self)
                return;
            if (result.kind != ValidationResult::Kind::accepted) {
                done(result);
                return;
            }
            // Saying accepted here would keep the old password unseen, and every unlock
            // would type a wrong one.
            if (!LocalStore::writeSecret(bytes->bytes, itemName())) {
                done(ValidationResult::failed(QString::fromUtf8(kNotSavedMessage)));
                return;
            }
            // Reached only after the write succeeded. Counting the change makes a load still under
            // way leave the new state alone, and the Keychain copy is dropped only now, when the
            // sealed item has replaced it. done comes last, so it already sees hasPassword as
            // true.
            ++self->m_changes;
            self->m_waitsForKeyring = false;
            self->setHasPassword(true);
            LocalStore::dropFromKeychain(self->service(), self->account());
            done(result);
        });
}

void PasswordVault::forget()
{
    LocalStore::remove(itemName());
    LocalStore::dropFromKeychain(service(), account());
    // A load that read the password before it was removed can no longer turn hasPassword back on,
    // and with the waiting flag cleared an unlocked keyring starts no new load.
    ++m_changes;
    m_waitsForKeyring = false;
    setHasPassword(false);
}

void PasswordVault::validate(const QString &password, const QString &user, QObject *context, Done done)
{
    // Only the result is passed on; nothing is stored and no vault state changes, whatever the
    // answer.
    check(std::make_shared<SecretBytes>(password), user, context,
        [done](const ValidationResult &result, const std::shared_ptr<SecretBytes> &) { done(result); });
}
