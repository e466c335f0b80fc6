/*
 * Pairs each model with its identifier and title in one table, which the lookups scan from the
 * top, so a new model needs a row here as well as its enum value.
 */
#include "services/CircleSearchModel.h"

namespace {

struct Row
{
    CircleSearchModel model;
    const char *raw;
    const char *title;
};

// Row order is the order of all(), and the first row is the fallback of forRequest(), so the table
// must never be empty.
constexpr Row kModels[] = {
    {CircleSearchModel::mimo, "mimo-v2.5", "MiMo V2.5"},
};

} // namespace

namespace CircleSearchModels {

QList<CircleSearchModel> all()
{
    QList<CircleSearchModel> models;
    for (const Row &row : kModels)
        models << row.model;
    return models;
}

QString rawValue(CircleSearchModel model)
{
    for (const Row &row : kModels) {
        if (row.model == model)
            return QString::fromLatin1(row.raw);
    }
    return {};
}

QString title(CircleSearchModel model)
{
    for (const Row &row : kModels) {
        if (row.model == model)
            return QString::fromLatin1(row.title);
    }
    return {};
}

std::optional<CircleSearchModel> fromRawValue(const QString &raw)
{
    for (const Row &row : kModels) {
        if (raw == QLatin1String(row.raw))
            return row.model;
    }
    return std::nullopt;
}

CircleSearchModel forRequest(const QString &raw)
{
    return fromRawValue(raw).value_or(kModels[0].model);
}

} // namespace CircleSearchModels
