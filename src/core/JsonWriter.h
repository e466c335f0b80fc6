// The one JSON writer for every file and line the program writes: compact, keys in
// the order given (QJsonDocument sorts them), shortest round-trip numbers.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QJsonValue>
#include <QStringView>
#include <utility>
#include <vector>

class JsonWriter
{
public:
    // Some stored formats write "/" as "\/"; the rest write it plain.
    enum class Slash { Plain, Escaped };

    explicit JsonWriter(Slash slash = Slash::Plain);

    JsonWriter &beginObject();
    JsonWriter &endObject();
    JsonWriter &beginArray();
    JsonWriter &endArray();
    JsonWriter &key(QStringView name);

    JsonWriter &value(QStringView text);
    JsonWriter &value(const QString &text) { return value(QStringView(text)); }
    JsonWriter &value(const char *text) { return value(QString::fromUtf8(text)); }
    JsonWriter &value(bool flag);
    JsonWriter &value(int number) { return value(qint64(number)); }
    JsonWriter &value(qint64 number);
    // Whole doubles keep their ".0"; non-finite numbers are written as null.
    JsonWriter &value(double number);
    JsonWriter &null();
    // Objects inside a QJsonValue come out in QJsonObject's (sorted) key order. QJsonValue
    // folds whole doubles into integers, so its whole numbers are written without ".0";
    // write a double with value(double) where the format needs the point.
    JsonWriter &value(const QJsonValue &json);
    // A value that is JSON text already (one read from a file and not parsed), as it stands.
    JsonWriter &json(QByteArrayView text);

    // key(name).value(v) in one call.
    template <class T>
    JsonWriter &field(QStringView name, const T &v)
    {
        key(name);
        return value(v);
    }

    const QByteArray &text() const { return m_out; }
    // The text written, handed over without a copy; the writer is left empty.
    QByteArray take() { return std::exchange(m_out, {}); }
    // Room for `bytes` of text, when its size is known in advance (a file written again).
    void reserve(qsizetype bytes) { m_out.reserve(bytes); }

    static QByteArray write(const QJsonValue &json, Slash slash = Slash::Plain);
    static QByteArray quoted(QStringView text, Slash slash = Slash::Plain);
    static void appendQuoted(QByteArray &out, QStringView text, Slash slash = Slash::Plain);

private:
    void beforeValue();

    QByteArray m_out;
    Slash m_slash;
    // One entry per open container: whether it already holds an element.
    std::vector<bool> m_hasElement;
    bool m_afterKey = false;
};
