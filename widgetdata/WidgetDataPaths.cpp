/*
 * Builds the widget folder's path as text, without creating it.
 */
#include "WidgetDataPaths.h"

#include <QDir>

namespace WidgetDataPaths {

QString folder()
{
    QString base = qEnvironmentVariable("XDG_DATA_HOME");
    // A relative value would depend on the working directory, so it counts as unset.
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::homePath() + QStringLiteral("/.local/share");
    return base + QStringLiteral("/quillbeam/group.com.quillbeam.app/WidgetData");
}

} // namespace WidgetDataPaths
