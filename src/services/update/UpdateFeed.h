// The signed update feed: {"items":[{"version","url","length","signature","description"}]}.
// The signature is Base64 Ed25519 over the archive's exact bytes; the description is optional
// HTML that only ever becomes plain text.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>
#include <optional>

struct UpdateItem
{
    QString version;
    QUrl url;
    qint64 length = 0; // bytes; 0 when the feed does not say
    QByteArray signature; // decoded
    QString description;

    bool operator==(const UpdateItem &) const = default;
};

class JSON;

namespace UpdateFeed {

// An archive address (or a redirect of one) that may be fetched for this feed: https, or plain
// http to this machine only when the feed itself is plain http to this machine (tests).
bool mayFetch(const QUrl &url, const QUrl &feed);

// Where a redirect of the archive's download at `from` to `location` (as the answer names it,
// possibly relative) leads, judged before anything is asked there: followed to `target` unless
// it may not be fetched (`downgrade` from https to http, else `refused`), or it is an address
// in `visited` (the addresses asked so far, the archive's own first) or one hop more than
// `maxHops` (`loop`).
struct RedirectStep
{
    enum class Kind { follow, loop, downgrade, refused };
    Kind kind = Kind::refused;
    QUrl target; // without a fragment, its path segments normalised
};
RedirectStep judgeRedirect(
    const QUrl &from, const QUrl &location, const QUrl &feed, const QList<QUrl> &visited, int maxHops);

// The items whose version may name a folder, whose address may be fetched (https, or plain
// http to this machine when the feed itself is) and whose signature decodes; others are dropped.
QList<UpdateItem> parse(const JSON &feedDocument, const QUrl &feed);
// The newest item newer than `current`; none when there is none (no downgrades, no equals).
std::optional<UpdateItem> newest(const QList<UpdateItem> &items, const QString &current);

} // namespace UpdateFeed
