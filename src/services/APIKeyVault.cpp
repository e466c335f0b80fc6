#include "services/APIKeyVault.h"

#include "platform/Platform.h"
#include "platform/SecretStore.h"
#include "services/LocalStore.h"

#include <QCoreApplication>
#include <QPointer>
#include <QStringDecoder>
#include <QThreadPool>
#include <memory>

namespace {

std::unique_ptr<APIKeyVault> s_shared;

QString itemName()
{
    return QString::fromLatin1(LocalStore::kOpencodeKeyItem);
}

} // namespace

APIKeyVault &APIKeyVault::shared()
{
    if (!s_shared)
        s_shared.reset(new APIKeyVault);
    return *s_shared;
}

void APIKeyVault::resetSharedForTesting()
{
    s_shared.reset();
}

APIKeyVault::APIKeyVault(QObject *parent)
    : QObject(parent)
{
    SecretStore &keychain = Platform::shared().get<SecretStore>();
    // An empty plaintext still counts as a key.
    m_hasKey = LocalStore::readSecret(itemName(), &keychain).has_value();
    if (m_hasKey) {
        m_isLoaded = true;
        return;
    }
    // The Keychain may keep us waiting, so the move runs off the main thread.
    const QPointer<APIKeyVault> vault(this);
    const QString service = this->service();
    const QString account = this->account();
    const quint64 changesAtStart = m_changes;
    QThreadPool::globalInstance()->start([vault, service, account, changesAtStart, &keychain] {
        const bool moved = LocalStore::migrateFromKeychain(service, account, itemName(), true, &keychain).has_value();
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [vault, moved, changesAtStart] {
                if (vault)
                    vault->finishLoading(moved, changesAtStart);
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

void APIKeyVault::finishLoading(bool moved, quint64 changesAtStart)
{
    // A key stored or forgotten while the move ran is newer than whatever the move found.
    if (m_changes == changesAtStart)
        setHasKey(moved);
    if (!m_isLoaded) {
        m_isLoaded = true;
        emit isLoadedChanged(true);
    }
}

void APIKeyVault::store(const QString &key)
{
    const QString trimmed = key.trimmed();
    if (trimmed.isEmpty())
        return;
    if (!LocalStore::writeSecret(trimmed.toUtf8(), itemName()))
        return; // logged by the store; the old key, if any, stays
    ++m_changes;
    setHasKey(true);
    LocalStore::dropFromKeychain(service(), account());
}

void APIKeyVault::forget()
{
    LocalStore::remove(itemName());
    LocalStore::dropFromKeychain(service(), account());
    ++m_changes;
    setHasKey(false);
}

std::optional<QString> APIKeyVault::load(const QString &service, const QString &account)
{
    std::optional<QByteArray> bytes = LocalStore::readSecret(itemName());
    if (!bytes)
        bytes = LocalStore::migrateFromKeychain(service, account, itemName(), true);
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
