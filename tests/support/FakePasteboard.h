// A pasteboard for tests: contents the test sets as another program would copy them, and a
// change count that grows with each copy and each write of ours.
#pragma once

#include "platform/Pasteboard.h"

#include <QHash>

class FakePasteboard final : public Pasteboard
{
public:
    // Another program copies `text` (none: no plain text), offering the extra types too.
    void copy(const std::optional<QString> &text, const QHash<QString, QByteArray> &extra = {})
    {
        m_text = text;
        m_extra = extra;
        ++m_count;
    }

    int writes = 0;

    qint64 changeCount() override { return m_count; }
    QStringList types() override
    {
        QStringList list = m_extra.keys();
        if (m_text)
            list.prepend(QStringLiteral("text/plain"));
        return list;
    }
    QByteArray data(const QString &type) override
    {
        if (type == QLatin1String("text/plain"))
            return m_text ? m_text->toUtf8() : QByteArray();
        return m_extra.value(type);
    }
    std::optional<QString> string() override { return m_text; }
    void setString(const QString &text) override
    {
        ++writes;
        copy(text);
    }

private:
    qint64 m_count = 0;
    std::optional<QString> m_text;
    QHash<QString, QByteArray> m_extra;
};
