// The general pasteboard as the clipboard history sees it: a change count, the type names
// of what is on it, its plain text, and replacing everything with one plain text. On Linux
// it is the X11 CLIPBOARD selection (PRIMARY is not watched). Besides, the one way the
// program's text fields read what they paste, from CLIPBOARD or PRIMARY, and the way every
// drop target reads what is dropped on it.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

class QDropEvent;
class QObject;
class QWindow;

class Pasteboard
{
public:
    virtual ~Pasteboard() = default;

    static std::unique_ptr<Pasteboard> createSystem();

    // Grows by one for every change of the contents, ours included.
    virtual qint64 changeCount() = 0;
    // The owner's targets; empty when nothing is offered.
    virtual QStringList types() = 0;
    // The bytes offered under one type; empty when there are none.
    virtual QByteArray data(const QString &type) = 0;
    // The plain text (text/plain), if there is one.
    virtual std::optional<QString> string() = 0;
    // False when string() is only the start of the copy: the owner offered more than a reading
    // takes, or stopped handing it over before the end.
    virtual bool isStringWhole() { return true; }
    // Replaces the whole contents with one plain text; counts as exactly one change.
    virtual void setString(const QString &text) = 0;

    enum class Selection { Clipboard, Primary };
    // How much of a paste's text could be read.
    enum class Reading {
        // All of it, or there is no text on offer.
        Whole,
        // Its start: the owner offered more than a reading takes.
        Start,
        // None: the owner did not answer, or stopped handing it over before the end.
        Unreadable,
    };
    // How long a paste waits for the owner's answer, and for the whole text: an owner merely
    // slow is read, one that is stuck is given up.
    static constexpr int kPasteAnswerMs = 5000;
    static constexpr int kPasteReadingMs = 10000;
    using TextRead = std::function<void(const std::optional<QString> &text, Reading reading)>;
    // What a paste inserts: the plain text offered now, read off the main thread within the
    // reader's bounds (an owner that never answers costs no wait here). `done` runs later on
    // `context`'s thread, unless `context` is gone: with nothing when no text arrived (and
    // Unreadable when there was one that could not be read); a text larger than a reading
    // takes gives its start.
    virtual void readText(Selection which, QObject *context, TextRead done) = 0;

    using DropRead = std::function<void(const QHash<QString, QByteArray> &data)>;
    // What a drop holds under `types` (MIME types; "text/plain" comes as UTF-8), read without
    // waiting on the drag's source here: a drop from another program is asked for now, on
    // `window` (the top-level window the drop went to), and read off this thread within the
    // reader's bounds, so a source that never hands its data over costs no wait; `done` runs
    // later on `context`'s thread, unless `context` is gone, with the types that arrived whole.
    // A drag of this program's own carries its data already: `done` runs before this returns.
    virtual void readDrop(
        const QDropEvent &drop, QWindow *window, const QStringList &types, QObject *context, DropRead done);
};
