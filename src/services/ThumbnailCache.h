// The desktop's shared thumbnail cache ($XDG_CACHE_HOME/thumbnails), read and written the way
// file managers do: a PNG named by the MD5 of the file's URI, fitted in 128 px ("normal") or
// 256 px ("large"), carrying Thumb::URI and Thumb::MTime; a thumbnail whose URI or time does not
// match the file is not believed. Callable from worker threads.
#pragma once

#include <QImage>
#include <QString>
#include <optional>

namespace ThumbnailCache {

inline constexpr int kNormalPx = 128;
inline constexpr int kLargePx = 256;

// $XDG_CACHE_HOME/thumbnails
QString folder();
// The canonical file: URI of an absolute path, as the cache names it.
QByteArray uriOf(const QString &path);
// folder()/normal|large/<md5 of the URI>.png
QString thumbnailPath(const QString &path, int boxPx);

// The cached picture of the file, its shorter side at most `px` (the smaller size that is
// sharp enough is read); nothing when no current thumbnail is cached.
std::optional<QImage> read(const QString &path, int px);
// Stores the picture, fitted in each size's box (never enlarged), for the file as it is now.
// False when the file or the cache folder cannot be used.
bool write(const QString &path, const QImage &picture);

// A picture that cannot be decoded is marked in folder()/fail/quillbeam (a 1×1 PNG with the
// file's URI and time) so that it is not tried again while the file stays the same.
bool writeFailure(const QString &path);
// folder()/fail/quillbeam/<md5 of the URI>.png
QString failurePath(const QString &path);
// Whether a current failure mark exists for the file as it is now.
bool hasFailed(const QString &path);

// Scaled down so that its shorter side is at most `px`.
QImage shorterSideAtMost(const QImage &image, int px);

} // namespace ThumbnailCache
