// The general pasteboard as the clipboard history sees it: a change count, the type names
// of what is on it, its plain text, and replacing everything with one plain text. On Linux
// it is the X11 CLIPBOARD selection (PRIMARY is not watched).
#pragma once

#include <QByteArray>
#include <QStringList>
#include <memory>
#include <optional>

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
    // Replaces the whole contents with one plain text; counts as exactly one change.
    virtual void setString(const QString &text) = 0;
};
