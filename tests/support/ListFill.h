// Lists of the Nook at a chosen length, as the program stores them: fragments of the
// preferences file (",\"key\":value") for the clipboard history, the to-dos and the stock
// symbols, and files for the tray's folder; and the preferences file read and changed as
// another process would.
#pragma once

#include "support/Wait.h"

#include <QByteArray>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QString>
#include <QUuid>
#include <functional>

namespace ListFill {

// A value stored in the JSON-string form: the compact JSON of `items` as one JSON string.
inline QByteArray storedForm(const QJsonArray &items)
{
    const QByteArray json = QJsonDocument(items).toJson(QJsonDocument::Compact);
    // A one-element array's text, less its brackets, is the string's JSON.
    const QByteArray wrapped = QJsonDocument(QJsonArray {QString::fromUtf8(json)}).toJson(QJsonDocument::Compact);
    return wrapped.mid(1, wrapped.size() - 2);
}

inline QString upperId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

// `count` entries, each `length` copies of `piece` after its number, newest first.
inline QByteArray clipboardHistory(int count, int length, const QString &piece = QStringLiteral("x"))
{
    QJsonArray entries;
    for (int i = 0; i < count; ++i) {
        const QString text = QStringLiteral("%1 ").arg(i) + piece.repeated(length);
        entries.append(
            QJsonObject {{"id", upperId()}, {"text", text}, {"copiedAt", 787000000.0 + count - i}, {"pinned", false}});
    }
    return ",\"clipboardHistory\":" + storedForm(entries) + ",\"clipboardHistoryLimit\":" + QByteArray::number(count);
}

inline QByteArray todoItems(int count)
{
    QJsonArray items;
    for (int i = 0; i < count; ++i) {
        items.append(
            QJsonObject {{"id", upperId()}, {"title", QStringLiteral("To-do number %1, with a few words").arg(i)},
                {"done", false}, {"favorite", i % 7 == 0}, {"createdAt", 787000000.0 + i}});
    }
    return ",\"todoItems\":" + storedForm(items);
}

// The Nook's sections switched off but the one `option` names ("showClipboard"); none: all off.
inline QByteArray onlyShown(const char *option = nullptr)
{
    QByteArray sections
        = R"(,"showMusic":false,"showCalendar":false,"showMirror":false,"showNotes":false,"showTodo":false,)"
          R"("showShortcuts":false,"showTimer":false,"showBatteryIndicator":false)";
    if (!option)
        return sections;
    const QByteArray key = QByteArray("\"") + option + "\":";
    if (sections.contains(key + "false"))
        return sections.replace(key + "false", key + "true");
    return sections + ',' + key + "true";
}

enum class NoteShape { Lines, OneParagraph, OneWord };

// A note of `length` characters: lines of a few words, the same words as one paragraph, or one
// word (nowhere to break a line).
inline QByteArray note(int length, NoteShape shape = NoteShape::Lines)
{
    QString text;
    if (shape == NoteShape::OneWord)
        text = QString(length, u'a');
    for (int line = 0; text.size() < length; ++line) {
        text += QStringLiteral("Line %1 of the note, with a few words to read.").arg(line)
            + (shape == NoteShape::Lines ? u'\n' : u' ');
    }
    text.truncate(length);
    // A one-element array's text, less its brackets, is the string's JSON.
    const QByteArray json = QJsonDocument(QJsonArray {text}).toJson(QJsonDocument::Compact);
    return ",\"scratchNote\":" + json.mid(1, json.size() - 2);
}

// `count` distinct symbols, "S0", "S1"….
inline QByteArray stockSymbols(int count)
{
    QJsonArray symbols;
    for (int i = 0; i < count; ++i)
        symbols.append(QStringLiteral("S%1").arg(i));
    return ",\"stockSymbols\":" + QJsonDocument(symbols).toJson(QJsonDocument::Compact);
}

// `count` small text files in the tray's folder of the home at `dataHome` (XDG_DATA_HOME).
inline bool trayFiles(const QString &dataHome, int count)
{
    const QString folder = dataHome + QStringLiteral("/quillbeam/Tray");
    if (!QDir().mkpath(folder))
        return false;
    for (int i = 0; i < count; ++i) {
        QFile file(folder + QStringLiteral("/note-%1.txt").arg(i));
        if (!file.open(QIODevice::WriteOnly) || file.write("a few words of a note\n") < 0)
            return false;
    }
    return true;
}

// True once the file at `path` holds `needle`; read again only when it changed.
inline bool fileHolds(const QString &path, const QByteArray &needle, int timeoutMs)
{
    QDateTime seen;
    return waitUntil(
        [&] {
            const QDateTime modified = QFileInfo(path).lastModified();
            if (modified == seen)
                return false;
            seen = modified;
            QFile file(path);
            return file.open(QIODevice::ReadOnly) && file.readAll().contains(needle);
        },
        timeoutMs);
}

// The preferences file at `path` with `change` made to its values, replaced whole.
inline bool editPreferences(const QString &path, const std::function<void(QJsonObject &)> &change)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QJsonObject values = QJsonDocument::fromJson(file.readAll()).object();
    file.close();
    change(values);
    QSaveFile out(path);
    return out.open(QIODevice::WriteOnly) && out.write(QJsonDocument(values).toJson(QJsonDocument::Compact)) > 0
        && out.commit();
}

// A symbol put first in the stored watchlist.
inline bool addStockSymbolFirst(const QString &path, const QString &symbol)
{
    return editPreferences(path, [&](QJsonObject &values) {
        QJsonArray symbols = values.value(QStringLiteral("stockSymbols")).toArray();
        symbols.prepend(symbol);
        values.insert(QStringLiteral("stockSymbols"), symbols);
    });
}

} // namespace ListFill
