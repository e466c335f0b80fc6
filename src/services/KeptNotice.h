// The notification that tells the user a stored value was longer than the program keeps:
// where the whole of it is kept, or that it is left unchanged because it could not be kept.
#pragma once

#include <QString>
#include <optional>

class StoredJsonArray;

namespace KeptNotice {

// `what`: the title; `why`: what was over which limit.
void post(const QString &what, const QString &why, const std::optional<QString> &keptAs,
    const std::optional<QString> &notKept);

// How a stored list is named where its tab speaks of it: "to-do list", what its texts are
// ("titles", "entries") and how many characters one keeps.
struct ListWords
{
    QString list;
    QString items;
    qsizetype maxCharacters = 0;
};

// After `store` loaded: the notification for a list kept whole (read shortened, or not read at all).
void postForList(const StoredJsonArray &store, bool cut, const ListWords &words);
// What the list's tab says of it: where it is kept whole and why, or that it cannot be kept;
// empty when there is nothing to say.
QString listNotice(const StoredJsonArray &store, const ListWords &words);

} // namespace KeptNotice
