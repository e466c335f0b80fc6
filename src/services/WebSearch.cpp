/*
 * Looks a query up in two services at once and joins what they return into one list of pages.
 * search builds both addresses and sends them through fetch; each reply goes to its own reader,
 * which checks the JSON strictly and keeps only entries with a usable web address. A reply that is
 * missing or rejected becomes an empty list, so the other source can still answer. The two
 * callbacks share one Pending record, and whichever finishes second merges the lists and calls
 * back.
 */
#include "services/WebSearch.h"

#include "core/TextBounds.h"
#include "services/HttpJson.h"
#include "services/Settings.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include <QRegularExpression>
#include <QSet>
#include <memory>
#include <utility>

namespace WebSearch {

namespace {

using TextBounds::Kind;

// A member the record names: absent and null read as nothing; any other kind fails the reply.
// What is kept is cut to where it is shown (addresses and keys as lines).
bool optionalString(const QJsonObject &object, const char *key, Kind kind, std::optional<QString> &out)
{
    const QJsonValue value = object.value(QLatin1String(key));
    if (value.isUndefined() || value.isNull())
        return true;
    if (!value.isString())
        return false;
    out = TextBounds::cut(value.toString(), kind);
    return true;
}

// Cuts only spaces and tabs, so a line break at either end stays, unlike with QString::trimmed. A
// text of blanks alone gives an empty string.
QString trimmedBlanks(const QString &text)
{
    qsizetype start = 0, end = text.size();
    auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    while (start < end && blank(text.at(start)))
        ++start;
    while (end > start && blank(text.at(end - 1)))
        --end;
    return text.mid(start, end - start);
}

// pathAndQuery must already be percent-encoded; strict parsing gives an invalid address instead of
// repairing a bad one.
QUrl lookupAddress(const QString &root, const QByteArray &pathAndQuery)
{
    return QUrl::fromEncoded(HttpJson::serviceRoot(root).toUtf8() + pathAndQuery, QUrl::StrictMode);
}

// Escapes & and = too, so they stay part of the value: "a&b=c" becomes "a%26b%3Dc".
QByteArray encoded(const QString &value)
{
    // QUrlQuery would leave "+", which the services read as a blank.
    return QUrl::toPercentEncoding(value);
}

HttpJson::Handle fetch(const QUrl &url, QObject *context, std::function<void(const std::optional<QJsonValue> &)> done)
{
    HttpJson::Options options;
    options.timeoutMs = kTimeoutMs;
    options.headers = {{"User-Agent", userAgent()}};
    return HttpJson::get(
        url, context,
        [done](const HttpJson::Outcome &outcome) {
            if (!outcome || !outcome.value().raw())
                done(std::nullopt);
            else
                done(*outcome.value().raw());
        },
        options);
}

} // namespace

QByteArray userAgent()
{
    return QByteArray("Quillbeam/1.0 (") + kPublisherSite + ")";
}

QString articleAddress(const QString &key)
{
    return HttpJson::serviceRoot(Settings::shared().encyclopediaURL()) + QStringLiteral("/wiki/") + key;
}

// A relative address has no host and is refused, as is an ftp address for its scheme. QUrl stores
// the scheme in lower case, so the comparisons also accept one written in capitals.
std::optional<QUrl> webAddress(const QString &text)
{
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return std::nullopt;
    if (url.scheme() != QLatin1String("https") && url.scheme() != QLatin1String("http"))
        return std::nullopt;
    return url;
}

// The order matters: tags go first, so a bracket that comes from a decoded reference stays as
// text. "&#60;i&#62;" ends as a visible i in angle brackets instead of being dropped as a tag.
QString stripMarkup(const QString &html)
{
    static const QRegularExpression kTag(QStringLiteral("<[^>]+>"));
    static const QRegularExpression kReference(QStringLiteral("&#(x?)([0-9A-Fa-f]+);"));
    QString stripped = html;
    stripped.remove(kTag);

    // Copied in one pass: replacing each reference in place moves the rest of the text every
    // time, which a long excerpt full of references turns into minutes.
    QString text;
    text.reserve(stripped.size());
    qsizetype copied = 0;
    for (auto it = kReference.globalMatch(stripped); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        const bool hex = match.captured(1) == QLatin1String("x");
        bool ok = false;
        // "&#x2019;" is read in base 16 and "&#8217;" in base 10, and both give the same
        // apostrophe. Digits that do not fit the base, as in "&#1F;", or a number too large for 64
        // bits clear ok.
        const qulonglong value = match.captured(2).toULongLong(&ok, hex ? 16 : 10);
        // Skipping without moving copied leaves the reference in the text as written, because the
        // next copy starts before it.
        if (!ok || value > 0xFFFFFFFFull)
            continue;
        if ((value >= 0xD800 && value <= 0xDFFF) || value > 0x10FFFF)
            continue;
        const char32_t scalar = char32_t(value);
        text += QStringView(stripped).mid(copied, match.capturedStart() - copied);
        text += QString::fromUcs4(&scalar, 1);
        copied = match.capturedEnd();
    }
    text += QStringView(stripped).mid(copied);

    // "&amp;" first, so an escaped entity is decoded twice.
    static const std::pair<const char *, const char *> kEntities[]
        = {{"&amp;", "&"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}, {"&nbsp;", " "}};
    for (const auto &[entity, replacement] : kEntities)
        text.replace(QLatin1String(entity), QLatin1String(replacement));
    return text.trimmed();
}

// "Moon - a satellite" splits into "Moon " and " a satellite" and gives "Moon". "-a-b" drops the
// empty piece before the first hyphen and gives "a". "Moon-" yields one piece only, so the text
// comes back unchanged.
QString topicTitle(const QString &text)
{
    // At most one split; empty pieces are dropped and do not count as the split.
    QStringList pieces;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size() && pieces.isEmpty(); ++i) {
        if (text.at(i) != u'-')
            continue;
        if (i > start)
            pieces << text.mid(start, i - start);
        start = i + 1;
    }
    if (start < text.size())
        pieces << text.mid(start);
    return pieces.size() == 2 ? trimmedBlanks(pieces.first()) : text;
}

// Reads the whole reply before building a result, so one member of the wrong kind rejects it all,
// even in a topic beyond the cap.
std::optional<QList<WebResult>> readInstantAnswer(const QJsonValue &reply, const QString &query)
{
    if (!reply.isObject())
        return std::nullopt;
    const QJsonObject object = reply.toObject();
    std::optional<QString> heading, abstractText, abstractURL;
    if (!optionalString(object, "Heading", Kind::Name, heading)
        || !optionalString(object, "AbstractText", Kind::Paragraph, abstractText)
        || !optionalString(object, "AbstractURL", Kind::Line, abstractURL))
        return std::nullopt;
    struct Topic
    {
        std::optional<QString> text, firstURL;
    };
    QList<Topic> topics;
    const QJsonValue related = object.value(QLatin1String("RelatedTopics"));
    if (!related.isUndefined() && !related.isNull()) {
        if (!related.isArray())
            return std::nullopt;
        for (const QJsonValue &element : related.toArray()) {
            if (!element.isObject())
                return std::nullopt;
            Topic topic;
            if (!optionalString(element.toObject(), "Text", Kind::Paragraph, topic.text)
                || !optionalString(element.toObject(), "FirstURL", Kind::Line, topic.firstURL))
                return std::nullopt;
            topics << topic;
        }
    }

    QList<WebResult> results;
    // The abstract goes first and needs both text and an address; the query stands in for a
    // missing or empty heading.
    if (abstractText && !abstractText->isEmpty() && abstractURL) {
        if (const auto url = webAddress(*abstractURL))
            results << WebResult {heading && !heading->isEmpty() ? *heading : query, *abstractText, *url};
    }
    for (const Topic &topic : std::as_const(topics)) {
        // The abstract counts toward the cap of 3, so at most two topics follow it. Topics skipped
        // below do not count.
        if (results.size() >= kInstantAnswerCap)
            break;
        if (!topic.text || topic.text->isEmpty() || !topic.firstURL)
            continue;
        const auto url = webAddress(*topic.firstURL);
        if (!url)
            continue;
        results << WebResult {TextBounds::cut(topicTitle(*topic.text), Kind::Name), *topic.text, *url};
    }
    return results;
}

// Key and title are required, and a page that lacks one of them rejects the whole reply. A page
// whose address fails the check is only left out.
std::optional<QList<WebResult>> readEncyclopedia(const QJsonValue &reply)
{
    const QJsonValue pages = reply.toObject().value(QLatin1String("pages"));
    if (!reply.isObject() || !pages.isArray())
        return std::nullopt;
    QList<WebResult> results;
    for (const QJsonValue &element : pages.toArray()) {
        if (!element.isObject())
            return std::nullopt;
        const QJsonObject page = element.toObject();
        std::optional<QString> key, title, excerpt, description;
        if (!optionalString(page, "key", Kind::Line, key) || !optionalString(page, "title", Kind::Name, title) || !key
            || !title || !optionalString(page, "excerpt", Kind::Paragraph, excerpt)
            || !optionalString(page, "description", Kind::Paragraph, description))
            return std::nullopt;
        const auto url = webAddress(articleAddress(*key));
        if (!url)
            continue;
        // The description is used only when the excerpt is absent or null; an empty excerpt is
        // kept as an empty snippet.
        results << WebResult {*title, stripMarkup(excerpt.value_or(description.value_or(QString()))), *url};
    }
    return results;
}

// The first of two results with the same address wins, so an instant answer keeps its place and
// wording over the encyclopedia's.
QList<WebResult> merge(const QList<WebResult> &instant, const QList<WebResult> &encyclopedia, int limit)
{
    QList<WebResult> out;
    QSet<QString> seen;
    for (const QList<WebResult> *list : {&instant, &encyclopedia}) {
        for (const WebResult &result : *list) {
            if (seen.contains(result.id()))
                continue;
            seen.insert(result.id());
            out << result;
            if (out.size() == limit)
                return out;
        }
    }
    return out;
}

void search(const QString &query, int limit, QObject *context, Callback done)
{
    const QString trimmed = query.trimmed();
    if (trimmed.isEmpty()) {
        // Queued on context, so the callback runs after search has returned, as with a real
        // lookup, and not at all if context is destroyed first.
        QMetaObject::invokeMethod(
            context, [done] { done({}); }, Qt::QueuedConnection);
        return;
    }
    struct Pending
    {
        // An empty optional means still waiting, an empty list means answered with nothing.
        // finishIfBoth depends on that difference, so a failed lookup must still store a list.
        std::optional<QList<WebResult>> instant, encyclopedia;
        Callback done;
        int limit = 0;
        void finishIfBoth()
        {
            // exchange empties done before the call, so the results are delivered at most once.
            if (instant && encyclopedia && done)
                std::exchange(done, nullptr)(merge(*instant, *encyclopedia, limit));
        }
    };
    auto pending = std::make_shared<Pending>();
    pending->done = std::move(done);
    pending->limit = limit;

    const Settings &settings = Settings::shared();
    const QUrl instantURL = lookupAddress(
        settings.instantAnswerURL(), "/?q=" + encoded(trimmed) + "&format=json&no_html=1&skip_disambig=1&t=quillbeam");
    const QUrl encyclopediaURL = lookupAddress(settings.encyclopediaURL(),
        "/w/rest.php/v1/search/page?q=" + encoded(trimmed) + "&limit=" + kEncyclopediaLimit);

    HttpJson::Handle first = fetch(instantURL, context, [pending, trimmed](const std::optional<QJsonValue> &reply) {
        pending->instant
            = reply ? readInstantAnswer(*reply, trimmed).value_or(QList<WebResult> {}) : QList<WebResult> {};
        pending->finishIfBoth();
    });
    HttpJson::Handle second = fetch(encyclopediaURL, context, [pending](const std::optional<QJsonValue> &reply) {
        pending->encyclopedia = reply ? readEncyclopedia(*reply).value_or(QList<WebResult> {}) : QList<WebResult> {};
        pending->finishIfBoth();
    });
    // A caller that goes away takes its lookups with it.
    QObject::connect(context, &QObject::destroyed, [first, second]() mutable {
        first.cancel();
        second.cancel();
    });
}

// Built on the first call and kept, so a later change of the encyclopedia setting does not reach
// these addresses.
const QList<WebResult> &fixture()
{
    static const QList<WebResult> results {
        {QStringLiteral("Wharariki Beach"),
            QStringLiteral("A beach on the Tasman Sea, west of Cape Farewell, the northernmost point of New Zealand's "
                           "South Island."),
            QUrl(articleAddress(QStringLiteral("Wharariki_Beach")))},
        {QStringLiteral("Archway Islands"),
            QStringLiteral("Sea-carved rock arches off Wharariki Beach, reachable on foot at low tide."),
            QUrl(articleAddress(QStringLiteral("Archway_Islands")))},
    };
    return results;
}

} // namespace WebSearch
