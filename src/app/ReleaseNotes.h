// The program's release notes and its version, for the What's New window. No release notes
// are written for this program yet, so the list is empty and start-up only records the
// version it has seen.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

struct ReleaseNotesEntry
{
    QString version;
    QString tagline;
    bool operator==(const ReleaseNotesEntry &) const = default;
};

namespace ReleaseNotes {

// Oldest first.
QList<ReleaseNotesEntry> all();
// The installed version file's; without one the newest entry's, else "1.0".
QString currentVersion();
// The entries after the one whose version is `version`; none when it is empty or unknown.
QList<ReleaseNotesEntry> since(const QString &version);
// One line per entry for the window: "version — tagline".
QStringList lines(const QList<ReleaseNotesEntry> &entries);

// Test hook: replaces the built-in entries (an empty optional restores them).
void setEntriesForTesting(const std::optional<QList<ReleaseNotesEntry>> &entries);

} // namespace ReleaseNotes
