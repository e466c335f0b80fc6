// Which application owns each MPRIS player name on the bus, found without ever blocking:
// one ListNames at first use, NameOwnerChanged after it, and for each owner its process
// (asked of the bus) and its DesktopEntry and Identity (asked of the player), each once
// per owner. Bridge lines name only a process, so answers are looked up by process id.
#pragma once

#include "platform/ScriptedPlayer.h"

#include <QDBusConnection>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>

class MprisPlayerDirectory final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MprisPlayerDirectory)

public:
    using Answer = std::function<void(std::optional<RunningApplication>)>;

    // How long a player may take to say who it is; one that does not answer is known by
    // its process only.
    static constexpr int kIdentityTimeoutMs = 500;

    explicit MprisPlayerDirectory(QDBusConnection bus, QObject *parent = nullptr);

    // The application of the player owned by the process `pid`. Answers before returning
    // when that is known; otherwise once the names being looked into are settled.
    void find(qint64 pid, Answer answer);

private Q_SLOTS:
    void onNameOwnerChanged(const QString &name, const QString &oldOwner, const QString &newOwner);

private:
    struct Entry
    {
        QString owner; // the unique connection name the entry was resolved for
        qint64 pid = 0;
        std::optional<RunningApplication> application; // set once resolved
    };
    struct Waiting
    {
        qint64 pid;
        Answer answer;
    };

    void start();
    void listNames();
    void learn(const QString &name, const QString &owner);
    void resolve(const QString &name, const QString &owner);
    // Answers the waiting asks that can be answered now.
    void settle();
    bool isSettled() const;
    std::optional<RunningApplication> lookUp(qint64 pid) const;
    // The answer is still wanted: the name has this owner.
    bool isCurrent(const QString &name, const QString &owner) const;

    QDBusConnection m_bus;
    bool m_started = false;
    int m_listings = 0; // ListNames calls and their owner look-ups in flight
    QHash<QString, Entry> m_entries; // by well-known name
    // Processes that owned no player when everything was settled, until a player name
    // changes hands: bridge lines repeat them, and each miss would list the bus again.
    QSet<qint64> m_misses;
    QList<Waiting> m_waiting;
};
