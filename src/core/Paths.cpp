#include "core/Paths.h"

#include "core/Log.h"

#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <cerrno>
#include <cstring>
#include <ftw.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace Paths {
namespace {

// An XDG base: the variable when it holds an absolute path, else the fallback under home.
QString xdgBase(const char *variable, const QString &fallbackUnderHome)
{
    const QString value = qEnvironmentVariable(variable);
    if (!value.isEmpty() && QDir::isAbsolutePath(value))
        return QDir::cleanPath(value);
    return homeDir() + QLatin1Char('/') + fallbackUnderHome;
}

QString appFolder(const QString &base)
{
    return base + QStringLiteral("/quillbeam");
}

// A folder this process made, known by where it is and what it is, so that another put in
// its place later is never taken for it.
struct OwnFolder
{
    QByteArray path;
    dev_t device = 0;
    ino_t inode = 0;
};

// Removes a folder made by this process and everything in it, never following a link,
// and only while it is still that plain folder of ours.
void removeOwnFolder(const OwnFolder &folder)
{
    struct stat st = {};
    if (::lstat(folder.path.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid()
        || st.st_dev != folder.device || st.st_ino != folder.inode)
        return;
    ::nftw(
        folder.path.constData(), [](const char *entry, const struct stat *, int, FTW *) { return ::remove(entry), 0; },
        16, FTW_DEPTH | FTW_PHYS);
}

// The stand-in runtime folder of this process. Its name is one nobody else can find again,
// so no later run would reuse or clean it: without removeOwnStandInFolders() every run that
// could not use the fixed folder would leave one in the shared temporary folder. A normal
// exit removes it too, for the programs that end that way.
struct StandIn
{
    Q_DISABLE_COPY_MOVE(StandIn)
    StandIn() = default;
    ~StandIn() { removeMade(); }

    void removeMade()
    {
        for (const OwnFolder &folder : made)
            removeOwnFolder(folder);
        made.clear();
        madeFor.clear();
        current.clear();
    }

    QMutex mutex;
    QString refused; // told once per folder
    QString madeFor;
    QString current;
    std::vector<OwnFolder> made;
};

StandIn &standIn()
{
    static StandIn s_standIn;
    return s_standIn;
}

// Without XDG_RUNTIME_DIR: a folder of ours in the shared temporary folder. Anyone can take
// its fixed name first, so it is used only as a private folder of ours; otherwise a folder
// with an unguessable name stands in for it, one per process while it lasts.
QString sharedTemporaryRuntimeDir()
{
    const QString tmp = QDir::tempPath();
    const QString fixed = tmp + QStringLiteral("/quillbeam-runtime-%1").arg(getuid());
    QString why;
    if (ensurePrivateDir(fixed, &why))
        return fixed;

    StandIn &own = standIn();
    QMutexLocker lock(&own.mutex);
    if (own.refused != fixed) {
        own.refused = fixed;
        Log::failure(
            QStringLiteral("not using %1 for temporary files (%2); using a folder of a random name").arg(fixed, why));
    }
    if (own.madeFor == fixed && ensurePrivateDir(own.current))
        return own.current;
    QByteArray pattern = QFile::encodeName(fixed + QStringLiteral("-XXXXXX"));
    struct stat st = {};
    if (!::mkdtemp(pattern.data()) || ::lstat(pattern.constData(), &st) != 0) { // 0700
        Log::failure(QStringLiteral("no private folder for temporary files in %1: %2")
                         .arg(tmp, QString::fromLocal8Bit(strerror(errno))));
        return QString();
    }
    own.made.push_back({pattern, st.st_dev, st.st_ino});
    own.madeFor = fixed;
    own.current = QFile::decodeName(pattern);
    return own.current;
}

} // namespace

QString homeDir()
{
    const QString home = qEnvironmentVariable("HOME");
    if (!home.isEmpty())
        return QDir::cleanPath(home);
    if (const passwd *entry = getpwuid(getuid()))
        return QString::fromLocal8Bit(entry->pw_dir);
    return QDir::tempPath();
}

QString configHome()
{
    return xdgBase("XDG_CONFIG_HOME", QStringLiteral(".config"));
}

QString dataHome()
{
    return xdgBase("XDG_DATA_HOME", QStringLiteral(".local/share"));
}

QString stateHome()
{
    return xdgBase("XDG_STATE_HOME", QStringLiteral(".local/state"));
}

QString cacheHome()
{
    return xdgBase("XDG_CACHE_HOME", QStringLiteral(".cache"));
}

QString runtimeDir()
{
    const QString value = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!value.isEmpty() && QDir::isAbsolutePath(value))
        return QDir::cleanPath(value);
    return sharedTemporaryRuntimeDir();
}

void removeOwnStandInFolders()
{
    StandIn &own = standIn();
    QMutexLocker lock(&own.mutex);
    own.removeMade();
}

QString preferencesFile(const QString &domain)
{
    return appFolder(configHome()) + QLatin1Char('/') + domain + QStringLiteral(".json");
}

QString applicationSupport()
{
    return appFolder(dataHome());
}

QString groupContainer()
{
    return applicationSupport() + QLatin1Char('/') + QString::fromLatin1(kGroupContainer);
}

QString logsDir()
{
    return appFolder(stateHome()) + QStringLiteral("/logs");
}

QString temporaryDir()
{
    const QString runtime = runtimeDir();
    return runtime.isEmpty() ? QString() : appFolder(runtime);
}

QString executableDir()
{
    // /proc/self/exe works before (and without) a QCoreApplication.
    return QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/self/exe"))).absolutePath();
}

QString resourcesDir()
{
    return QDir::cleanPath(executableDir() + QStringLiteral("/../") + QLatin1String(kResourcesFolder));
}

QString resource(const QString &name)
{
    return resourcesDir() + QLatin1Char('/') + name;
}

namespace {

// The root of the build or install tree: above bin/, or above libexec/quillbeam/ for the
// programs only Quillbeam runs.
QString treeRoot()
{
    const QString own = executableDir();
    if (own.endsWith(QLatin1String("/libexec/quillbeam")))
        return QDir::cleanPath(own + QStringLiteral("/../.."));
    return QDir::cleanPath(own + QStringLiteral("/.."));
}

} // namespace

QString librariesDir()
{
    return treeRoot() + QStringLiteral("/lib/quillbeam");
}

QString helperProgramsDir()
{
    return treeRoot() + QStringLiteral("/libexec/quillbeam");
}

bool ensurePrivateDir(const QString &path, QString *error)
{
    auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    if (path.isEmpty())
        return fail(QStringLiteral("no folder"));
    const QFileInfo info(path);
    // Private from its creation, and so is every missing folder above it (the program's folder
    // under $XDG_STATE_HOME, the base folder itself), whatever the umask: nobody gets a moment
    // to put something inside, nor to list it.
    if (!info.exists()) {
        QStringList missing;
        for (QFileInfo at(info.absoluteFilePath()); !at.exists() && !at.isRoot(); at = QFileInfo(at.absolutePath()))
            missing.prepend(at.absoluteFilePath());
        for (const QString &folder : std::as_const(missing)) {
            if (::mkdir(QFile::encodeName(folder).constData(), 0700) != 0 && errno != EEXIST)
                return fail(QStringLiteral("cannot create %1").arg(path));
        }
    }
    struct stat st
    {
    };
    const QByteArray native = QFile::encodeName(path);
    if (lstat(native.constData(), &st) != 0)
        return fail(QStringLiteral("cannot read %1: %2").arg(path, QString::fromLocal8Bit(strerror(errno))));
    if (S_ISLNK(st.st_mode) || !S_ISDIR(st.st_mode))
        return fail(QStringLiteral("%1 is not a plain folder").arg(path));
    if (st.st_uid != geteuid())
        return fail(QStringLiteral("%1 belongs to another user").arg(path));
    if ((st.st_mode & 0777) != 0700 && chmod(native.constData(), 0700) != 0)
        return fail(QStringLiteral("cannot make %1 private").arg(path));
    return true;
}

bool ensureOwnDir(const QString &path, QString *error)
{
    struct stat link
    {
    };
    const QByteArray native = QFile::encodeName(path);
    if (path.isEmpty() || ::lstat(native.constData(), &link) != 0 || !S_ISLNK(link.st_mode))
        return ensurePrivateDir(path, error);
    const std::optional<QString> folder = followOwnLinks(path, error);
    return folder && isOwnFolder(*folder, error);
}

std::optional<QString> followOwnLinks(const QString &path, QString *error)
{
    auto fail = [error](const QString &why) -> std::optional<QString> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    // As the kernel allows (SYMLOOP_MAX on Linux).
    constexpr int kMostLinks = 40;
    QStringList pending = QFileInfo(path).absoluteFilePath().split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString reached; // followed so far, no link left in it; empty for the root
    int links = 0;
    while (!pending.isEmpty()) {
        const QString part = pending.takeFirst();
        if (part == QLatin1String("."))
            continue;
        if (part == QLatin1String("..")) {
            reached.truncate(std::max<qsizetype>(reached.lastIndexOf(QLatin1Char('/')), 0));
            continue;
        }
        const QString next = reached + QLatin1Char('/') + part;
        const QByteArray native = QFile::encodeName(next);
        struct stat st
        {
        };
        if (::lstat(native.constData(), &st) != 0) {
            // Nothing there: no link either, from here to the end.
            reached = next;
            for (const QString &rest : std::as_const(pending))
                reached += QLatin1Char('/') + rest;
            break;
        }
        if (!S_ISLNK(st.st_mode)) {
            reached = next;
            continue;
        }
        if (st.st_uid != geteuid() && st.st_uid != 0)
            return fail(QStringLiteral("the link %1 belongs to another user").arg(next));
        if (++links > kMostLinks)
            return fail(QStringLiteral("%1 leads through more than %2 links").arg(path).arg(kMostLinks));
        std::vector<char> target(size_t(std::max<off_t>(st.st_size, 0)) + 1);
        const ssize_t length = ::readlink(native.constData(), target.data(), target.size());
        if (length <= 0 || size_t(length) >= target.size())
            return fail(QStringLiteral("the link %1 cannot be read").arg(next));
        const QString leadsTo = QFile::decodeName(QByteArray(target.data(), qsizetype(length)));
        if (leadsTo.startsWith(QLatin1Char('/')))
            reached.clear();
        pending = leadsTo.split(QLatin1Char('/'), Qt::SkipEmptyParts) + pending;
    }
    return reached.isEmpty() ? QStringLiteral("/") : reached;
}

namespace {

// The group holds the user alone: named after the user, the user's login group, and no
// other member listed.
bool isUsersPrivateGroup(gid_t gid)
{
    passwd user = {};
    passwd *userFound = nullptr;
    group entry = {};
    group *groupFound = nullptr;
    std::vector<char> userBuffer(16384);
    std::vector<char> groupBuffer(65536);
    if (::getpwuid_r(geteuid(), &user, userBuffer.data(), userBuffer.size(), &userFound) != 0 || !userFound
        || user.pw_gid != gid)
        return false;
    if (::getgrgid_r(gid, &entry, groupBuffer.data(), groupBuffer.size(), &groupFound) != 0 || !groupFound
        || std::strcmp(entry.gr_name, user.pw_name) != 0)
        return false;
    for (char **member = entry.gr_mem; member && *member; ++member) {
        if (std::strcmp(*member, user.pw_name) != 0)
            return false;
    }
    return true;
}

} // namespace

bool isOwnFolder(const QString &path, QString *error)
{
    auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    struct stat target
    {
    };
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &target) != 0 || !S_ISDIR(target.st_mode))
        return fail(QStringLiteral("%1 leads to no folder").arg(path));
    if (target.st_uid != geteuid())
        return fail(QStringLiteral("the folder %1 leads to belongs to another user").arg(path));
    if ((target.st_mode & S_IWOTH) || ((target.st_mode & S_IWGRP) && !isUsersPrivateGroup(target.st_gid)))
        return fail(QStringLiteral("others can write in the folder %1 leads to").arg(path));
    return true;
}

bool ensureDir(const QString &path)
{
    if (path.isEmpty())
        return false;
    QStringList missing;
    for (QFileInfo at(QFileInfo(path).absoluteFilePath()); !at.exists() && !at.isRoot();
         at = QFileInfo(at.absolutePath()))
        missing.prepend(at.absoluteFilePath());
    for (const QString &folder : std::as_const(missing)) {
        if (::mkdir(QFile::encodeName(folder).constData(), 0700) != 0 && errno != EEXIST)
            return false;
    }
    return QFileInfo(path).isDir();
}

} // namespace Paths
