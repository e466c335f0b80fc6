/*
 * Speaks the Secret Service D-Bus protocol from memory, so client code can store, find and read
 * secrets against it. The virtual object dispatches each call by path and member on its own
 * thread, while the FakeSecretService methods read and change the same State from the test's side
 * under one mutex. A client opens a session first and names it in CreateItem and GetSecret, where
 * its key decides whether the secret travels encrypted; State holds plaintext. With the collection
 * locked, Unlock hands out a prompt path, Prompt marks it as shown, and answerPrompt() ends the
 * exchange with Completed.
 */
#include "support/FakeSecretService.h"

#include "platform/Crypto.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <utility>

namespace {

const QString kRoot = QStringLiteral("/org/freedesktop/secrets");
const QString kCollection = QStringLiteral("/org/freedesktop/secrets/collection/login");
const QString kSessionPrefix = QStringLiteral("/org/freedesktop/secrets/session/");
const QString kPromptPrefix = QStringLiteral("/org/freedesktop/secrets/prompt/");
const QString kNone = QStringLiteral("/");
const QString kEncrypted = QStringLiteral("dh-ietf1024-sha256-aes128-cbc-pkcs7");
const QString kNotSupported = QStringLiteral("org.freedesktop.DBus.Error.NotSupported");

using Attributes = QMap<QString, QString>;

// Subset test: an item may carry more attributes than were asked for. Wanting service=a matches an
// item with service=a and account=b, and an empty request matches every item.
bool matches(const Attributes &item, const Attributes &wanted)
{
    for (auto it = wanted.begin(); it != wanted.end(); ++it) {
        if (item.value(it.key()) != it.value())
            return false;
    }
    return true;
}

} // namespace

// Answers every path under /org/freedesktop/secrets, on the service's thread.
class FakeSecretServiceObject final : public QDBusVirtualObject
{
public:
    explicit FakeSecretServiceObject(std::shared_ptr<FakeSecretService::State> state)
        : m_state(std::move(state))
    {
    }

    QString introspect(const QString &) const override { return QString(); }

    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        // Held for the whole call, so the test-side methods see its changes complete or not at
        // all. The mutex is not recursive: answer() and createItem() must not lock it again.
        QMutexLocker lock(&m_state->mutex);
        connection.send(answer(message));
        return true;
    }

private:
    QDBusMessage answer(const QDBusMessage &message)
    {
        const QString path = message.path();
        const QString member = message.member();
        const QVariantList args = message.arguments();
        if (path == kRoot && member == QLatin1String("OpenSession")) {
            const QString algorithm = args.value(0).toString();
            // Recorded before the choice below, so refused algorithms show up in
            // sessionAlgorithms() too.
            m_state->algorithms << algorithm;
            QByteArray key;
            QVariant output = QString();
            // An encrypted request that is not on offer falls through to the next branch and gets
            // NotSupported, on which a client can retry with "plain".
            if (algorithm == kEncrypted && m_state->offersEncryption) {
                const QByteArray clientKey = qdbus_cast<QDBusVariant>(args.value(1)).variant().toByteArray();
                const auto pair = Crypto::dhIetf1024KeyPair();
                // Each session gets a new key pair. The AES key comes from the service's private
                // key and the client's public key; the client derives the same key from the public
                // key returned to it.
                const auto shared = pair ? Crypto::dhIetf1024SessionKey(pair->privateKey, clientKey) : std::nullopt;
                if (!shared)
                    return message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs"), "key");
                key = *shared;
                output = pair->publicKey;
            } else if (algorithm != QLatin1String("plain")) {
                return message.createErrorReply(kNotSupported, algorithm);
            }
            // Sessions, prompts and items draw on one counter, so a number is not shared between
            // them: if the first session gets 1, an item created next gets 2.
            const QString session = kSessionPrefix + QString::number(m_state->nextId++);
            m_sessions.insert(session, key);
            ++m_state->openSessions;
            return message.createReply(
                {QVariant::fromValue(QDBusVariant(output)), QVariant::fromValue(QDBusObjectPath(session))});
        }
        if (path == kRoot && member == QLatin1String("SearchItems")) {
            const Attributes wanted = qdbus_cast<Attributes>(args.value(0));
            QList<QDBusObjectPath> unlocked;
            QList<QDBusObjectPath> locked;
            for (auto it = m_state->items.begin(); it != m_state->items.end(); ++it) {
                // The lock covers the whole collection, so the matches all land in one list and
                // the other stays empty.
                if (matches(it->attributes, wanted))
                    (m_state->collectionLocked ? locked : unlocked) << QDBusObjectPath(it.key());
            }
            return message.createReply({QVariant::fromValue(unlocked), QVariant::fromValue(locked)});
        }
        if (path == kRoot && member == QLatin1String("ReadAlias")) {
            const bool known = args.value(0).toString() == QLatin1String("default") && m_state->hasDefaultCollection;
            return message.createReply({QVariant::fromValue(QDBusObjectPath(known ? kCollection : kNone))});
        }
        if (path == kRoot && member == QLatin1String("Unlock")) {
            const auto objects = qdbus_cast<QList<QDBusObjectPath>>(args.value(0));
            if (!m_state->collectionLocked)
                return message.createReply({QVariant::fromValue(objects), QVariant::fromValue(QDBusObjectPath(kNone))});
            // A keyring asks for its password first: the caller shows the prompt.
            const QString prompt = kPromptPrefix + QString::number(m_state->nextId++);
            m_prompts << prompt;
            return message.createReply(
                {QVariant::fromValue(QList<QDBusObjectPath>()), QVariant::fromValue(QDBusObjectPath(prompt))});
        }
        if (m_prompts.contains(path) && member == QLatin1String("Prompt")) {
            // A prompt can be shown once: its path is forgotten here, and a second Prompt on it
            // ends in NoSuchObject. A newer prompt replaces shownPrompt, so answerPrompt() settles
            // the latest.
            ++m_state->promptsShown;
            m_state->shownPrompt = path;
            m_prompts.removeAll(path);
            return message.createReply();
        }
        if (path == kCollection && member == QLatin1String("CreateItem"))
            return createItem(message);
        if (m_sessions.contains(path) && member == QLatin1String("Close")) {
            m_sessions.remove(path);
            --m_state->openSessions;
            return message.createReply();
        }
        if (m_state->items.contains(path) && member == QLatin1String("GetSecret")) {
            // Checked before the session, so a locked collection gives IsLocked even for an
            // unknown session.
            if (m_state->collectionLocked)
                return message.createErrorReply(QStringLiteral("org.freedesktop.Secret.Error.IsLocked"), "locked");
            const QString session = qdbus_cast<QDBusObjectPath>(args.value(0)).path();
            if (!m_sessions.contains(session))
                return message.createErrorReply(QStringLiteral("org.freedesktop.Secret.Error.NoSession"), session);
            QByteArray parameters;
            QByteArray value = m_state->items.value(path).secret;
            // An encrypted session gets a fresh random block as CBC initialisation vector with
            // each reply, sent in parameters. A plain session has an empty key, so parameters stay
            // empty and the value goes out as stored.
            if (const QByteArray key = m_sessions.value(session); !key.isEmpty()) {
                parameters = *Crypto::randomBytes(Crypto::kAesBlockBytes);
                value = *Crypto::aes128CbcEncrypt(key, parameters, value);
            }
            QDBusArgument secret;
            // The protocol fixes the field order: session, parameters, value, content type.
            // createItem() reads the same order.
            secret.beginStructure();
            secret << QDBusObjectPath(session) << parameters << value << QStringLiteral("text/plain");
            secret.endStructure();
            return message.createReply({QVariant::fromValue(secret)});
        }
        if (m_state->items.contains(path) && member == QLatin1String("Delete")) {
            if (m_state->collectionLocked)
                return message.createErrorReply(QStringLiteral("org.freedesktop.Secret.Error.IsLocked"), "locked");
            m_state->items.remove(path);
            return message.createReply({QVariant::fromValue(QDBusObjectPath(kNone))});
        }
        return message.createErrorReply(QStringLiteral("org.freedesktop.Secret.Error.NoSuchObject"), path);
    }

    QDBusMessage createItem(const QDBusMessage &message)
    {
        const QVariantList args = message.arguments();
        if (m_state->collectionLocked) {
            // A locked collection asks for a prompt instead of creating anything.
            return message.createReply({QVariant::fromValue(QDBusObjectPath(kNone)),
                QVariant::fromValue(QDBusObjectPath(QStringLiteral("/org/freedesktop/secrets/prompt/1")))});
        }
        const QVariantMap properties = qdbus_cast<QVariantMap>(args.value(0));
        FakeSecretService::Item item;
        item.label = properties.value(QStringLiteral("org.freedesktop.Secret.Item.Label")).toString();
        item.attributes
            = qdbus_cast<Attributes>(properties.value(QStringLiteral("org.freedesktop.Secret.Item.Attributes")));
        const QDBusArgument secret = args.value(1).value<QDBusArgument>();
        QDBusObjectPath session;
        QByteArray parameters;
        QString contentType;
        secret.beginStructure();
        // item.secret first holds the bytes as sent; for an encrypted session the plaintext
        // replaces them below. The item is inserted only after the session and decryption checks,
        // so a call that fails there stores nothing.
        secret >> session >> parameters >> item.secret >> contentType;
        secret.endStructure();
        if (!m_sessions.contains(session.path()))
            return message.createErrorReply(QStringLiteral("org.freedesktop.Secret.Error.NoSession"), session.path());
        if (const QByteArray key = m_sessions.value(session.path()); !key.isEmpty()) {
            const auto plaintext = Crypto::aes128CbcDecrypt(key, parameters, item.secret);
            if (!plaintext)
                return message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs"), "secret");
            item.secret = *plaintext;
        }

        QString path;
        // Argument 2 is the replace flag. Replacing needs equal attribute maps, not the subset
        // test of matches(): service=a alone does not replace service=a with account=b. A match
        // keeps its path and gets the new label and secret; among several, the last in path order
        // is taken. Without a match or the flag, a new path is made.
        if (args.value(2).toBool()) {
            for (auto it = m_state->items.begin(); it != m_state->items.end(); ++it) {
                if (it->attributes == item.attributes)
                    path = it.key();
            }
        }
        if (path.isEmpty())
            path = kCollection + QLatin1Char('/') + QString::number(m_state->nextId++);
        m_state->items.insert(path, item);
        return message.createReply(
            {QVariant::fromValue(QDBusObjectPath(path)), QVariant::fromValue(QDBusObjectPath(kNone))});
    }

    std::shared_ptr<FakeSecretService::State> m_state;
    QMap<QString, QByteArray> m_sessions; // path → AES key, empty for "plain"
    QStringList m_prompts; // made by Unlock, not shown yet
};

// Relies on m_ownBus being declared before m_bus: members initialise in declaration order, and
// m_bus refers to the bus just made.
FakeSecretService::FakeSecretService()
    : m_ownBus(std::make_unique<PrivateBus>())
    , m_bus(*m_ownBus)
{
    serve();
}

FakeSecretService::FakeSecretService(PrivateBus &bus)
    : m_bus(bus)
{
    serve();
}

// Puts the object on the bus and starts its thread. On a bus that is not running it returns early:
// isServing() stays false and the thread is not started, in which case the destructor's quit() and
// wait() have no effect.
void FakeSecretService::serve()
{
    qDBusRegisterMetaType<Attributes>();
    if (!m_bus.isRunning())
        return;
    m_server = m_bus.newConnection();
    m_object = std::make_unique<FakeSecretServiceObject>(m_state);
    // The chain stops at the first failure. The name is claimed last, so a client that sees the
    // name finds the object registered. SubPath routes calls for the paths below the root, such as
    // sessions and items, to this one object.
    m_serving = m_server.isConnected()
        && m_server.registerVirtualObject(kRoot, m_object.get(), QDBusConnection::SubPath)
        && m_server.registerService(QStringLiteral("org.freedesktop.secrets"));
    // Moved only once registered: registering gives the object a child on this thread.
    m_thread.start();
    m_object->moveToThread(&m_thread);
}

// The order matters: off the bus first so that no new calls arrive, then the thread is stopped and
// joined, so m_object and m_thread are destroyed with nothing running.
FakeSecretService::~FakeSecretService()
{
    m_server.unregisterService(QStringLiteral("org.freedesktop.secrets"));
    m_server.unregisterObject(kRoot, QDBusConnection::UnregisterTree);
    m_thread.quit();
    m_thread.wait();
}

QDBusConnection FakeSecretService::clientBus() const
{
    return m_bus.connection();
}

// Writes straight to the state, so it needs no session and works while the collection is locked.
void FakeSecretService::addItem(const QString &service, const QString &account, const QByteArray &secret)
{
    QMutexLocker lock(&m_state->mutex);
    const QString path = kCollection + QLatin1Char('/') + QString::number(m_state->nextId++);
    m_state->items.insert(path,
        {{{QStringLiteral("service"), service}, {QStringLiteral("account"), account}},
            QStringLiteral("added by the test"), secret});
}

// Returns a copy of the first match in path order, in plaintext and regardless of the lock. Paths
// sort as text, so item 10 comes before item 2.
std::optional<FakeSecretService::Item> FakeSecretService::item(const QString &service, const QString &account) const
{
    QMutexLocker lock(&m_state->mutex);
    for (const Item &item : m_state->items) {
        if (item.attributes.value(QStringLiteral("service")) == service
            && item.attributes.value(QStringLiteral("account")) == account)
            return item;
    }
    return std::nullopt;
}

int FakeSecretService::itemCount() const
{
    QMutexLocker lock(&m_state->mutex);
    return int(m_state->items.size());
}

void FakeSecretService::setCollectionLocked(bool locked)
{
    {
        QMutexLocker lock(&m_state->mutex);
        // Setting the same value again sends no signals.
        if (m_state->collectionLocked == locked)
            return;
        m_state->collectionLocked = locked;
    }
    // The signals follow the state change, with the mutex released, so a client that reacts by
    // calling back finds the new lock state.
    QDBusMessage changed = QDBusMessage::createSignal(
        kRoot, QStringLiteral("org.freedesktop.Secret.Service"), QStringLiteral("CollectionChanged"));
    changed << QVariant::fromValue(QDBusObjectPath(kCollection));
    m_server.send(changed);
    QDBusMessage properties = QDBusMessage::createSignal(
        kCollection, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("PropertiesChanged"));
    properties << QStringLiteral("org.freedesktop.Secret.Collection")
               << QVariantMap {{QStringLiteral("Locked"), locked}} << QStringList();
    m_server.send(properties);
}

void FakeSecretService::setOffersEncryption(bool offers)
{
    QMutexLocker lock(&m_state->mutex);
    m_state->offersEncryption = offers;
}

QStringList FakeSecretService::sessionAlgorithms() const
{
    QMutexLocker lock(&m_state->mutex);
    return m_state->algorithms;
}

void FakeSecretService::setHasDefaultCollection(bool has)
{
    QMutexLocker lock(&m_state->mutex);
    m_state->hasDefaultCollection = has;
}

int FakeSecretService::openSessions() const
{
    QMutexLocker lock(&m_state->mutex);
    return m_state->openSessions;
}

int FakeSecretService::promptsShown() const
{
    QMutexLocker lock(&m_state->mutex);
    return m_state->promptsShown;
}

// Settles the prompt last shown. With none waiting, before any Prompt call or after an earlier
// answer, it returns false and sends nothing; false also results when Completed could not be sent.
bool FakeSecretService::answerPrompt(bool unlock)
{
    QString prompt;
    {
        QMutexLocker lock(&m_state->mutex);
        // Taken and cleared in one step, so a prompt is answered once. The mutex must be free
        // again before setCollectionLocked(), which takes it itself.
        prompt = std::exchange(m_state->shownPrompt, QString());
    }
    if (prompt.isEmpty())
        return false;
    // The collection opens before Completed goes out, so a client that retries on Completed finds
    // it unlocked.
    if (unlock)
        setCollectionLocked(false);
    QDBusMessage completed
        = QDBusMessage::createSignal(prompt, QStringLiteral("org.freedesktop.Secret.Prompt"), QStringLiteral("Completed"));
    const QList<QDBusObjectPath> unlocked = unlock ? QList<QDBusObjectPath> {QDBusObjectPath(kCollection)}
                                                   : QList<QDBusObjectPath> {};
    // The first argument is the dismissed flag: unlock true sends false with the collection's
    // path, unlock false sends true with an empty list.
    completed << !unlock << QVariant::fromValue(QDBusVariant(QVariant::fromValue(unlocked)));
    return m_server.send(completed);
}
