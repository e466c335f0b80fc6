// The AI models the user can pick for circle search, stored by identifier in the setting
// "circleSearchModel". Pickers list all() in order, label each with its title and store its id.
#pragma once

#include <QList>
#include <QString>
#include <optional>

enum class CircleSearchModel { mimo };

namespace CircleSearchModels {

QList<CircleSearchModel> all();
// The identifier sent to the service and stored in the settings.
QString rawValue(CircleSearchModel model);
QString title(CircleSearchModel model);
// Nothing when the text names no model.
std::optional<CircleSearchModel> fromRawValue(const QString &raw);
// What a request uses for a stored identifier: the first model when it names none.
CircleSearchModel forRequest(const QString &raw);

} // namespace CircleSearchModels
