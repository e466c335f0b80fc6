// What the stored-file tests put in a kept file's place, and where they find it set aside.
#pragma once

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <sys/stat.h>
#include <unistd.h>

enum class Hostile { Fifo, LinkToDevZero, Oversized, Directory };

inline const char *nameOf(Hostile kind)
{
    switch (kind) {
    case Hostile::Fifo:
        return "a FIFO";
    case Hostile::LinkToDevZero:
        return "a link to /dev/zero";
    case Hostile::Oversized:
        return "an oversized file";
    case Hostile::Directory:
        return "a directory";
    }
    return "";
}

// The file type the thing keeps once set aside (a link is moved, not what it leads to).
inline mode_t keptKind(Hostile kind)
{
    switch (kind) {
    case Hostile::Fifo:
        return S_IFIFO;
    case Hostile::LinkToDevZero:
        return S_IFLNK;
    case Hostile::Oversized:
        return S_IFREG;
    case Hostile::Directory:
        return S_IFDIR;
    }
    return 0;
}

// An oversized file is sparse: `oversizedBytes` cost no disk.
inline bool makeHostile(Hostile kind, const QString &path, qint64 oversizedBytes)
{
    const QByteArray native = QFile::encodeName(path);
    switch (kind) {
    case Hostile::Fifo:
        return ::mkfifo(native.constData(), 0600) == 0;
    case Hostile::LinkToDevZero:
        return ::symlink("/dev/zero", native.constData()) == 0;
    case Hostile::Oversized: {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write("[]") == 2 && file.resize(oversizedBytes);
    }
    case Hostile::Directory:
        return ::mkdir(native.constData(), 0700) == 0;
    }
    return false;
}

// The names `path` was set aside under, beside it.
inline QStringList setAsideNames(const QString &path)
{
    const QFileInfo info(path);
    return info.absoluteDir().entryList(
        {info.fileName() + QStringLiteral(".unreadable-*")}, QDir::AllEntries | QDir::System | QDir::Hidden);
}

// Removes what earlier cases set aside beside `path`.
inline void removeSetAside(const QString &path)
{
    const QDir folder = QFileInfo(path).absoluteDir();
    for (const QString &name : setAsideNames(path)) {
        if (!QFile::remove(folder.filePath(name)))
            QDir(folder.filePath(name)).removeRecursively();
    }
}

// Whether exactly one thing was set aside beside `path` and it is of `kind`.
inline bool setAsideOnceAs(const QString &path, mode_t kind)
{
    const QStringList names = setAsideNames(path);
    struct stat st
    {
    };
    return names.size() == 1
        && ::lstat(QFile::encodeName(QFileInfo(path).absoluteDir().filePath(names.first())).constData(), &st) == 0
        && (st.st_mode & S_IFMT) == kind;
}
