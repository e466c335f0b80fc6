// The folders of a managed install that the updater changes: private work folders beside
// versions/, a new version moved in whole, the `current` link swapped in one rename, and
// the versions before the previous one removed.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

class ManagedInstall
{
public:
    explicit ManagedInstall(QString root);

    const QString &root() const { return m_root; }
    QString versionDir(const QString &version) const;
    // The version folder `current` links to; empty when it is not a link into versions/.
    QString currentVersion() const;

    // A fresh 0700 folder <root>/.<prefix>-XXXXXX; empty, with the reason, when it cannot be made.
    // It is held (an exclusive flock) through the descriptor put in *lock until that is closed,
    // so that another run of the program never takes it for abandoned.
    [[nodiscard]] QString makeWorkFolder(const QString &prefix, int *lock, QString *error) const;
    // Removes the work folders nobody holds: what an update interrupted by a crash, a kill or a
    // power cut left behind. Returns how many went.
    int removeAbandonedWorkFolders() const;
    // Moves the unpacked tree to versions/<version>, replacing an earlier unpacked copy that is
    // not the current one, and records beside it the archive it came from (`archive`, what the
    // feed names it by), so that only that same archive ever finds it ready.
    [[nodiscard]] bool adopt(
        const QString &unpacked, const QString &version, const QByteArray &archive, QString *error) const;
    // What adopt() recorded for the version's folder; empty when nothing was (or it is unreadable).
    QByteArray unpackedFrom(const QString &version) const;
    // Removes the version's folder and its record, unless it is the current one.
    void discard(const QString &version) const;
    // Renames a new link to versions/<version> over `current`: the switch is one step.
    [[nodiscard]] bool switchTo(const QString &version, QString *error) const;
    // Removes every version folder but the ones named, with their records.
    void removeVersionsExcept(const QStringList &keep) const;

private:
    QString recordOf(const QString &version) const;

    QString m_root;
};
