// A picture in the desktop's shared thumbnail cache, which any program of the user may write:
// whatever bytes lie where the cache names a file's thumbnail or its failure mark.
#include "FuzzSetup.h"
#include "services/ThumbnailCache.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

QB_FUZZ_TARGET({
    static QTemporaryDir folder;
    static const QString picture = [] {
        qputenv("XDG_CACHE_HOME", QFile::encodeName(folder.path() + QStringLiteral("/cache")));
        QFile file(folder.path() + QStringLiteral("/picture.png"));
        (void)file.open(QIODevice::WriteOnly);
        return file.fileName();
    }();
    for (const QString &path : {ThumbnailCache::thumbnailPath(picture, ThumbnailCache::kNormalPx),
             ThumbnailCache::thumbnailPath(picture, ThumbnailCache::kLargePx), ThumbnailCache::failurePath(picture)}) {
        (void)QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(input);
    }
    (void)ThumbnailCache::read(picture, 58);
    (void)ThumbnailCache::hasFailed(picture);
})
