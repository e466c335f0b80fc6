// What an X display name may be where one is handed on (to the X library, into a unit's
// name): "[host[/unix]]:display[.screen]", nothing else.
#pragma once

#include <QByteArray>

namespace DisplayName {

bool isValid(const QByteArray &text);

} // namespace DisplayName
