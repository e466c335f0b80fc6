// Names of files the program stores from outside: one plain name per file, numbered " 2",
// " 3"… when taken, and claimed with O_EXCL so nothing is ever written over.
#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

namespace FileNames {

inline constexpr int kMaxNameBytes = 200;

// The extension as the tray and the drop reader read it: after the last full stop, empty
// when there is none or the name is only a leading-dot name (".profile").
QString extension(const QString &name);
QString stem(const QString &name);
// "a.png", 2 → "a 2.png"; "archive.tar.gz" → "archive.tar 2.gz"; "README" → "README 2".
QString numbered(const QString &name, int n);
// A name from outside reduced to one plain file name: the last path part, without NUL or
// control characters, no leading dots, not "." or "..", at most kMaxNameBytes of UTF-8
// (the stem is shortened, the extension kept). Empty when nothing is left.
QString plain(const QString &suggested);

// Creates a new file (0600, O_EXCL, not following links) or folder directly in `folder`
// under `name`, or its first free numbered form. Returns the path, empty on failure with
// errno's text in *error; a created file's descriptor is left in *fd (else -1).
QString claim(const QString &folder, const QString &name, bool asFolder, int *fd, QString *error);

// Moves a finished file or folder at `from` (in `folder`) to `name` or its first free numbered
// form there, never over an existing entry. Returns the new path, empty on failure with
// errno's text in *error.
QString moveIn(const QString &from, const QString &folder, const QString &name, QString *error);
// The same for an entry whose path is only known as the file system's bytes (a name that is
// not UTF-8 has no QString that opens it).
QString moveIn(const QByteArray &from, const QString &folder, const QString &name, QString *error);

// A file URL's path as the file system's bytes. A name that is not valid UTF-8 stays
// percent-encoded in the URL and comes back byte for byte, where toLocalFile() would replace
// those bytes and name a file that does not exist.
QByteArray localPath(const QUrl &url);
// Whether a name read from the file system is valid UTF-8 (and so survives as a QString).
bool isUtf8(const QByteArray &name);

} // namespace FileNames
