// A pasteboard for tests: contents the test sets as another program would copy them, and a
// change count that grows with each copy and each write of ours. A paste's reading waits until
// the test answers it, as a slow or silent owner would make it wait.
#pragma once

#include "platform/Pasteboard.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <vector>

class FakePasteboard final : public Pasteboard
{
public:
    // Another program copies `text` (none: no plain text), offering the extra types too.
    void copy(const std::optional<QString> &text, const QHash<QString, QByteArray> &extra = {})
    {
        m_text = text;
        m_extra = extra;
        m_whole = true;
        ++m_count;
    }
    // Only the start of a copy arrived.
    void copyStart(const QString &start)
    {
        copy(start);
        m_whole = false;
    }

    struct Reading
    {
        Selection which;
        QPointer<QObject> context;
        TextRead done;
    };
    // The paste readings not answered yet, oldest first.
    std::vector<Reading> readings;
    // Answers the oldest reading (as the owner's text arriving, or nothing); false when none waits.
    bool answerReading(const std::optional<QString> &text, Pasteboard::Reading how = Pasteboard::Reading::Whole)
    {
        if (readings.empty())
            return false;
        Reading reading = readings.front();
        readings.erase(readings.begin());
        if (reading.context)
            reading.done(text, how);
        return true;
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
    bool isStringWhole() override { return m_whole; }
    void readText(Selection which, QObject *context, TextRead done) override
    {
        readings.push_back({which, context, std::move(done)});
    }
    void setString(const QString &text) override
    {
        ++writes;
        copy(text);
    }

private:
    qint64 m_count = 0;
    std::optional<QString> m_text;
    bool m_whole = true;
    QHash<QString, QByteArray> m_extra;
};
