// The general pasteboard as the clipboard history sees it: a change count, the type names
// of what is on it, its plain text, and replacing everything with one plain text. On Linux
// it is the X11 CLIPBOARD selection (PRIMARY is not watched). Besides, the one way the
// program's text fields read what they paste, from CLIPBOARD or PRIMARY.
#pragma once

#include <QByteArray>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

class QObject;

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
    using TextRead = std::function<void(const std::optional<QString> &text)>;
    // What a paste inserts: the plain text offered now, read off the main thread within the
    // reader's bounds (an owner that never answers costs no wait here). `done` runs later on
    // `context`'s thread, unless `context` is gone: with nothing when no text arrived, or when
    // the owner stopped before the end; a text larger than a reading takes gives its start.
    virtual void readText(Selection which, QObject *context, TextRead done) = 0;
};
