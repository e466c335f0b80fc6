/*
 * Stores and loads the widgets' JSON files and artwork in one folder. The write overloads create
 * the folder, encode, and pass the bytes to writeBytes, which swaps in a finished file, so a
 * reader meets the old content or the new. Reads are size-limited by StoredFile, then parsed and
 * decoded where the file is JSON; a failure gives nothing.
 */
#include "WidgetDataStore.h"

#include "WidgetDataPaths.h"
#include "core/StoredFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QSaveFile>
#include <cerrno>
#include <sys/stat.h>

namespace WidgetDataStore {

namespace {

// Ten to-dos or one snapshot take a few KiB; the picture's long side is at most 300 points.
constexpr qint64 kMaxJsonBytes = 1024 * 1024;
constexpr qint64 kMaxArtworkBytes = 8 * 1024 * 1024;

std::optional<QJsonValue> readJson(const QString &path)
{
    const std::optional<QByteArray> bytes = StoredFile::take(path, {kMaxJsonBytes});
    if (!bytes)
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(*bytes, &error);
    if (error.error != QJsonParseError::NoError)
        return std::nullopt;
    if (document.isArray())
        return QJsonValue(document.array());
    return QJsonValue(document.object());
}

} // namespace

QString directory()
{
    return WidgetDataPaths::folder();
}

QString nowPlayingPath()
{
    return directory() + QStringLiteral("/nowplaying.json");
}

QString artworkPath()
{
    return directory() + QStringLiteral("/nowplaying-artwork.png");
}

QString todosPath()
{
    return directory() + QStringLiteral("/todos.json");
}

void ensureDirectory()
{
    // Private whatever the umask: the folders and files hold what the user plays and plans.
    QStringList missing;
    // Climbs to the nearest existing ancestor, prepending each absent folder: with only /a
    // present, /a/b/c gives /a/b, then /a/b/c, the parent-first order mkdir needs.
    for (QFileInfo at(QFileInfo(directory()).absoluteFilePath()); !at.exists() && !at.isRoot();
         at = QFileInfo(at.absolutePath()))
        missing.prepend(at.absoluteFilePath());
    for (const QString &folder : std::as_const(missing)) {
        // EEXIST means the folder appeared after the check above, so the next level can still be
        // made.
        if (::mkdir(QFile::encodeName(folder).constData(), 0700) != 0 && errno != EEXIST)
            return;
    }
}

// Does not create the folder; callers need ensureDirectory first, or opening fails when it is
// absent.
bool writeBytes(const QByteArray &bytes, const QString &path)
{
    QSaveFile file(path);
    // Permissions are narrowed before any content is written.
    if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return false;
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

void write(const NowPlayingSnapshot &snapshot, const QString &path)
{
    ensureDirectory();
    // A snapshot that cannot be encoded leaves the earlier file as it was.
    if (const auto bytes = snapshot.encode())
        writeBytes(*bytes, path);
}

void write(const QList<WidgetTodoItem> &items, const QString &path)
{
    ensureDirectory();
    writeBytes(WidgetTodoItem::encodeList(items), path);
}

std::optional<NowPlayingSnapshot> readSnapshot(const QString &path)
{
    const auto json = readJson(path);
    return json ? NowPlayingSnapshot::decode(*json) : std::nullopt;
}

std::optional<QList<WidgetTodoItem>> readTodos(const QString &path)
{
    const auto json = readJson(path);
    return json ? WidgetTodoItem::decodeList(*json) : std::nullopt;
}

std::optional<QByteArray> readArtwork(const QString &path)
{
    return StoredFile::take(path, {kMaxArtworkBytes});
}

void remove(const QString &path)
{
    // The result is dropped, so a file already gone is no error.
    QFile::remove(path);
}

} // namespace WidgetDataStore
