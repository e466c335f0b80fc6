// Where the desktop widgets' files live: the "WidgetData" folder of the shared group container.
#pragma once

#include <QString>

namespace WidgetDataPaths {

// $XDG_DATA_HOME/quillbeam/group.com.quillbeam.app/WidgetData
QString folder();

} // namespace WidgetDataPaths
