/*
 * Walks one text through the circle-search flow as a chain of callbacks, printing as it goes.
 * run() asks the model for a routing reply, routed() either ends there or starts a web search, and
 * searched() hands the results back to the model for a grounded answer. Each step starts the next
 * only from its own reply, and a branch that goes no further calls m_quit(), on errors by way of
 * fail().
 */
#include "app/AIProbe.h"

#include "services/CircleSearchController.h"
#include "services/CircleSearchModel.h"
#include "services/OpenCodeGoClient.h"
#include "services/Settings.h"
#include "services/WebSearch.h"

AIProbe::AIProbe(QString text, ProbeOutput::Print print, std::function<void()> quit, QObject *parent)
    : QObject(parent)
    , m_text(std::move(text))
    , m_print(std::move(print))
    , m_quit(std::move(quit))
{
}

QString AIProbe::resultLines(int number, const WebResult &result)
{
    const QString host
        = result.url.host().isEmpty() ? result.url.toString() : result.url.host().remove(QStringLiteral("www."));
    // The web texts go in through a single arg() call, so a "%1" inside a title or snippet is
    // printed as it is and not taken for a placeholder.
    return QStringLiteral("[%1] %2  \u00B7 %3\n    %4")
        .arg(number)
        .arg(result.title, host, result.snippet.left(kSnippetLength));
}

void AIProbe::run()
{
    // Comes before the first use of the settings, so that a probe run leaves the stored
    // preferences alone.
    Settings::setPersistenceSuspended(true);
    m_print(QStringLiteral("=== circle to search probe ==="));
    m_print(QStringLiteral("circled text   ") + m_text);
    m_print(QString());
    const CircleSearchModel model = CircleSearchModels::forRequest(Settings::shared().circleSearchModel());
    m_print(QStringLiteral("model          ") + CircleSearchModels::rawValue(model));
    OpenCodeGoClient::ask(model, CircleSearchController::routingPrompt(m_text), kTimeoutSeconds, this,
        [this](const OpenCodeGoClient::Outcome &outcome) {
            if (!outcome) {
                fail("ROUTING FAILED: ", outcome.error());
                return;
            }
            routed(outcome.value());
        });
}

void AIProbe::routed(const QString &reply)
{
    m_print(QStringLiteral("\n--- routing reply ---"));
    // Empty lines are dropped before counting, so they use up none of the kShownReplyLines. Only
    // the printout is cut: the decision below reads the whole reply.
    m_print(reply.split(QLatin1Char('\n'), Qt::SkipEmptyParts).mid(0, kShownReplyLines).join(QLatin1Char('\n')));
    const std::optional<QString> query = CircleSearchController::searchQuery(reply);
    // No query means the model can answer by itself; the probe stops at that decision and does not
    // ask for the answer.
    if (!query) {
        m_print(QStringLiteral("\n--- decision: ANSWER (no lookup) ---"));
        m_print(QStringLiteral("(this is correct for code, maths and definitions)"));
        m_quit();
        return;
    }
    m_print(QStringLiteral("\n--- decision: SEARCH ---"));
    m_print(QStringLiteral("query          ") + *query);
    // The query is copied into the callback because the local optional is gone by the time results
    // arrive.
    WebSearch::search(*query, kResultLimit, this,
        [this, query = *query](const QList<WebResult> &results) { searched(query, results); });
}

void AIProbe::searched(const QString &query, const QList<WebResult> &results)
{
    m_print(QStringLiteral("\n--- web results (%1) ---").arg(results.size()));
    // The fallback is only named here, not run.
    if (results.isEmpty()) {
        m_print(QStringLiteral("NO RESULTS \u2014 the flow falls back to a direct answer"));
        m_quit();
        return;
    }
    for (int i = 0; i < results.size(); ++i)
        m_print(resultLines(i + 1, results.at(i)));
    const CircleSearchModel model = CircleSearchModels::forRequest(Settings::shared().circleSearchModel());
    OpenCodeGoClient::ask(model, CircleSearchController::groundedPrompt(m_text, query, results), kTimeoutSeconds, this,
        [this](const OpenCodeGoClient::Outcome &outcome) {
            if (!outcome) {
                fail("GROUNDED CALL FAILED: ", outcome.error());
                return;
            }
            m_print(QStringLiteral("\n--- grounded answer ---"));
            m_print(outcome.value());
            m_print(QStringLiteral("\ncites a source: ")
                + (outcome.value().contains(QLatin1String("[1]"))
                        ? QStringLiteral("yes")
                        : QStringLiteral("NO \u2014 the prompt asked it to")));
            m_quit();
        });
}

void AIProbe::fail(const char *stage, const CircleSearchError &error)
{
    // The stage text brings its own colon and space, so the error's description follows it
    // directly.
    m_print(QString::fromLatin1(stage) + error.errorDescription());
    m_quit();
}
