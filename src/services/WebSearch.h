// A few web pages about a short query, to ground an AI answer and show as its sources: an
// instant-answer service and an encyclopedia's page search, asked at once, merged with the
// instant answers first, repeated addresses dropped, cut to the caller's limit. Keyless; the
// hosts are the settings "instantAnswerURL" and "encyclopediaURL".
#pragma once

#include "services/WebResult.h"

#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

namespace WebSearch {

inline constexpr int kTimeoutMs = 8000;
// The publisher's web site, named in the User-Agent of every lookup.
inline constexpr auto kPublisherSite = "https://quillbeam.app";
// Related topics read from one instant answer, its abstract included.
inline constexpr int kInstantAnswerCap = 3;
inline constexpr auto kEncyclopediaLimit = "3";

using Callback = std::function<void(const QList<WebResult> &results)>;

// Never fails: a source that cannot be reached or read adds nothing. `done` runs on a later
// turn of the main thread; destroying `context` first cancels both lookups and drops it.
// A limit of 0 or below returns every distinct result.
void search(const QString &query, int limit, QObject *context, Callback done);

// Two canned results for the render harness and the debug channel.
const QList<WebResult> &fixture();

QByteArray userAgent();
// The encyclopedia's article address for a page key (appended as it is).
QString articleAddress(const QString &key);

// The parts of a search, public for their tests.
// An address from outside, only when it is http or https with a host.
std::optional<QUrl> webAddress(const QString &text);
// HTML fragment to plain text: tags dropped, numeric references and a few named entities decoded.
QString stripMarkup(const QString &html);
// A related topic's title: the text before its first hyphen, when the hyphen splits it in two.
QString topicTitle(const QString &text);
// Nothing when the reply does not decode as the service's record.
std::optional<QList<WebResult>> readInstantAnswer(const QJsonValue &reply, const QString &query);
std::optional<QList<WebResult>> readEncyclopedia(const QJsonValue &reply);
QList<WebResult> merge(const QList<WebResult> &instant, const QList<WebResult> &encyclopedia, int limit);

} // namespace WebSearch
