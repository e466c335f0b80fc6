// The preferences file's quick reading, which keeps long strings unparsed: whatever the text, it
// gives what the parser gives for the whole (or leaves the text to the parser), and every string
// it keeps unparsed is one the parser takes. The first byte sets how long a string is kept (0-255).
#include "FuzzSetup.h"
#include "core/JsonWriter.h"
#include "core/LazyJsonValue.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstdlib>

QB_FUZZ_TARGET({
    if (input.isEmpty())
        return 0;
    const qsizetype lazyFrom = static_cast<unsigned char>(input.at(0));
    const QByteArray text = input.mid(1);
    QJsonParseError error {};
    const QJsonDocument whole = QJsonDocument::fromJson(text, &error);
    const bool isObject = error.error == QJsonParseError::NoError && whole.isObject();
    const auto members = LazyJsonValue::readObject(text, lazyFrom);
    if (!members)
        return 0;
    // What the quick reading takes, the parser takes, member for member.
    if (!isObject)
        std::abort();
    const QJsonObject object = whole.object();
    if (qsizetype(members->size()) != object.size())
        std::abort();
    for (const auto &[key, value] : *members) {
        const bool wasUnparsed = value.isUnparsed();
        // Written back as it is held, the value reads as it did.
        JsonWriter writer;
        writer.beginArray();
        value.write(writer);
        writer.endArray();
        const QJsonDocument written = QJsonDocument::fromJson(writer.text());
        if (!object.contains(key) || value.value() != object.value(key) || value.isUnparsed()
            || (wasUnparsed && (!value.value().isString() || written.array().at(0) != object.value(key))))
            std::abort();
    }
})
