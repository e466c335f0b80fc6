// A stored value that is about to be cut or that cannot be saved, kept whole in a file of its
// own before anything is written over it: in the data folder's "Kept" folder, under a name
// that says what it is and when it was kept, so the user can find it and take what they need.
#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace KeptCopy {

// $XDG_DATA_HOME/quillbeam/Kept
QString folder();

// Writes `bytes` to "<folder>/<what> <yyyy-MM-dd HH.mm.ss>.<extension>" (a number added when
// that name is taken), private to the user; the path, or nothing with the reason in *error.
std::optional<QString> keep(const QString &what, const QString &extension, const QByteArray &bytes,
    QString *error);

// The path as the user reads it: ~ for the home folder.
QString shown(const QString &path);

} // namespace KeptCopy
