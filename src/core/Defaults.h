// A preferences domain: stored values over a registration layer, in one JSON file
// that the program and the helper share. Every write is a per-key merge under an
// exclusive flock, so neither process can lose the other's keys. The helper's status keys,
// rewritten every 2 s, live in a small file of their own in the runtime folder (read and
// written through the same keys), so a report never rewrites the large domain file.
#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QObject>
#include <QString>
#include <map>
#include <memory>
#include <optional>
#include <sys/types.h>
#include <vector>

class Defaults : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY(Defaults)

public:
    explicit Defaults(QString filePath, QObject *parent = nullptr);
    ~Defaults() override;

    // The keys kept in the status file: the helper's report.
    static bool isStatusKey(const QString &key);
    // $XDG_RUNTIME_DIR/quillbeam/<domain file's name without .json>.status.json; empty when
    // there is no runtime folder (the keys then stay in the domain file).
    QString statusFilePath() const;

    // The domain "com.quillbeam.app" under the XDG config folder.
    static Defaults &standard();
    // Test hook: forget the standard store so the next call re-reads the environment.
    static void resetStandardForTesting();

    QString filePath() const { return m_path; }

    // Values read when nothing is stored; never written to the file.
    void registerDefaults(const QJsonObject &values);

    // Stored value, else registered value, else undefined. A stored null counts as nothing
    // stored: it is what a number that was not finite became in older files.
    QJsonValue value(const QString &key) const;
    bool hasStoredValue(const QString &key) const;
    QJsonValue storedValue(const QString &key) const;
    QStringList storedKeys() const;

    // Typed readers with the usual coercions: numbers read as Booleans (non-zero is true),
    // numeric strings read as numbers, "true"/"yes" read as true; anything else gives 0/false.
    bool boolValue(const QString &key) const;
    qint64 integerValue(const QString &key) const;
    double doubleValue(const QString &key) const;
    // A string, or a number's decimal text; nothing for other kinds.
    std::optional<QString> stringValue(const QString &key) const;
    std::optional<QJsonArray> arrayValue(const QString &key) const;
    std::optional<QJsonObject> objectValue(const QString &key) const;

    // Writes the whole value (also an equal one). The value is kept in memory even when
    // the file cannot be written; false then, with the reason in lastError().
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

    // Re-reads the file when another process replaced it; returns the keys whose value changed.
    // On the store's own thread while its event loop runs, the file is looked at once per turn
    // of that loop: a burst of reads (a redraw reading many settings) costs one stat.
    QStringList reloadIfChanged() const;
    QString lastError() const { return m_lastError; }

signals:
    // Emitted for changes another process made, found by reloadIfChanged() or taken in by a write.
    void changedOnDisk(const QStringList &keys) const;

private:
    // Temporary files of this file older than a minute, left by writers that were killed.
    void removeStaleTemporaries() const;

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
    // The store that holds the key: the status file's for a status key, else this one.
    const Defaults &holder(const QString &key) const;
    Defaults &holder(const QString &key);
    bool applyHere(const std::vector<Change> &changes);
    QStringList reloadHere() const;

    Signature diskSignature() const;
    // Reads the file; false when it exists but is not a JSON object.
    bool readFile(std::map<QString, QJsonValue> &out) const;

    QString m_path;
    mutable std::map<QString, QJsonValue> m_stored;
    std::map<QString, QJsonValue> m_registered;
    mutable Signature m_signature;
    mutable bool m_lookedThisTurn = false;
    QString m_lastError;
    std::unique_ptr<Defaults> m_status;
};
