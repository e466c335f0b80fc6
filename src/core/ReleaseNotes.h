// The program's own release notes, compiled in, oldest first: what the welcome and What's New
// window presents, which versions a user has missed, and which version is running.
#pragma once

#include <QColor>
#include <QList>
#include <QString>
#include <optional>

struct ReleaseNote
{
    QString text;
    std::optional<QString> symbol; // drawn white on a chip of `tint`; none: a small dot
    QColor tint = Qt::white;

    bool operator==(const ReleaseNote &) const = default;
};

struct FeatureHighlight
{
    // The drawn preview beside the card's texts; the window maps it to its tile.
    enum class Preview { todo, scrubber };

    QString title;
    QString detail;
    Preview tile = Preview::todo;

    bool operator==(const FeatureHighlight &) const = default;
};

struct ReleaseNotesEntry
{
    QString version; // exactly as the build reports it, compared as text
    QString tagline;
    QList<FeatureHighlight> highlights;
    QList<ReleaseNote> alsoNew;
    QList<ReleaseNote> fixes;

    bool operator==(const ReleaseNotesEntry &) const = default;
};

namespace ReleaseNotes {

// Oldest first.
QList<ReleaseNotesEntry> all();
// The installed version file's; without one the newest entry's, else "1.0".
QString currentVersion();
// The entries after the one whose version is exactly `version`; none when it is empty or not
// listed.
QList<ReleaseNotesEntry> since(const QString &version);
std::optional<ReleaseNotesEntry> latest();

// Test hooks: replace the built-in entries or the installed version file's path (an empty
// optional restores each).
void setEntriesForTesting(const std::optional<QList<ReleaseNotesEntry>> &entries);
void setVersionFileForTesting(const std::optional<QString> &path);

} // namespace ReleaseNotes
