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

// The items whose version may name a folder, whose address may be fetched (https, or plain
// http to this machine when the feed itself is) and whose signature decodes; others are dropped.
QList<UpdateItem> parse(const JSON &feedDocument, const QUrl &feed);
// The newest item newer than `current`; none when there is none (no downgrades, no equals).
std::optional<UpdateItem> newest(const QList<UpdateItem> &items, const QString &current);

} // namespace UpdateFeed
