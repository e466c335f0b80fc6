// Where the program is installed. A managed install, the only kind the updater replaces, runs
// from <root>/versions/<version>/bin/quillbeam with <root>/current linking to versions/<version>;
// what starts the program later (the autostart entry, the helper's unit) names <root>/current.
#pragma once

#include <QString>
#include <optional>

namespace InstallLayout {

struct Managed
{
    QString root;
    QString version; // the folder name under versions/
};

// The managed install that `executableDir` belongs to; nothing, with the reason in *whyNot.
std::optional<Managed> managed(const QString &executableDir, QString *whyNot = nullptr);
// The root and version `executableDir` names by its place alone (<root>/versions/<version>/bin),
// whatever `current` links to; nothing, with the reason in *whyNot, for any other place.
std::optional<Managed> placeOf(const QString &executableDir, QString *whyNot = nullptr);
// <root>/current/bin for a managed install, else the running executable's folder.
QString launchDir();

} // namespace InstallLayout
