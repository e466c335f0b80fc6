// The web search's two answers (instant answers and the encyclopedia's page search), and
// the markup, topic and address readers they go through, all on the same bytes.
#include "FuzzSetup.h"
#include "core/JSON.h"
#include "services/WebSearch.h"

QB_FUZZ_TARGET({
    const QJsonValue reply = JSON::parse(input).raw().value_or(QJsonValue());
    const auto instant = WebSearch::readInstantAnswer(reply, QStringLiteral("query"));
    const auto encyclopedia = WebSearch::readEncyclopedia(reply);
    (void)WebSearch::merge(instant.value_or(QList<WebResult> {}), encyclopedia.value_or(QList<WebResult> {}), 5);
    const QString text = QString::fromUtf8(input);
    (void)WebSearch::stripMarkup(text);
    (void)WebSearch::topicTitle(text);
    (void)WebSearch::webAddress(text);
})
