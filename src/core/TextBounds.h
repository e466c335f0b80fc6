// How long a text from outside (a web answer, a player, a calendar, a file, the clipboard, a
// stored list) may be where the program shows it, and the one cut that holds it there. Readers
// cut each text as they read it, so no view, model or stored file ever holds more: a 15 MB
// company name costs what 256 characters cost.
#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringView>
#include <optional>

namespace TextBounds {

// Where a text is shown, which decides how much of it is kept.
enum class Kind {
    Name, // a title or a name on one row: a track, a company, a team, a file, an event, a place
    Line, // one line of detail: a status, a record, an address, a message
    Paragraph, // running text: notes, an answer, a description, a transcript line
};

// The most grapheme clusters a text of `kind` keeps.
constexpr qsizetype maxClusters(Kind kind)
{
    switch (kind) {
    case Kind::Name:
        return 256;
    case Kind::Line:
        return 1024;
    case Kind::Paragraph:
        return 20000;
    }
    return 0;
}

// A cut never looks further than this many UTF-16 code units per kept cluster, so its cost
// follows the bound and not the text: a cluster longer than that on average (a letter under
// dozens of combining marks) is cut after its first code points.
inline constexpr qsizetype kMaxUnitsPerCluster = 16;

// The first maxClusters(kind) grapheme clusters of `text` (all of it when it is shorter),
// never more than maxClusters(kind) * kMaxUnitsPerCluster code units, never half a surrogate
// pair.
QString cut(const QString &text, Kind kind);
std::optional<QString> cut(const std::optional<QString> &text, Kind kind);

// cut(QString::fromUtf8(bytes), kind), but decoding only the bytes that can be kept.
QString fromUtf8(QByteArrayView bytes, Kind kind);
// The same for a zero-terminated UTF-8 text, read no further than needed; null gives nothing.
std::optional<QString> fromCString(const char *text, Kind kind);

} // namespace TextBounds
