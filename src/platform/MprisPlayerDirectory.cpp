/*
 * Tells which application a process id belongs to, among the media players that hold an MPRIS name
 * on the bus. The first find() subscribes to owner changes and lists the names; each player then
 * passes through learn() and resolve(), which fill its entry in m_entries from asynchronous
 * replies. Questions that cannot be answered yet wait in m_waiting, and settle() goes through them
 * as results arrive. A process is declared unknown only when no listing is under way and each
 * entry has its application.
 */
#include "platform/MprisPlayerDirectory.h"

#include "core/TextBounds.h"
#include "platform/DBusValue.h"
#include "platform/ScriptedPlayerLinux.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <limits>

namespace {

const QString kDaemon = QStringLiteral("org.freedesktop.DBus");
const QString kDaemonPath = QStringLiteral("/org/freedesktop/DBus");
const QString kMprisPrefix = QStringLiteral("org.mpris.MediaPlayer2.");
// playerctld only mirrors other players.
const QString kPlayerctld = QStringLiteral("org.mpris.MediaPlayer2.playerctld");

bool isPlayerName(const QString &name)
{
    return name.startsWith(kMprisPrefix) && name != kPlayerctld;
}

QDBusMessage daemonCall(const QString &method, const QVariantList &arguments = {})
{
    QDBusMessage call = QDBusMessage::createMethodCall(kDaemon, kDaemonPath, kDaemon, method);
    call.setArguments(arguments);
    return call;
}

// The reply's first argument, or an invalid value for an error or no reply.
QVariant firstArgument(const QDBusPendingCallWatcher *watcher)
{
    const QDBusMessage reply = watcher->reply();
    return reply.type() == QDBusMessage::ReplyMessage ? reply.arguments().value(0) : QVariant();
}

} // namespace

MprisPlayerDirectory::MprisPlayerDirectory(QDBusConnection bus, QObject *parent)
    : QObject(parent)
    , m_bus(std::move(bus))
{
}

// The answer may run inside this call, when the result is already known, or later from settle().
void MprisPlayerDirectory::find(qint64 pid, Answer answer)
{
    // Zero must be refused: it is the process id an entry holds before, or after a failed, lookup.
    if (pid <= 0 || pid > std::numeric_limits<qint32>::max() || !m_bus.isConnected()) {
        answer(std::nullopt);
        return;
    }
    start();
    if (const auto found = lookUp(pid)) {
        answer(found);
        return;
    }
    if (isSettled()) {
        // Set by settle() after a full search, and good until a player name changes hands. So a
        // first miss costs one more listing, and repeats cost none.
        if (m_misses.contains(pid)) {
            answer(std::nullopt);
            return;
        }
        // The bridge may have seen a player before its name reached us: look once more.
        listNames();
    }
    // Queued after listNames() without harm, since its replies are handled on a later turn of the
    // event loop.
    m_waiting.append({pid, std::move(answer)});
}

void MprisPlayerDirectory::start()
{
    if (std::exchange(m_started, true))
        return;
    // Subscribed before listing, so no player can slip between the two.
    m_bus.connect(kDaemon, kDaemonPath, kDaemon, QStringLiteral("NameOwnerChanged"), this,
        SLOT(onNameOwnerChanged(QString, QString, QString)));
    listNames();
}

void MprisPlayerDirectory::listNames()
{
    // Counts the requests under way. With two players it goes 1 for the list, 3 as both owners are
    // asked for, 2 when the list is done, then 1 and 0.
    ++m_listings;
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(daemonCall(QStringLiteral("ListNames"))), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *listed) {
        listed->deleteLater();
        const QStringList names = firstArgument(listed).toStringList();
        for (const QString &name : names) {
            if (!isPlayerName(name))
                continue;
            ++m_listings;
            auto *owner = new QDBusPendingCallWatcher(
                m_bus.asyncCall(daemonCall(QStringLiteral("GetNameOwner"), {name})), this);
            connect(owner, &QDBusPendingCallWatcher::finished, this, [this, name](QDBusPendingCallWatcher *found) {
                found->deleteLater();
                --m_listings;
                // The bus's own answer is the latest word, even when the signal of a change
                // of hands has not reached us yet.
                const QString owner = firstArgument(found).toString();
                // Learning a known owner again would wipe its finished entry and repeat the
                // requests.
                if (!owner.isEmpty() && !isCurrent(name, owner))
                    learn(name, owner);
                settle();
            });
        }
        // Given up only after the loop, so the count cannot touch zero between the list and the
        // owner requests, which would turn waiting questions into misses.
        --m_listings;
        settle();
    });
}

void MprisPlayerDirectory::learn(const QString &name, const QString &owner)
{
    // The entry goes in before its requests: without an application it keeps isSettled() false,
    // and its owner lets late replies be checked.
    m_entries.insert(name, Entry {owner, 0, std::nullopt});
    resolve(name, owner);
}

void MprisPlayerDirectory::resolve(const QString &name, const QString &owner)
{
    auto *process = new QDBusPendingCallWatcher(
        m_bus.asyncCall(daemonCall(QStringLiteral("GetConnectionUnixProcessID"), {owner})), this);
    connect(process, &QDBusPendingCallWatcher::finished, this, [this, name, owner](QDBusPendingCallWatcher *found) {
        found->deleteLater();
        // The name went to another owner, or away, while the reply was travelling; a new owner has
        // its own requests.
        if (!isCurrent(name, owner))
            return;
        Entry &entry = m_entries[name];
        entry.pid = qint64(firstArgument(found).toUInt());
        // This player's application comes from constants, which saves the second request.
        if (name == QLatin1String(MprisScriptedPlayer::kSpotifyService)) {
            entry.application = RunningApplication {
                MediaSources::rawValue(MediaSource::Spotify), MediaSources::displayName(MediaSource::Spotify)};
            settle();
            return;
        }
        // Asked of the owner itself, so a new owner of the name cannot answer for the old.
        QDBusMessage call = QDBusMessage::createMethodCall(owner, QStringLiteral("/org/mpris/MediaPlayer2"),
            QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("GetAll"));
        call.setArguments({QStringLiteral("org.mpris.MediaPlayer2")});
        auto *root = new QDBusPendingCallWatcher(m_bus.asyncCall(call, kIdentityTimeoutMs), this);
        connect(root, &QDBusPendingCallWatcher::finished, this, [this, name, owner](QDBusPendingCallWatcher *read) {
            read->deleteLater();
            if (!isCurrent(name, owner))
                return;
            // An error or timeout gives an empty map, but the application is still set, so a
            // silent player cannot hold up the questions for ever.
            const QVariantMap properties = DBusValue::plain(firstArgument(read)).toMap();
            // The desktop entry is the Linux counterpart of a bundle identifier.
            m_entries[name].application = RunningApplication {
                TextBounds::cut(properties.value(QStringLiteral("DesktopEntry")).toString(), TextBounds::Kind::Name),
                TextBounds::cut(properties.value(QStringLiteral("Identity")).toString(), TextBounds::Kind::Name)};
            settle();
        });
    });
}

void MprisPlayerDirectory::onNameOwnerChanged(const QString &name, const QString &oldOwner, const QString &newOwner)
{
    Q_UNUSED(oldOwner)
    if (!m_started || !isPlayerName(name))
        return;
    // Removing the entry makes replies still on their way for the old owner fail isCurrent().
    // Misses go too, as a process missed before may own this name now.
    m_entries.remove(name);
    m_misses.clear();
    if (!newOwner.isEmpty())
        learn(name, newOwner);
    settle();
}

void MprisPlayerDirectory::settle()
{
    // Answers may ask again at once: the state is brought up to date before any runs.
    const bool settled = isSettled();
    QList<std::pair<Answer, std::optional<RunningApplication>>> ready;
    // Taken out whole, so that questions still open can be put back in order, and a find() made
    // from an answer adds to a list nobody is walking.
    const QList<Waiting> waiting = std::exchange(m_waiting, {});
    for (const Waiting &ask : waiting) {
        if (const auto found = lookUp(ask.pid)) {
            ready.append({ask.answer, found});
        } else if (settled) {
            // Remembered before the answers run, so asking again from inside one does not start
            // another listing.
            m_misses.insert(ask.pid);
            ready.append({ask.answer, std::nullopt});
        } else {
            m_waiting.append(ask);
        }
    }
    for (const auto &[answer, application] : ready)
        answer(application);
}

bool MprisPlayerDirectory::isSettled() const
{
    if (m_listings > 0)
        return false;
    for (const Entry &entry : m_entries) {
        if (!entry.application)
            return false;
    }
    return true;
}

// An entry whose process id is known but whose application is not yet is passed over. If two names
// share a process, the first finished entry met wins.
std::optional<RunningApplication> MprisPlayerDirectory::lookUp(qint64 pid) const
{
    for (const Entry &entry : m_entries) {
        if (entry.application && entry.pid == pid)
            return entry.application;
    }
    return std::nullopt;
}

// Owners are unique connection names, which the bus does not reuse, so an equal owner means the
// same connection.
bool MprisPlayerDirectory::isCurrent(const QString &name, const QString &owner) const
{
    const auto it = m_entries.constFind(name);
    return it != m_entries.constEnd() && it->owner == owner;
}
