/*
 * Looks the animation up on each call and returns its path only for an existing file.
 */
#include "views/kit/HelloAnimation.h"

#include "core/Paths.h"

#include <QFileInfo>

namespace HelloAnimation {

std::optional<QString> path()
{
    const QString file = Paths::resource(QStringLiteral("animations/Hello.json"));
    if (!QFileInfo(file).isFile())
        return std::nullopt;
    return file;
}

} // namespace HelloAnimation
