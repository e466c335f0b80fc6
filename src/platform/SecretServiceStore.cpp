/*
 * Keeps secrets in the desktop keyring by talking to the Secret Service over D-Bus. Finding,
 * storing and removing use blocking calls: they check that the service can be reached, search by
 * attributes or look up the default collection, and open a session only when a secret has to cross
 * the bus. A session is encrypted unless the service says it cannot do that, which the store then
 * remembers. These calls never show a prompt and report Locked instead. Unlocking, the one
 * operation that may prompt, and watching for changes run on signals and callbacks without
 * blocking.
 */
#include "platform/SecretServiceStore.h"

#include "core/Log.h"
#include "platform/Crypto.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <utility>

namespace {

constexpr auto kBusName = "org.freedesktop.secrets";
constexpr auto kServicePath = "/org/freedesktop/secrets";
constexpr auto kServiceInterface = "org.freedesktop.Secret.Service";
constexpr auto kItemInterface = "org.freedesktop.Secret.Item";
constexpr auto kCollectionInterface = "org.freedesktop.Secret.Collection";
constexpr auto kSessionInterface = "org.freedesktop.Secret.Session";
constexpr auto kPromptInterface = "org.freedesktop.Secret.Prompt";
constexpr auto kLockedError = "org.freedesktop.Secret.Error.IsLocked";
constexpr auto kNoSuchObjectError = "org.freedesktop.Secret.Error.NoSuchObject";
// The one error that lets openSession fall back to a plain session. Others end the attempt.
constexpr auto kNotSupportedError = "org.freedesktop.DBus.Error.NotSupported";
constexpr auto kPropertiesInterface = "org.freedesktop.DBus.Properties";
// Long enough for the bus to start a service on demand; a running one answers at once.
constexpr int kCallTimeoutMs = 5000;
// A D-Bus object path cannot be empty, so the service sends the root path to say "none". It is
// compared with prompts and also with the default collection's path.
constexpr auto kNoPrompt = "/";
// Errors that mean no service is there to answer.
const QList<QDBusError::ErrorType> kGoneErrors {QDBusError::ServiceUnknown, QDBusError::NoReply, QDBusError::Timeout,
    QDBusError::TimedOut, QDBusError::Disconnected, QDBusError::NoServer};

using Attributes = QMap<QString, QString>;

// Builds the attributes that both identify a new item and find it again. Without an account the
// search matches the items of every account under the service, since SearchItems returns items
// that have at least the given attributes.
Attributes attributes(const QString &service, const std::optional<QString> &account)
{
    Attributes result {{QStringLiteral("service"), service}};
    if (account)
        result.insert(QStringLiteral("account"), *account);
    return result;
}

QString text(const char *latin1)
{
    return QString::fromLatin1(latin1);
}

// The Secret Service's Secret struct, (oayays): session, parameters (the IV of an encrypted
// session), value, content type.
QDBusArgument secretArgument(const QString &session, const QByteArray &parameters, const QByteArray &value)
{
    QDBusArgument argument;
    // The structure bracket makes the four values one struct argument; without it they would be
    // marshalled as four separate ones. The order must match the signature.
    argument.beginStructure();
    argument << QDBusObjectPath(session) << parameters << value << QStringLiteral("application/octet-stream");
    argument.endStructure();
    return argument;
}

// What an answer that is no reply says about the service.
SecretStore::Status statusOf(const QDBusMessage &answer)
{
    // The service's own errors are compared by name, because QDBusError has types only for the
    // standard D-Bus ones. Those are then matched by type: a call that timed out with NoReply, for
    // example, becomes Unavailable, and an error in neither group becomes Failed.
    const QString error = answer.errorName();
    if (error == text(kLockedError))
        return SecretStore::Status::Locked;
    if (error == text(kNoSuchObjectError))
        return SecretStore::Status::NotFound;
    if (kGoneErrors.contains(QDBusError(answer).type()))
        return SecretStore::Status::Unavailable;
    return SecretStore::Status::Failed;
}

} // namespace

// One unlock, without waiting on the bus: the locked items (else the default collection),
// Service.Unlock on them, and the prompt the service may want shown, whose Completed signal
// tells whether the user unlocked or dismissed it.
class SecretServiceUnlock final : public QObject
{
    Q_OBJECT

public:
    // The object lives until finish deletes it or its parent goes, whichever is first. In the
    // second case done is not called.
    SecretServiceUnlock(QDBusConnection bus, std::function<void(SecretStore::Status)> done, QObject *parent)
        : QObject(parent)
        , m_bus(std::move(bus))
        , m_done(std::move(done))
    {
    }

    void start(const QString &service, const QString &account)
    {
        // SearchItems answers with two lists, unlocked items first and locked ones second. Only
        // the second is looked at, so items that are already open lead to the default collection
        // just as an empty result does.
        call(text(kServicePath), text(kServiceInterface), QStringLiteral("SearchItems"),
            {QVariant::fromValue(attributes(service, account))}, [this](const QDBusMessage &found) {
                const auto locked = qdbus_cast<QList<QDBusObjectPath>>(found.arguments().value(1));
                if (!locked.isEmpty()) {
                    unlock(locked);
                    return;
                }
                // Nothing kept yet: the collection new items go to.
                call(text(kServicePath), text(kServiceInterface), QStringLiteral("ReadAlias"),
                    {QStringLiteral("default")}, [this](const QDBusMessage &alias) {
                        // A missing argument converts to an empty path, so a short answer and the
                        // root path both end as NotFound: there is nothing to unlock.
                        const QString collection = alias.arguments().value(0).value<QDBusObjectPath>().path();
                        if (collection.isEmpty() || collection == text(kNoPrompt))
                            finish(SecretStore::Status::NotFound);
                        else
                            unlock({QDBusObjectPath(collection)});
                    });
            });
    }

private Q_SLOTS:
    // A dismissed prompt leaves things as they were, hence Locked. The signal's second argument
    // holds the unlocked objects and is not needed for the status.
    void completed(bool dismissed, const QDBusVariant &)
    {
        finish(dismissed ? SecretStore::Status::Locked : SecretStore::Status::Ok);
    }

private:
    void unlock(const QList<QDBusObjectPath> &objects)
    {
        call(text(kServicePath), text(kServiceInterface), QStringLiteral("Unlock"), {QVariant::fromValue(objects)},
            [this](const QDBusMessage &unlocked) {
                // Unlock answers with the objects it opened at once and the path of a prompt for
                // the rest. No prompt means the work is done; otherwise the result is known only
                // when Completed arrives.
                const QString prompt = unlocked.arguments().value(1).value<QDBusObjectPath>().path();
                if (prompt.isEmpty() || prompt == text(kNoPrompt)) {
                    finish(SecretStore::Status::Ok); // open already, or opened without asking
                    return;
                }
                m_prompt = prompt;
                // Connected before Prompt is called, so a prompt that completes quickly is not
                // missed. The path is kept in m_prompt because finish needs it to disconnect.
                m_bus.connect(text(kBusName), m_prompt, text(kPromptInterface), QStringLiteral("Completed"), this,
                    SLOT(completed(bool, QDBusVariant)));
                // No window of ours to stand over: the service places its prompt itself. The
                // answer comes as Completed, however long the user takes.
                call(m_prompt, text(kPromptInterface), QStringLiteral("Prompt"), {QString()}, [](const QDBusMessage &) {});
            });
    }

    // Sends one step of the chain and runs next only when a proper reply comes. An error at any
    // step ends the whole unlock through finish, so the callbacks above need not deal with errors.
    // No timeout is passed, so the library's default applies instead of kCallTimeoutMs.
    void call(const QString &path, const QString &interface, const QString &method, const QVariantList &arguments,
        std::function<void(const QDBusMessage &)> next)
    {
        QDBusMessage message = QDBusMessage::createMethodCall(text(kBusName), path, interface, method);
        message.setArguments(arguments);
        auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(message), this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, next = std::move(next)] {
            watcher->deleteLater();
            const QDBusMessage answer = watcher->reply();
            if (answer.type() != QDBusMessage::ReplyMessage)
                finish(statusOf(answer));
            else
                next(answer);
        });
    }

    void finish(SecretStore::Status status)
    {
        // An empty m_done means the result was already given. This keeps a second ending, such as
        // Completed after a failed Prompt call, from reporting twice.
        if (!m_done)
            return;
        if (!m_prompt.isEmpty()) {
            m_bus.disconnect(text(kBusName), m_prompt, text(kPromptInterface), QStringLiteral("Completed"), this,
                SLOT(completed(bool, QDBusVariant)));
        }
        // The callback is moved out first, so a finish that happens while it runs finds m_done
        // empty. It is called last and from a local, so no member is used after the caller's code
        // has run.
        const std::function<void(SecretStore::Status)> done = std::exchange(m_done, {});
        deleteLater();
        done(status);
    }

    QDBusConnection m_bus;
    std::function<void(SecretStore::Status)> m_done;
    QString m_prompt;
};

// Receives the service's change signals on the main thread and passes them on. Unlocking
// shows as CollectionChanged and as a Locked property that changes; a keyring created, or a
// service that starts or stops, is worth a new look too.
class SecretServiceWatch final : public QObject
{
    Q_OBJECT

    static constexpr std::pair<const char *, const char *> kSignals[] = {
        {kServiceInterface, "CollectionChanged"},
        {kServiceInterface, "CollectionCreated"},
        {kPropertiesInterface, "PropertiesChanged"},
    };

public:
    SecretServiceWatch(QDBusConnection bus, std::function<void()> changed)
        : m_bus(std::move(bus))
        , m_changed(std::move(changed))
    {
        // The empty path matches signals from every object of the service. That is needed because
        // collections have paths of their own, which are not known in advance.
        for (const auto &[interface, member] : kSignals) {
            m_bus.connect(
                text(kBusName), QString(), text(interface), text(member), this, SLOT(signalled(QDBusMessage)));
        }
        // A service that starts, stops or is replaced changes the owner of the name without
        // necessarily sending any of the signals above, so this is followed separately.
        auto *owner = new QDBusServiceWatcher(text(kBusName), m_bus, QDBusServiceWatcher::WatchForOwnerChange, this);
        QObject::connect(owner, &QDBusServiceWatcher::serviceOwnerChanged, this, [this] { m_changed(); });
    }

    ~SecretServiceWatch() override
    {
        // Disconnecting takes the same path, interface, member and slot as connecting; going
        // through the same table keeps the two in step.
        for (const auto &[interface, member] : kSignals) {
            m_bus.disconnect(
                text(kBusName), QString(), text(interface), text(member), this, SLOT(signalled(QDBusMessage)));
        }
    }

private Q_SLOTS:
    void signalled(const QDBusMessage &message)
    {
        // Only a collection's properties matter, not those of its items.
        if (message.member() == QLatin1String("PropertiesChanged")
            && message.arguments().value(0).toString() != text(kCollectionInterface))
            return;
        // No detail of the change is passed on. The receiver learns only that an earlier answer,
        // such as Locked, may no longer hold.
        m_changed();
    }

private:
    QDBusConnection m_bus;
    std::function<void()> m_changed;
};

std::unique_ptr<SecretStore> SecretStore::createSystem()
{
    return std::make_unique<SecretServiceStore>(QDBusConnection::sessionBus());
}

SecretServiceStore::SecretServiceStore(const QDBusConnection &bus)
    : m_bus(bus)
{
    // QtDBus can marshal the attribute map inside a QVariant only once its type is registered, so
    // this must happen before the first search or CreateItem.
    qDBusRegisterMetaType<Attributes>();
}

SecretServiceStore::~SecretServiceStore() = default;

void SecretServiceStore::unlock(const QString &service, const QString &account, std::function<void(Status)> done)
{
    // Without a bus done is called before unlock returns; in the other case it is called later
    // from the event loop. Callers must be ready for both.
    if (!m_bus.isConnected()) {
        done(Status::Unavailable);
        return;
    }
    // Owned by the store, so one still waiting for its prompt goes with it, telling no one.
    if (!m_unlocks)
        m_unlocks = std::make_unique<QObject>();
    (new SecretServiceUnlock(m_bus, std::move(done), m_unlocks.get()))->start(service, account);
}

void SecretServiceStore::watch(std::function<void()> changed)
{
    // The old watch disconnects in its destructor before a new one is made, so at most one is
    // active. Passing an empty function just stops watching.
    m_watch.reset();
    if (changed && m_bus.isConnected())
        m_watch = std::make_unique<SecretServiceWatch>(m_bus, std::move(changed));
}

// Tells whether a call has a chance of being answered, so that a system without a keyring gives
// Unavailable at once. find, findAny, store and remove all ask it first.
bool SecretServiceStore::serviceReachable() const
{
    if (!m_bus.isConnected())
        return false;
    QDBusConnectionInterface *daemon = m_bus.interface();
    if (!daemon)
        return false;
    if (daemon->isServiceRegistered(text(kBusName)).value())
        return true;
    // A service that is installed but not yet running counts as reachable, because the bus starts
    // it when the first message is sent.
    return daemon->activatableServiceNames().value().contains(text(kBusName));
}

SecretServiceStore::Reply SecretServiceStore::call(
    const QString &path, const QString &interface, const QString &method, const QVariantList &arguments) const
{
    QDBusMessage message = QDBusMessage::createMethodCall(text(kBusName), path, interface, method);
    message.setArguments(arguments);
    // Blocks the calling thread until the reply comes or kCallTimeoutMs is over. The message is
    // returned along with the status because openEncryptedSession still needs the exact error
    // name.
    Reply reply {Status::Ok, m_bus.call(message, QDBus::Block, kCallTimeoutMs)};
    if (reply.message.type() != QDBusMessage::ReplyMessage)
        reply.status = statusOf(reply.message);
    return reply;
}

SecretServiceStore::Reply SecretServiceStore::search(
    const QString &service, const std::optional<QString> &account) const
{
    return call(text(kServicePath), text(kServiceInterface), QStringLiteral("SearchItems"),
        {QVariant::fromValue(attributes(service, account))});
}

std::optional<SecretServiceStore::Session> SecretServiceStore::openEncryptedSession(
    Status *status, bool *unsupported) const
{
    *unsupported = false;
    // The key agreement starts with a fresh key pair for each session. Only the public half is
    // sent; the service answers with its own, and both sides derive the same AES key.
    const std::optional<Crypto::DhKeyPair> pair = Crypto::dhIetf1024KeyPair();
    if (!pair) {
        *status = Status::Failed;
        return std::nullopt;
    }
    const Reply reply = call(text(kServicePath), text(kServiceInterface), QStringLiteral("OpenSession"),
        {text(kEncryptedAlgorithm), QVariant::fromValue(QDBusVariant(pair->publicKey))});
    *status = reply.status;
    // unsupported is set only for NotSupported. A timeout or any other error leaves it false, so
    // that a passing failure does not make openSession send secrets unencrypted.
    if (reply.status != Status::Ok) {
        *unsupported = reply.message.errorName() == text(kNotSupportedError);
        return std::nullopt;
    }
    const QVariantList arguments = reply.message.arguments();
    // OpenSession answers with the service's public key in a variant, then the session's path.
    // Missing arguments give an empty path or key and are caught by the test below.
    Session session {arguments.value(1).value<QDBusObjectPath>().path(), {}};
    const QByteArray peer = arguments.value(0).value<QDBusVariant>().variant().toByteArray();
    QByteArray privateKey = pair->privateKey;
    std::optional<QByteArray> key = Crypto::dhIetf1024SessionKey(privateKey, peer);
    Crypto::wipe(privateKey);
    // The status is still Ok from the call at this point, so it has to be set to Failed before
    // returning nothing. A session the service did open is closed first, to leave none behind on
    // its side.
    if (session.path.isEmpty() || !key) {
        // A service whose answer gives no key is not trusted with a secret in the clear either.
        if (!session.path.isEmpty())
            closeSession(session);
        *status = Status::Failed;
        return std::nullopt;
    }
    session.key = std::move(*key);
    return session;
}

std::optional<SecretServiceStore::Session> SecretServiceStore::openSession(Status *status) const
{
    // Once the service has refused encryption the attempt is skipped, which saves a key pair and a
    // round trip for each later secret. The flag is kept for as long as the store lives.
    if (!m_plainOnly) {
        bool unsupported = false;
        std::optional<Session> session = openEncryptedSession(status, &unsupported);
        // Returns either the encrypted session or an ordinary failure, whose status is already
        // set. Only a refusal for lack of support goes on to the plain session.
        if (session || !unsupported)
            return session;
        // exchange gives back the old value, so the message is logged only by the call that first
        // sets the flag, even if two run at once.
        if (!m_plainOnly.exchange(true))
            Log::info(QStringLiteral("the Secret Service offers no encrypted session; its secrets cross the session "
                                     "bus in the clear"));
    }
    const Reply reply = call(text(kServicePath), text(kServiceInterface), QStringLiteral("OpenSession"),
        {text(kPlainAlgorithm), QVariant::fromValue(QDBusVariant(QString()))});
    *status = reply.status;
    // The path is read with at(1), which requires two arguments. A reply that is too short came
    // with status Ok, so that is turned into Failed here.
    if (reply.status != Status::Ok || reply.message.arguments().size() < 2) {
        if (reply.status == Status::Ok)
            *status = Status::Failed;
        return std::nullopt;
    }
    // The empty key is what marks a session as plain; find and store test for it to decide whether
    // to decrypt or encrypt.
    return Session {reply.message.arguments().at(1).value<QDBusObjectPath>().path(), {}};
}

// Ends the session on the service's side and wipes the key on this one. The result of Close is
// ignored, since the caller's outcome is already settled by then.
void SecretServiceStore::closeSession(Session &session) const
{
    (void)call(session.path, text(kSessionInterface), QStringLiteral("Close"), {});
    Crypto::wipe(session.key);
}

SecretStore::Status SecretServiceStore::findAny(const QString &service)
{
    if (!serviceReachable())
        return Status::Unavailable;
    const Reply found = search(service, std::nullopt);
    if (found.status != Status::Ok)
        return found.status;
    const QVariantList results = found.message.arguments();
    if (results.size() < 2)
        return Status::Failed;
    // Locked items count as well: the question is whether anything is kept for the service, not
    // whether it can be read now. No session is opened, as no secret is fetched.
    const bool any = !qdbus_cast<QList<QDBusObjectPath>>(results.at(0)).isEmpty()
        || !qdbus_cast<QList<QDBusObjectPath>>(results.at(1)).isEmpty();
    return any ? Status::Ok : Status::NotFound;
}

SecretStore::Lookup SecretServiceStore::find(const QString &service, const QString &account)
{
    if (!serviceReachable())
        return {Status::Unavailable, {}};
    const Reply found = search(service, account);
    if (found.status != Status::Ok)
        return {found.status, {}};
    const QVariantList results = found.message.arguments();
    if (results.size() < 2)
        return {Status::Failed, {}};
    const auto unlocked = qdbus_cast<QList<QDBusObjectPath>>(results.at(0));
    const auto locked = qdbus_cast<QList<QDBusObjectPath>>(results.at(1));
    // An item that can be read wins over locked ones. With no unlocked and one locked item the
    // answer is Locked, which tells the caller an unlock may help; with both lists empty it is
    // NotFound. If several are unlocked, the first is used.
    if (unlocked.isEmpty())
        return {locked.isEmpty() ? Status::NotFound : Status::Locked, {}};

    Status status = Status::Failed;
    std::optional<Session> session = openSession(&status);
    if (!session)
        return {status, {}};
    // The session's path tells the service which key to encrypt the secret with, so the session
    // must still be open for this call.
    const Reply secret = call(unlocked.first().path(), text(kItemInterface), QStringLiteral("GetSecret"),
        {QVariant::fromValue(QDBusObjectPath(session->path))});
    // The key is moved out because closeSession wipes the one in the session, and it is still
    // needed for the decryption below. The session itself can be closed now, before the reply is
    // examined, so every return from here on leaves it closed.
    QByteArray key = std::move(session->key);
    closeSession(*session);
    if (secret.status != Status::Ok)
        return {secret.status, {}};
    if (secret.message.arguments().isEmpty())
        return {Status::Failed, {}};

    QDBusObjectPath secretSession;
    QByteArray parameters;
    QByteArray value;
    QString contentType;
    // The argument is const on purpose: QDBusArgument's const beginStructure reads, while the
    // other overload writes. The fields must be taken out in the order of the struct, (oayays), as
    // secretArgument puts them in.
    const QDBusArgument argument = secret.message.arguments().first().value<QDBusArgument>();
    argument.beginStructure();
    argument >> secretSession >> parameters >> value >> contentType;
    argument.endStructure();
    // In a plain session the value is the secret itself. Otherwise parameters holds the IV, and a
    // value that cannot be decrypted is reported as Failed, not as an empty secret.
    if (key.isEmpty())
        return {Status::Ok, value};
    std::optional<QByteArray> plaintext = Crypto::aes128CbcDecrypt(key, parameters, value);
    Crypto::wipe(key);
    if (!plaintext)
        return {Status::Failed, {}};
    return {Status::Ok, std::move(*plaintext)};
}

SecretStore::Status SecretServiceStore::store(
    const QString &service, const QString &account, const QString &label, const QByteArray &secret)
{
    if (!serviceReachable())
        return Status::Unavailable;
    const Reply alias
        = call(text(kServicePath), text(kServiceInterface), QStringLiteral("ReadAlias"), {QStringLiteral("default")});
    if (alias.status != Status::Ok)
        return alias.status;
    const QString collection = alias.message.arguments().value(0).value<QDBusObjectPath>().path();
    // A new item needs a collection to go in. Without a default one nothing is created and the
    // result is Failed, where unlock would say NotFound.
    if (collection.isEmpty() || collection == text(kNoPrompt))
        return Status::Failed;

    Status status = Status::Failed;
    std::optional<Session> session = openSession(&status);
    if (!session)
        return status;
    // These are the values for a plain session: no parameters and the secret unchanged. An
    // encrypted session replaces both below.
    QByteArray parameters;
    QByteArray value = secret;
    if (!session->key.isEmpty()) {
        // Each store draws a new IV, so saving the same secret twice gives different bytes on the
        // bus. If either the random bytes or the encryption fails, sealed is empty, and the
        // session is closed before giving up.
        const std::optional<QByteArray> iv = Crypto::randomBytes(Crypto::kAesBlockBytes);
        std::optional<QByteArray> sealed = iv ? Crypto::aes128CbcEncrypt(session->key, *iv, secret) : std::nullopt;
        if (!sealed) {
            closeSession(*session);
            return Status::Failed;
        }
        parameters = *iv;
        value = std::move(*sealed);
    }
    // CreateItem takes the item's properties under their full D-Bus names. The attributes are the
    // same map that search builds, which is how find and remove meet this item again.
    const QVariantMap properties {
        {QStringLiteral("org.freedesktop.Secret.Item.Label"), label},
        {QStringLiteral("org.freedesktop.Secret.Item.Attributes"), QVariant::fromValue(attributes(service, account))},
    };
    // The final true asks the service to replace an item with the same attributes, so storing
    // again for one service and account updates the secret instead of adding a second item.
    const Reply created = call(collection, text(kCollectionInterface), QStringLiteral("CreateItem"),
        {properties, QVariant::fromValue(secretArgument(session->path, parameters, value)), true});
    // Closed before the status is looked at, so success and failure both end the session.
    closeSession(*session);
    if (created.status != Status::Ok)
        return created.status;
    // A prompt means the collection must be unlocked first; we never prompt, so nothing was stored.
    const QString prompt = created.message.arguments().value(1).value<QDBusObjectPath>().path();
    return prompt.isEmpty() || prompt == text(kNoPrompt) ? Status::Ok : Status::Locked;
}

// With no account this removes the items of every account under the service. Deleting needs no
// session, because no secret crosses the bus.
SecretStore::Status SecretServiceStore::remove(const QString &service, const std::optional<QString> &account)
{
    if (!serviceReachable())
        return Status::Unavailable;
    const Reply found = search(service, account);
    if (found.status != Status::Ok)
        return found.status;
    const QVariantList results = found.message.arguments();
    if (results.size() < 2)
        return Status::Failed;
    // Starting from Ok makes removing something that is not there a success, so the call can be
    // repeated.
    Status outcome = Status::Ok;
    const auto unlocked = qdbus_cast<QList<QDBusObjectPath>>(results.at(0));
    const auto locked = qdbus_cast<QList<QDBusObjectPath>>(results.at(1));
    // Locked items are tried too, and one failure does not stop the rest. The last problem decides
    // the result: if the second of three items needs a prompt and the third is deleted, the
    // outcome stays Locked; if the third fails, its status replaces that.
    for (const QDBusObjectPath &item : unlocked + locked) {
        const Reply deleted = call(item.path(), text(kItemInterface), QStringLiteral("Delete"), {});
        if (deleted.status != Status::Ok)
            outcome = deleted.status;
        else if (const QString prompt = deleted.message.arguments().value(0).value<QDBusObjectPath>().path();
                 !prompt.isEmpty() && prompt != text(kNoPrompt))
            outcome = Status::Locked;
    }
    return outcome;
}

#include "SecretServiceStore.moc"
