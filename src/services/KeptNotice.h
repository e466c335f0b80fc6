// The notification that tells the user a stored value was longer than the program keeps:
// where the whole of it is kept, or that it is left unchanged because it could not be kept.
#pragma once

#include <QString>
#include <optional>

namespace KeptNotice {

// `what`: the title; `why`: what was over which limit.
void post(const QString &what, const QString &why, const std::optional<QString> &keptAs,
    const std::optional<QString> &notKept);

} // namespace KeptNotice
