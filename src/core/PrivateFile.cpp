/*
 * Gives the bytes the target's name only after writing and syncing succeed; a failure before that
 * leaves any old target untouched.
 */
#include "core/PrivateFile.h"

#include <QFile>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

QString errnoText(int error)
{
    return QString::fromLocal8Bit(strerror(error));
}

} // namespace

namespace PrivateFile {

bool place(const QString &path, const QByteArray &bytes, Replace mode, QString *error)
{
    // mkostemp fills in the X's here, so a.json may become a.json.k3Xq9Z; rename and link need the
    // same file system.
    QByteArray temporary = QFile::encodeName(path + QStringLiteral(".XXXXXX"));
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC); // O_EXCL, mode 0600
    if (fd < 0) {
        *error = errnoText(errno);
        return false;
    }
    QFile file;
    const bool opened = file.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle);
    if (!opened)
        ::close(fd);
    // Flushed first, because fsync covers only what has left QFile's buffer.
    bool written = opened && file.write(bytes) == bytes.size() && file.flush();
    if (!written)
        *error = opened ? file.errorString() : QStringLiteral("cannot open the temporary file");
    else if (::fsync(fd) != 0) {
        written = false;
        *error = errnoText(errno);
    }
    file.close();
    const QByteArray target = QFile::encodeName(path);
    if (written) {
        // link() fails with EEXIST if the target exists, so check and placement are one step.
        const bool placed = mode == Replace::Always ? ::rename(temporary.constData(), target.constData()) == 0
                                                    : ::link(temporary.constData(), target.constData()) == 0;
        if (!placed) {
            written = false;
            *error = errnoText(errno);
        }
    }
    // After link() the temporary is a second name for the placed file; a successful rename leaves
    // none.
    if (mode == Replace::OnlyIfMissing || !written)
        ::unlink(temporary.constData());
    return written;
}

} // namespace PrivateFile
