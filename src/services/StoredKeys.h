// Every key the program keeps in its preferences file, with the limits of its value: how many
// characters a text in it may hold and, for a list kept as JSON text, how many values and how
// deep. The fields that take a value, the writers and the readers all take their limits from
// here, so a value one of them accepts is one the others accept too. Above these, the file
// itself holds at most Defaults::kMaxFileBytes, kMaxValues and kMaxDepth.
#pragma once

#include "core/Defaults.h"
#include "services/SettingsOptions.h"

#include <QString>
#include <QtGlobal>
#include <span>
#include <string_view>

namespace StoredKeys {

enum class Shape {
    Boolean,
    Number,
    Text,
    NumberList,
    TextList,
    NumberMap,
    // A list kept as the JSON text of an array (StoredJsonArray).
    ListAsText,
};

struct Limits
{
    std::string_view key;
    Shape shape;
    // The most grapheme clusters and UTF-16 code units one text of the value keeps (the note
    // itself, a task's title, a clipboard entry); 0: no limit but the file's.
    qsizetype maxCharacters = 0;
    qsizetype maxUnits = 0;
    // For a list kept as text: the most values (strings, numbers, literals, keys, arrays,
    // objects) and the deepest nesting the reader takes. A writer never stores more.
    qint64 maxValues = 0;
    int maxDepth = 0;

    QString name() const { return QString::fromLatin1(key.data(), qsizetype(key.size())); }
    bool limitsText() const { return maxCharacters > 0 || maxUnits > 0; }
};

// The scratch note: some forty pages, yet a small part of what the file holds, and a note the
// Nook lays out on each opening without a wait, even as one paragraph. Counted in code units,
// so at most as many characters.
inline constexpr Limits kNote {"scratchNote", Shape::Text, 100'000, 100'000};
// A task's title is one line of text (TextBounds::Kind::Line): far beyond a row, and small
// enough that thousands of tasks fit. The list is parsed in memory of the order of its text.
inline constexpr Limits kTodoItems {"todoItems", Shape::ListAsText, 1024, 1024 * 16, 100'000, 32};
// A clipboard entry: 8,000 characters, and however they are made (a letter may carry any
// number of marks) at most four code units each.
inline constexpr Limits kClipboardHistory {"clipboardHistory", Shape::ListAsText, 8000, 4 * 8000, 100'000, 32};

namespace detail {
constexpr Shape shapeOf(std::string_view kind)
{
    if (kind == "Bool")
        return Shape::Boolean;
    if (kind == "Double" || kind == "Integer")
        return Shape::Number;
    if (kind == "String")
        return Shape::Text;
    if (kind == "IntegerList")
        return Shape::NumberList;
    if (kind == "StringList")
        return Shape::TextList;
    return Shape::NumberMap;
}
} // namespace detail

// clang-format off
// Every stored key. The options' values are short and kept whole, bounded by the file only.
inline constexpr Limits kTable[] = {
#define QB_STORED_KEY_ROW(kind, name, Name, ...) {#name, detail::shapeOf(#kind)},
    QB_SETTINGS_OPTIONS(QB_STORED_KEY_ROW)
#undef QB_STORED_KEY_ROW
    kNote,
    kTodoItems,
    kClipboardHistory,
    // Written by the program for itself, never by the user.
    {"helperBinaryFingerprint", Shape::Text},
    {"openCodeSessionID", Shape::Text},
    {"NSWindow Frame QuillbeamSettings960", Shape::Text},
    // One key per sealed item moved out of the keyring: the name after the dot is the item's.
    {"localstore.migrated.", Shape::Boolean},
    // Kept in the helper's status file (Defaults::isStatusKey).
    {"helperTapActive", Shape::Boolean},
    {"helperTrusted", Shape::Boolean},
    {"helperHeartbeat", Shape::Number},
};
// clang-format on

inline std::span<const Limits> table()
{
    return kTable;
}

// The start of `text` a text of `limits` keeps: at most maxUnits code units ending between two
// characters, then at most maxCharacters grapheme clusters; the text itself when it has no limit.
QString kept(const Limits &limits, const QString &text);

// The row of `key` (a row whose key ends in a dot names every key it starts); nullptr for a
// key not in the table.
const Limits *find(QStringView key);

} // namespace StoredKeys
