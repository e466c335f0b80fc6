// A downloaded update archive: what its headers say it holds, and unpacked into a fresh folder.
#include "FuzzSetup.h"
#include "services/update/UpdateArchive.h"

#include <QDir>
#include <QTemporaryDir>
#include <sys/mman.h>
#include <unistd.h>

QB_FUZZ_TARGET({
    const int fd = ::memfd_create("archive", MFD_CLOEXEC);
    if (fd < 0)
        return 0;
    if (::write(fd, input.constData(), size_t(input.size())) == input.size() && ::lseek(fd, 0, SEEK_SET) == 0) {
        QTemporaryDir folder;
        const QString destination = folder.filePath(QStringLiteral("unpacked"));
        QString error;
        (void)UpdateArchive::statedBytes(fd);
        if (QDir().mkdir(destination))
            (void)UpdateArchive::unpack(fd, input.size(), destination, {}, &error);
    }
    ::close(fd);
})
