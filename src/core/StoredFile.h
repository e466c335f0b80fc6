// The one way the program and its companions read a file they keep (preferences, status
// file, widget files, sealed items, calendars, …): a regular file only, opened without
// waiting, up to a size limit. A FIFO in its place would hold open() for ever, a link to a
// device such as /dev/zero never ends; such a thing is set aside and the reader goes on as if
// there were no file.
#pragma once

#include <QByteArray>
#include <QString>
#include <optional>
#include <sys/types.h>

namespace StoredFile {

struct Rules
{
    qint64 maxBytes = 0;
    // Sealed items are never read through a link; other files may be links the user made.
    bool followLinks = true;
    // A larger file gives its first maxBytes (marked cut) instead of being refused.
    bool takeStartOfLarger = false;
};

struct Contents
{
    enum class State { Read, Missing, Refused };
    State state = State::Missing;
    QByteArray bytes;
    // Only with takeStartOfLarger: the file held more than maxBytes.
    bool cut = false;
    // Refused because of what is there (not a regular file, too large), not because of a
    // read error: such a thing is set aside.
    bool misplaced = false;
    // Why it was refused, as a log line puts it ("it is not a regular file").
    QString problem;
    // errno of a failed look, open or read; 0 otherwise.
    int error = 0;
    // What was looked at (the file a link leads to when links are followed).
    dev_t device = 0;
    ino_t inode = 0;
    uid_t owner = 0;
    mode_t mode = 0;

    bool isRead() const { return state == State::Read; }
};

// Reads the whole file; touches nothing.
Contents read(const QString &path, const Rules &rules);

// "<path>.unreadable-<seconds since 1970>".
QString setAsideName(const QString &path);
// Renames the file (a link itself, not what it leads to) to setAsideName(); the new path, or
// nothing (errno set) when it cannot be moved.
std::optional<QString> setAside(const QString &path);

// read(); something there that is no regular file within the limit is set aside with a log line
// and gives nothing, as a missing file does. A file that cannot be read is logged and left.
std::optional<QByteArray> take(const QString &path, const Rules &rules);

} // namespace StoredFile
