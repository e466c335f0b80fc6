#include "services/StoredKeys.h"

#include "core/Graphemes.h"

namespace StoredKeys {

QString kept(const Limits &limits, const QString &text)
{
    QString start = limits.maxUnits > 0 && text.size() > limits.maxUnits ? Graphemes::within(text, limits.maxUnits)
                                                                           : text;
    // A cluster is at least one code unit: a text this short is within its bound.
    if (limits.maxCharacters > 0 && start.size() > limits.maxCharacters)
        start = Graphemes::prefix(start, limits.maxCharacters);
    return start;
}

const Limits *find(QStringView key)
{
    for (const Limits &row : table()) {
        const QLatin1StringView name(row.key.data(), qsizetype(row.key.size()));
        const bool prefix = name.endsWith(QLatin1Char('.'));
        if (prefix ? key.startsWith(name) && key.size() > name.size() : key == name)
            return &row;
    }
    return nullptr;
}

} // namespace StoredKeys
