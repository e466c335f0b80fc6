// Counts how often a file is replaced by a rename into its folder, as the kernel reports it
// (inotify), so a test can tell one write of a file from many without a hook in the code.
// Where no inotify instance is to be had (a desktop whose programs hold the user's limit of
// them; QB_TEST_NO_INOTIFY=1 makes it so), it holds the file it last saw open and, at each
// count, sees whether another file stands under the name now: between two counts it then
// tells one replacement or none, not how many.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QtGlobal>
#include <cerrno>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

class FileReplacements
{
public:
    // Starts counting; the file's folder must exist.
    explicit FileReplacements(const QString &path)
        : m_path(QFile::encodeName(QFileInfo(path).absoluteFilePath()))
        , m_name(QFile::encodeName(QFileInfo(path).fileName()))
    {
        const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
        if (!qEnvironmentVariableIsSet("QB_TEST_NO_INOTIFY"))
            m_fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (m_fd >= 0 && ::inotify_add_watch(m_fd, folder.constData(), IN_MOVED_TO) < 0) {
            ::close(m_fd);
            m_fd = -1;
        }
        if (m_fd < 0) {
            struct stat info = {};
            m_folderExists = ::stat(folder.constData(), &info) == 0 && S_ISDIR(info.st_mode);
            hold();
        }
    }
    ~FileReplacements()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        if (m_held >= 0)
            ::close(m_held);
    }
    FileReplacements(const FileReplacements &) = delete;
    FileReplacements &operator=(const FileReplacements &) = delete;

    bool isWatching() const { return m_fd >= 0 || m_folderExists; }
    // Whether it counts as the kernel reports (inotify), not only whether there was a
    // replacement since the last count.
    bool countsEach() const { return m_fd >= 0; }

    // The replacements so far; the events are delivered by the time the rename returned.
    int count()
    {
        if (m_fd < 0) {
            // The file held stays allocated, so a file under the name now with another inode is
            // another file, put there since.
            struct stat now = {};
            struct stat held = {};
            const bool exists = ::stat(m_path.constData(), &now) == 0;
            const bool holds = m_held >= 0 && ::fstat(m_held, &held) == 0;
            if (exists && (!holds || now.st_ino != held.st_ino || now.st_dev != held.st_dev)) {
                ++m_count;
                hold();
            }
            return m_count;
        }
        alignas(inotify_event) char buffer[4096];
        for (;;) {
            const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
            if (n <= 0)
                break;
            for (ssize_t at = 0; at < n;) {
                const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
                if (event->len > 0 && QByteArray(event->name) == m_name)
                    ++m_count;
                at += ssize_t(sizeof(inotify_event) + event->len);
            }
        }
        return m_count;
    }

private:
    void hold()
    {
        if (m_held >= 0)
            ::close(m_held);
        m_held = ::open(m_path.constData(), O_PATH | O_CLOEXEC);
    }

    QByteArray m_path;
    QByteArray m_name;
    int m_fd = -1;
    int m_held = -1;
    bool m_folderExists = false;
    int m_count = 0;
};
