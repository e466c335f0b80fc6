// Values read from D-Bus replies: containers arrive as QDBusArgument inside variants.
#pragma once

#include <QVariant>

namespace DBusValue {

// The value with every variant unwrapped and every map and array turned into a
// QVariantMap or QVariantList, all the way down.
QVariant plain(const QVariant &value);

} // namespace DBusValue
