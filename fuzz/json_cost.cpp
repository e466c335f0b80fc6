// The counting pass that decides whether a web answer is parsed: whatever Qt builds from a
// text is never more than the pass counted.
#include "FuzzSetup.h"
#include "core/JSON.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstdlib>

namespace {

void countBuilt(const QJsonValue &value, int depth, JSON::Cost &built)
{
    ++built.values;
    if (!value.isArray() && !value.isObject())
        return;
    ++built.containers;
    built.depth = std::max(built.depth, depth + 1);
    if (value.isArray()) {
        for (const QJsonValue &element : value.toArray())
            countBuilt(element, depth + 1, built);
    } else {
        for (const QJsonValue &member : value.toObject())
            countBuilt(member, depth + 1, built);
    }
}

// Aborts when a parse built more than the pass counted.
void check(const QByteArray &input)
{
    const JSON::Cost counted = JSON::costOf(input);
    const QJsonDocument document = QJsonDocument::fromJson(input);
    if (!document.isArray() && !document.isObject())
        return;
    JSON::Cost built;
    countBuilt(document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object()), 0, built);
    if (built.values > counted.values || built.containers > counted.containers || built.depth > counted.depth)
        std::abort();
}

} // namespace

QB_FUZZ_TARGET(check(input))
