/*
 * Builds a silent notification, with `what` as its title and `why` opening its body, and posts it
 * through the platform, unless persistence is suspended.
 */
#include "services/KeptNotice.h"

#include "core/KeptCopy.h"
#include "platform/Platform.h"
#include "platform/UserNotifications.h"
#include "services/Settings.h"

namespace KeptNotice {

void post(const QString &what, const QString &why, const std::optional<QString> &keptAs,
    const std::optional<QString> &notKept)
{
    // The self-tests and the render harness work on values of their own.
    if (Settings::persistenceSuspended())
        return;
    UserNotifications::Content content;
    content.title = what;
    content.sound = false;
    // A kept copy decides the text: `notKept` is read only when `keptAs` is empty, and if both are
    // missing the brackets stay empty.
    if (keptAs)
        content.body = QStringLiteral("%1 The whole of it is kept in %2.").arg(why, KeptCopy::shown(*keptAs));
    else
        content.body = QStringLiteral("%1 It could not be kept whole (%2), so it is left as it is stored and "
                                      "changes are not saved.")
                           .arg(why, notKept.value_or(QString()));
    Platform::shared().get<UserNotifications>().post(content);
}

} // namespace KeptNotice
