// A name that came with a drop, reduced to one plain file name; a dropped URL's path as the
// file system's bytes, and whether a name read from the file system is UTF-8.
#include "FuzzSetup.h"
#include "services/FileNames.h"

#include <QUrl>

QB_FUZZ_TARGET({
    const QString plain = FileNames::plain(QString::fromUtf8(input));
    (void)FileNames::extension(plain);
    (void)FileNames::numbered(plain, 7);
    const QByteArray path = FileNames::localPath(QUrl::fromEncoded(input));
    (void)FileNames::isUtf8(path);
    (void)FileNames::isUtf8(input);
})
