/*
 * Looks up release notes by version, in a list that is empty unless a test sets one.
 */
#include "app/ReleaseNotes.h"

#include "core/InstalledVersion.h"

#include <optional>

namespace ReleaseNotes {
namespace {

std::optional<QList<ReleaseNotesEntry>> s_testEntries;

} // namespace

QList<ReleaseNotesEntry> all()
{
    // Tests the optional, not its contents, so an empty list set by a test also counts as a
    // replacement.
    if (s_testEntries)
        return *s_testEntries;
    return {};
}

QString currentVersion()
{
    const QString installed = InstalledVersion::read();
    if (!installed.isEmpty())
        return installed;
    const QList<ReleaseNotesEntry> entries = all();
    return entries.isEmpty() ? QStringLiteral("1.0") : entries.last().version;
}

QList<ReleaseNotesEntry> since(const QString &version)
{
    if (version.isEmpty())
        return {};
    const QList<ReleaseNotesEntry> entries = all();
    // With entries 1.0, 1.1 and 1.2, asking for 1.1 matches at index 1 and returns 1.2 alone;
    // asking for 1.2 returns nothing.
    for (qsizetype i = 0; i < entries.size(); ++i) {
        if (entries.at(i).version == version)
            return entries.mid(i + 1);
    }
    return {};
}

QStringList lines(const QList<ReleaseNotesEntry> &entries)
{
    QStringList out;
    for (const ReleaseNotesEntry &entry : entries)
        out << entry.version + QStringLiteral(" \u2014 ") + entry.tagline;
    return out;
}

void setEntriesForTesting(const std::optional<QList<ReleaseNotesEntry>> &entries)
{
    s_testEntries = entries;
}

} // namespace ReleaseNotes
