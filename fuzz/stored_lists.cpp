// The lists the preferences keep as text (to-dos, the clipboard history), as a hand edit or
// another version may leave them: read through the same walk as the file, element by element,
// each record held to its limits; a list whose tree would cost too much is never built.
#include "FuzzSetup.h"
#include "core/Defaults.h"
#include "core/Graphemes.h"
#include "core/JsonBounds.h"
#include "core/KeptCopy.h"
#include "core/StoredJson.h"
#include "core/TextBounds.h"
#include "services/ClipboardEntry.h"
#include "services/TodoItem.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdlib>

QB_FUZZ_TARGET({
    static const bool placed = [] {
        static QTemporaryDir home;
        qputenv("XDG_CONFIG_HOME", home.path().toUtf8());
        // Lists read shortened or not at all are kept whole in the data folder: this one's own.
        qputenv("XDG_DATA_HOME", home.path().toUtf8());
        Defaults::resetStandardForTesting();
        return true;
    }();
    (void)placed;
    Defaults &store = Defaults::standard();
    const QString key = QStringLiteral("todoItems");
    (void)store.apply({{key, StoredJson::encode(input)}, {key + QStringLiteral(".unreadable"), std::nullopt}});
    StoredJsonArray list(key);
    QByteArray measured = *StoredJson::text(StoredJson::encode(input));
    const JsonBounds::Shape shape = JsonBounds::measureAndMendNumbers(measured);
    const bool tooCostly = shape.values > StoredJsonArray::kMaxValues || shape.depth > StoredJsonArray::kMaxDepth;
    const auto todos = list.load<TodoItem>(&TodoItem::read);
    const auto clips = list.load<ClipboardEntry>(&ClipboardEntry::read);
    if (!todos || !clips)
        std::abort();
    // A copy was kept of what did not read whole: it holds the stored text exactly.
    if (const auto kept = list.keptAs()) {
        QFile file(*kept);
        if (!file.open(QIODevice::ReadOnly) || file.readAll() != *StoredJson::text(StoredJson::encode(input)))
            std::abort();
    }
    QDir(KeptCopy::folder()).removeRecursively();
    if (tooCostly && (!todos->items.isEmpty() || !clips->items.isEmpty() || !todos->damaged))
        std::abort();
    for (const TodoItem &todo : todos->items) {
        if (Graphemes::count(todo.title) > TodoItem::kMaxTitleLength
            || todo.title.size() > TodoItem::kMaxTitleLength * TextBounds::kMaxUnitsPerCluster)
            std::abort();
    }
    for (const ClipboardEntry &clip : clips->items) {
        if (clip.text.size() > ClipboardEntry::kMaxTextLength || Graphemes::count(clip.text) > ClipboardEntry::kMaxCharacters)
            std::abort();
    }
})
