// A preferences domain: stored values over a registration layer, in one JSON file
// that the program and the helper share. Every write is a per-key merge under an
// exclusive flock, so neither process can lose the other's keys. The helper's status keys,
// rewritten every 2 s, live in a small file of their own in the runtime folder (read and
// written through the same keys), so a report never rewrites the large domain file.
#pragma once

#include "core/LazyJsonValue.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QObject>
#include <QSet>
#include <QString>
#include <map>
#include <memory>
#include <optional>
#include <sys/types.h>
#include <vector>

class QFileSystemWatcher;

class Defaults : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY(Defaults)

public:
    // The largest file read. What the program keeps here is small but for two lists stored as
    // text: the to-dos (5,000 take about 1 MiB) and the clipboard history (the settings page
    // keeps up to 100 entries of up to 8,000 characters, about 2.5 MiB in the stored form);
    // a larger file is set aside like an unreadable one.
    static constexpr qint64 kMaxFileBytes = 16 * 1024 * 1024;
    // The most values (strings, keys, numbers, literals, arrays, objects) and the deepest
    // nesting a file may hold: the program writes a few hundred values three deep. Each value
    // costs memory of its own once parsed, so a file of many tiny ones is set aside unparsed.
    static constexpr qint64 kMaxValues = 100'000;
    static constexpr int kMaxDepth = 32;
    // How long a write waits for another process's lock on the file before it fails. On a
    // thread that runs its event loop (the program's main thread) the write does not wait: the
    // lock is waited for on a thread of its own, the changes hold in memory meanwhile and are
    // written as soon as it comes; past this time the wait is reported as a failed write.
    static constexpr qint64 kLockWaitMs = 2000;

    explicit Defaults(QString filePath, QObject *parent = nullptr);
    // A store that keeps only these keys of the file (a reader that needs a few, such as the
    // helper): the rest is dropped as soon as it is parsed. It still writes every key it is given.
    Defaults(QString filePath, const QStringList &onlyKeys);
    ~Defaults() override;

    // The keys kept in the status file: the helper's report.
    static bool isStatusKey(const QString &key);
    // $XDG_RUNTIME_DIR/quillbeam/<domain file's name without .json>.status.<display>.json, for
    // the display named by DISPLAY (".status.json" without one): two logins of one user share
    // the runtime folder, and each display's helper reports to the program on that display.
    // Empty when there is no runtime folder (the keys then stay in the domain file).
    QString statusFilePath() const;
    // Moves the status keys to the file of `display` (the helper that learnt its display from
    // the program); nothing changes when there is no runtime folder.
    void setStatusDisplay(const QByteArray &display);

    // The domain "com.quillbeam.app" under the XDG config folder.
    static Defaults &standard();
    // Test hook: forget the standard store so the next call re-reads the environment.
    static void resetStandardForTesting();

    QString filePath() const { return m_path; }
    // The file's size when it was last read or written (0 when there was none): what a stored
    // text may take at most, known without copying it out.
    qint64 fileBytes() const { return m_signature.size; }

    // Values read when nothing is stored; never written to the file.
    void registerDefaults(const QJsonObject &values);

    // Stored value, else registered value, else undefined. A stored null counts as nothing
    // stored: it is what a number that was not finite became in older files.
    QJsonValue value(const QString &key) const;
    bool hasStoredValue(const QString &key) const;
    QJsonValue storedValue(const QString &key) const;
    // The stored value as it is held: a long text the file gave is not parsed until it is read,
    // so a reader can hand it to another thread and parse it there. Undefined when none is stored.
    LazyJsonValue storedValueUnparsed(const QString &key) const;
    QStringList storedKeys() const;

    // Typed readers with the usual coercions: numbers read as Booleans (non-zero is true),
    // numeric strings read as numbers, "true"/"yes" read as true; anything else gives 0/false.
    // A text such as "NaN" or "inf" is no number here: it reads as 0/false.
    bool boolValue(const QString &key) const;
    qint64 integerValue(const QString &key) const;
    double doubleValue(const QString &key) const;
    // A string, or a number's decimal text; nothing for other kinds.
    std::optional<QString> stringValue(const QString &key) const;
    std::optional<QJsonArray> arrayValue(const QString &key) const;
    std::optional<QJsonObject> objectValue(const QString &key) const;
    // The value is a text that names a number that is not finite ("NaN", "inf", "1e999").
    bool holdsNonFiniteNumber(const QString &key) const;

    // Writes the whole value (also an equal one). The value is kept in memory even when
    // the file cannot be written, and written with the next write that succeeds; false then,
    // with the reason in lastError(). A value that would make the file larger than its reader
    // takes (kMaxFileBytes, kMaxValues, kMaxDepth) is kept in memory only, as such a failure.
    // True while the write waits for another process's lock (see kLockWaitMs).
    bool setValue(const QString &key, const QJsonValue &value);
    bool remove(const QString &key);

    // One key's new value, or its removal when `value` is empty.
    struct Change
    {
        QString key;
        std::optional<QJsonValue> value;
    };
    // Applies every change under one lock, one re-read and one replacement of the file, in
    // order (a later change of a key wins). Kept in memory when the file cannot be written,
    // as setValue does.
    bool apply(const std::vector<Change> &changes);

    // How long changes asked to be written soon wait for others to go with them: a burst of
    // them (one copy after another) is one write of the file.
    static constexpr qint64 kWriteSoonMs = 1000;
    // As apply(), but the file is written within kWriteSoonMs, merged, serialised and replaced
    // on a thread of its own: for a value of megabytes that changes often, whose write would
    // hold this thread for as long as the file is large. The changes hold in memory at once;
    // any write before then (and saveUnsavedChanges(), at quit) takes them along. A failure is
    // told by writeFailed() as ever. Off the store's own thread, or for the helper's status
    // keys, this is apply().
    void applySoon(const std::vector<Change> &changes);
    // Changes asked to be written soon are waiting or being written.
    bool isWritingSoon() const;

    // The most a file may hold to be written on the thread that changes it: its merge,
    // serialisation and replacement cost about a millisecond.
    static constexpr qint64 kWriteHereBytes = 256 * 1024;
    // With `on`, apply() (setValue(), remove()) on the store's own thread while its event loop
    // runs, once the file is larger than kWriteHereBytes, holds the changes in memory at once
    // and writes them at the next turn of the loop on a thread of its own, as applySoon() does
    // without its wait: a user's step costs that thread the same whatever else the file holds
    // (a long clipboard history). It answers true then; a failure is told by writeFailed() and
    // isHeldBack(). Outside the loop (at quit) a write is on disk before it answers.
    // The program's store does so; off by default, so that a test's write is on disk at once.
    void setWritesLargeFileOffThread(bool on) { m_largeOffThread = on; }

    // Changes kept in memory only, because the file could not be written; each write writes them
    // too, whatever key it is for, until one succeeds.
    bool hasUnsavedChanges() const;
    QStringList unsavedKeys() const;
    // Writes the unsaved changes now, waiting for another process's lock up to kLockWaitMs
    // (a write that waits for it elsewhere ends its wait, one under way soon is finished
    // first); true when there are none left.
    bool saveUnsavedChanges();
    // A write waits for another process's lock off this thread.
    bool isWaitingForLock() const;
    // The key's last value was held back by the last write because the file would have grown
    // past what its reader takes: it holds in memory only, and no later write can take it
    // until other values make room.
    bool isHeldBack(const QString &key) const { return m_heldBack.contains(key); }
    bool hasHeldBack() const { return !m_heldBack.isEmpty(); }

    // Re-reads the file when another process replaced it; returns the keys whose value changed.
    // On the store's own thread while its event loop runs, the file is looked at once per turn
    // of that loop: a burst of reads (a redraw reading many settings) costs one stat.
    QStringList reloadIfChanged() const;
    QString lastError() const { return m_lastError; }

    // The file was there at the last look but could not be taken in (not JSON, not a regular
    // file, too large, not readable); its values are not in use.
    bool isUnreadable() const { return m_unreadable; }
    // Moves such a file aside (under the lock) so that the next write starts a new one; the
    // name it is kept under, or nothing when the file reads after all or cannot be moved.
    std::optional<QString> setAsideIfUnreadable();
    // The name the file was last moved aside under by this store, at any time of the run (also
    // before anyone listened to fileSetAside); nothing when it never was.
    const std::optional<QString> &setAsideAs() const { return m_setAside; }

    // Takes in changes other processes make to the file as they happen, not only at the next
    // read: the file and its folder are watched on this store's thread.
    void watchForChanges();

signals:
    // Emitted for changes another process made, found by reloadIfChanged() or taken in by a write.
    void changedOnDisk(const QStringList &keys) const;
    // A write did not reach the disk; the values hold in memory only.
    void writeFailed(const QString &why);
    // A write succeeded after failed ones and took along the changes they could not write.
    void unsavedChangesWritten(const QStringList &keys);
    // An unreadable file was moved aside and is kept under `keptAs`.
    void fileSetAside(const QString &keptAs);

private:
    class FileLock;
    class LockWait;
    class SoonWrite;

    // Temporary files of this file ("<file>.quillbeam-temp-" and six letters) left by writers
    // that were killed: all of them while no writer holds the lock, else those older than a
    // minute; nothing else in the folder is touched.
    void removeStaleTemporaries() const;
    // Why the way to the file holds a link that is not followed (another user's, a loop), or
    // leads into a folder that is not the user's own: such a link or folder and what is behind
    // it are never renamed, locked or written; nothing when none.
    std::optional<QString> refusedLink() const;
    // Why the folder that holds the file is not followed either: another user's, or one others
    // can write in. Nothing when it is the user's own or not there yet.
    std::optional<QString> refusedFolder() const;

    struct Signature
    {
        bool exists = false;
        dev_t device = 0;
        ino_t inode = 0;
        qint64 size = 0;
        qint64 mtimeNs = 0;
        bool operator==(const Signature &) const = default;
    };

    struct StatusFileTag
    {
    };
    Defaults(QString filePath, StatusFileTag);
    // The store's file and values as they are now, for a write on another thread; reads nothing.
    struct TwinTag
    {
    };
    Defaults(const Defaults &store, TwinTag);
    // Holds the changes in memory and has them written within `delayMs` off this thread.
    void queueSoonWrite(const std::vector<Change> &changes, qint64 delayMs);
    // Nothing waits to be written soon any more: a write takes every unsaved change from here.
    void forgetSoonWrite();
    // The file is written off this thread: large, and the store was asked to.
    bool writesOffThread() const;
    void scheduleSoonWrite();
    void startSoonWrite();
    // Waits for the write under way soon to end and takes in what it found and wrote.
    void finishSoonWrite();
    void soonWriteEnded(const SoonWrite *write);
    // The unsaved keys that a write failed to save (not those only waiting to be written soon).
    QStringList failedKeys() const;
    void useStatusFile(const QByteArray &display);
    // The store that holds the key: the status file's for a status key, else this one.
    const Defaults &holder(const QString &key) const;
    Defaults &holder(const QString &key);
    bool applyHere(const std::vector<Change> &changes);
    // Under the lock. `heldBack`: the keys whose new values did not fit in the file.
    bool writeHere(const std::vector<Change> &changes, std::optional<QString> &setAside, QStringList &changedElsewhere,
        QStringList &heldBack);
    bool writeLocked(const QStringList &earlier, std::unique_ptr<FileLock> &lock);
    // Says what a write found and did; true when it saved every change.
    bool tellWriteEnded(bool written, const std::optional<QString> &setAside, const QStringList &earlier,
        const QStringList &heldBack, const QStringList &changedElsewhere);
    bool failWrite(const QString &why);
    // The serialised file is one the reader takes back.
    static bool readsBack(const QByteArray &bytes);
    void lockWaitIsLong(const LockWait *wait);
    void lockWaitEnded(const LockWait *wait);
    QStringList reloadHere(bool everyTime = false) const;
    // Under the lock: renames the file aside; the new name, or nothing when that failed.
    std::optional<QString> setAsideLocked();
    // The path a write replaces: the file, or the file a link of the user's leads to; nothing,
    // with the reason, when the link cannot be trusted.
    std::optional<QString> writeTarget(QString &why) const;
    void rewatch();

    Signature diskSignature() const;
    // Reads the file; false, with the reason in m_readProblem, when it exists but is not a
    // regular file of this user's (a link of the user's to one included) of at most
    // kMaxFileBytes holding a JSON object within kMaxValues and kMaxDepth. Never waits on a
    // FIFO or device. A number out of a double's range reads as no value.
    bool readFile(std::map<QString, LazyJsonValue> &out, bool everyKey = false) const;
    // Writes every unsaved change; `earlier` names those a failed write left. With
    // `mayWaitElsewhere`, a lock another process holds is waited for off this thread.
    bool writeUnsaved(const QStringList &earlier, bool mayWaitElsewhere);
    // The unsaved changes as one list, to write with the next ones.
    std::vector<Change> unsavedChanges() const;

    QString m_path;
    mutable std::map<QString, LazyJsonValue> m_stored;
    std::map<QString, QJsonValue> m_registered;
    mutable Signature m_signature;
    mutable bool m_lookedThisTurn = false;
    QString m_lastError;
    mutable QString m_readProblem;
    mutable bool m_unreadable = false;
    std::optional<QString> m_setAside;
    mutable qint64 m_mendedNumbers = 0;
    bool m_isStatusFile = false;
    std::unique_ptr<Defaults> m_status;
    std::unique_ptr<QFileSystemWatcher> m_watcher;
    // Key → new value (or removal) not on disk yet.
    std::map<QString, std::optional<QJsonValue>> m_unsaved;
    // Key → the count of changes when it last changed, to tell a change made while a write ran.
    std::map<QString, quint64> m_changedAt;
    quint64 m_changes = 0;
    // Unsaved keys waiting to be written soon, no write of them tried yet.
    QSet<QString> m_soon;
    // The scheduled start of the write soon (a count), 0 when none is due: a task cancelled here
    // or outliving the store does nothing when it runs, so no scheduler is held on to.
    quint64 m_soonDue = 0;
    quint64 m_soonTasks = 0;
    // The shortest wait asked of the changes waiting to be written soon, and that of the task
    // scheduled: a prompt change brings forward a write that waits the full time.
    qint64 m_soonDelayMs = kWriteSoonMs;
    qint64 m_soonScheduledMs = 0;
    bool m_largeOffThread = false;
    std::unique_ptr<SoonWrite> m_soonWrite;
    std::optional<QSet<QString>> m_onlyKeys;
    std::unique_ptr<LockWait> m_lockWait;
    // The keys a failed write left before the wait began, and whether the wait was reported.
    QStringList m_waitingEarlier;
    QStringList m_heldBack;
    bool m_toldLongWait = false;
};
