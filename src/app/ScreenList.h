// The connected screens as the notch logic describes them: bottom-left, y-up global space
// (origin at the primary screen's bottom-left corner), in Qt's order of screens.
#pragma once

#include "core/ScreenDescription.h"

#include <QList>

class QScreen;

namespace ScreenList {

ScreenDescription describe(const QScreen &screen);
QList<ScreenDescription> describeAll();

} // namespace ScreenList
