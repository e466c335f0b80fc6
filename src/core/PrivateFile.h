// Private files written whole: a 0600 temporary beside the target, exclusive from its
// creation, synced, then put in place, so a reader never sees half a file.
#pragma once

#include <QByteArray>
#include <QString>

namespace PrivateFile {

enum class Replace { Always, OnlyIfMissing };

// Renamed over the old file, or linked only where no file is; false with the reason in *error.
[[nodiscard]] bool place(const QString &path, const QByteArray &bytes, Replace mode, QString *error);

} // namespace PrivateFile
