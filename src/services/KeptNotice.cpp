#include "services/KeptNotice.h"

#include "core/IcuFormat.h"
#include "core/KeptCopy.h"
#include "core/StoredJson.h"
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
    if (keptAs)
        content.body = QStringLiteral("%1 The whole of it is kept in %2.").arg(why, KeptCopy::shown(*keptAs));
    else
        content.body = QStringLiteral("%1 It could not be kept whole (%2), so it is left as it is stored and "
                                      "changes are not saved.")
                           .arg(why, notKept.value_or(QString()));
    Platform::shared().get<UserNotifications>().post(content);
}

namespace {

QString capitalised(const QString &text)
{
    return text.left(1).toUpper() + text.mid(1);
}

QString characters(qsizetype count)
{
    return IcuFormat::number(double(count), QStringLiteral("#,##0"));
}

} // namespace

void postForList(const StoredJsonArray &store, bool cut, const ListWords &words)
{
    if (store.keptUnreadable()) {
        post(QStringLiteral("Your %1 could not be read").arg(words.list),
            QStringLiteral("The stored %1 could not be read.").arg(words.list), store.keptAs(), std::nullopt);
    }
    if (cut) {
        post(QStringLiteral("%1 were shortened").arg(capitalised(words.items)),
            QStringLiteral("Some stored %1 were longer than %2 characters.")
                .arg(words.items, characters(words.maxCharacters)),
            store.keptAs(), store.notKept());
    }
}

QString listNotice(const StoredJsonArray &store, const ListWords &words)
{
    if (const auto kept = store.keptAs(); kept && store.keptUnreadable())
        return QStringLiteral("The stored %1 could not be read; it is kept whole in %2")
            .arg(words.list, KeptCopy::shown(*kept));
    if (const auto kept = store.keptAs())
        return QStringLiteral("%1 over %2 characters are shortened here; the whole %3 is kept in %4")
            .arg(capitalised(words.items), characters(words.maxCharacters), words.list, KeptCopy::shown(*kept));
    if (const auto why = store.notKept())
        return QStringLiteral("%1 over %2 characters could not be kept whole (%3); changes are not saved.")
            .arg(capitalised(words.items), characters(words.maxCharacters), *why);
    return {};
}

} // namespace KeptNotice
