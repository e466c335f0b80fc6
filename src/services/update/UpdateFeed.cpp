/*
 * Turns the feed document into usable items with parse(), which asks mayFetch() about each
 * address, and lets newest() pick one from that list. Signatures are checked here for form only,
 * not against an archive. Nothing is kept between calls.
 */
#include "services/update/UpdateFeed.h"

#include "core/JSON.h"
#include "platform/Crypto.h"
#include "services/HttpJson.h"
#include "services/update/ReleaseVersion.h"

namespace UpdateFeed {

bool mayFetch(const QUrl &url, const QUrl &feed)
{
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty())
        return false;
    if (url.scheme() == QLatin1String("https"))
        return true;
    // Both addresses must pass, so an https feed can never lead to a plain http archive.
    return url.scheme() == QLatin1String("http") && feed.scheme() == QLatin1String("http")
        && HttpJson::isServiceAddress(feed) && HttpJson::isServiceAddress(url);
}

QList<UpdateItem> parse(const JSON &feedDocument, const QUrl &feed)
{
    QList<UpdateItem> items;
    for (const JSON &entry : feedDocument[QStringLiteral("items")].array()) {
        UpdateItem item;
        item.version = entry[QStringLiteral("version")].string().value_or(QString());
        item.url = QUrl(entry[QStringLiteral("url")].string().value_or(QString()), QUrl::StrictMode);
        // A missing length becomes 0, which passes the check below as unknown; only negative
        // lengths drop the entry.
        item.length = entry[QStringLiteral("length")].intValue().value_or(0);
        // Malformed Base64 decodes to an empty array, so the size check below drops the entry.
        item.signature
            = QByteArray::fromBase64(entry[QStringLiteral("signature")].string().value_or(QString()).toLatin1(),
                QByteArray::AbortOnBase64DecodingErrors);
        item.description = entry[QStringLiteral("description")].text(TextBounds::Kind::Paragraph).value_or(QString());
        if (!ReleaseVersion::isSafeName(item.version) || !mayFetch(item.url, feed) || item.length < 0
            || item.signature.size() != Crypto::kEd25519SignatureBytes)
            continue;
        items << item;
    }
    return items;
}

std::optional<UpdateItem> newest(const QList<UpdateItem> &items, const QString &current)
{
    std::optional<UpdateItem> best;
    for (const UpdateItem &item : items) {
        if (ReleaseVersion::compare(item.version, current) <= 0)
            continue;
        // Strictly greater, so the first of two equal versions stays: with 2.0 running, 2.1 then
        // 2.3 yields 2.3.
        if (!best || ReleaseVersion::compare(item.version, best->version) > 0)
            best = item;
    }
    return best;
}

} // namespace UpdateFeed
