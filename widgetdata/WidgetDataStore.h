// The three files the program writes for the desktop widgets and they read: where they are,
// their records, and reading, writing and removing them. Every failure is swallowed: a write
// that fails leaves the old file, a read that fails gives nothing.
#pragma once

#include "NowPlayingSnapshot.h"
#include "WidgetTodoItem.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

namespace WidgetDataStore {

// Computed afresh on each use, so a test's or a user's changed XDG folder is followed.
QString directory();
QString nowPlayingPath();
QString artworkPath();
QString todosPath();

// Creates the folder and its missing parents; failures are ignored.
void ensureDirectory();

// Replaces the file whole, through a temporary file in the same folder; false when it failed.
bool writeBytes(const QByteArray &bytes, const QString &path);
// Ensure the folder, encode, replace atomically. A value that cannot be encoded (a non-finite
// number) leaves the file as it was.
void write(const NowPlayingSnapshot &snapshot, const QString &path);
void write(const QList<WidgetTodoItem> &items, const QString &path);

// Nothing when the file is missing, unreadable, not JSON or not the record. Every file is read
// by the stored-file rule: something that is no regular file within the limit is set aside.
std::optional<NowPlayingSnapshot> readSnapshot(const QString &path);
std::optional<QList<WidgetTodoItem>> readTodos(const QString &path);

// The picture's bytes; nothing when the file is missing or is no regular file within the limit.
std::optional<QByteArray> readArtwork(const QString &path);

// A missing file is no error.
void remove(const QString &path);

} // namespace WidgetDataStore
