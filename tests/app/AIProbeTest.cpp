// The AI probe against a real local server standing in for the AI service and both search
// sources, with the key in the real vault.
#include "app/AIProbe.h"
#include "services/APIKeyVault.h"
#include "services/OpenCodeGoClient.h"
#include "services/Settings.h"
#include "services/StoreFixture.h"
#include "support/FakeHttpServer.h"
#include "support/Wait.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Wraps the text in the one part of a chat completion these tests fill in: a single choice holding
// an assistant message.
QByteArray chatReply(const QString &content)
{
    const QJsonObject message {{"role", "assistant"}, {"content", content}};
    return QJsonDocument(QJsonObject {{"choices", QJsonArray {QJsonObject {{"message", message}}}}})
        .toJson(QJsonDocument::Compact);
}

// One local server plays the chat service, the instant answers and the encyclopedia, told apart by
// path alone. The settings and the key vault are process-wide, so each test points them at its own
// server and drops them afterwards.
class AIProbeTest : public StoreTest
{
protected:
    AIProbeTest()
    {
        // The reset comes first, so the three addresses land in a fresh settings object. The
        // server is a member and therefore already exists when this body asks for its address.
        Settings::resetSharedForTesting();
        Settings &settings = Settings::shared();
        settings.setAiGatewayURL(server.baseUrl());
        settings.setInstantAnswerURL(server.baseUrl());
        settings.setEncyclopediaURL(server.baseUrl());
    }
    ~AIProbeTest() override
    {
        // Runs before the server member and the base fixture are destroyed, so the shared objects
        // go while what they were set up on still stands.
        APIKeyVault::resetSharedForTesting();
        Settings::resetSharedForTesting();
    }

    // Waits for the vault to finish loading before storing. A failed assertion here leaves only
    // this helper; the calling test carries on and fails later for want of a key.
    void storeKey()
    {
        APIKeyVault &vault = APIKeyVault::shared();
        ASSERT_TRUE(waitUntil([&] { return vault.isLoaded(); }));
        vault.store(QStringLiteral("sk-probe-7731"));
    }

    // The routing call and the grounded call use the same path, so one route serves both. A test
    // that needs two different replies calls this again between them.
    void answerWith(const QString &content)
    {
        server.route(OpenCodeGoClient::kPath, HttpResponse::json(chatReply(content)));
    }

    // Runs the probe on `text` until it quits; `onLine` sees each printed line first.
    QString run(const QString &text, const std::function<void(const QString &)> &onLine = {})
    {
        QStringList lines;
        bool quit = false;
        // Declared after the list and the flag because its callbacks hold references to both, and
        // so it is destroyed before them.
        AIProbe probe(
            text,
            [&](const QString &line) {
                // Called from within the probe's own print, which lets a test change the server's
                // reply before the probe goes on to its next request.
                if (onLine)
                    onLine(line);
                lines << line;
            },
            [&] { quit = true; });
        probe.run();
        // An expectation rather than an assertion, so after a 30 second time-out the lines printed
        // so far are still returned for the test's messages.
        EXPECT_TRUE(waitUntil([&] { return quit; }, 30000));
        return lines.join(QLatin1Char('\n'));
    }

    FakeHttpServer server;
};

} // namespace

TEST_F(AIProbeTest, ASearchIsLookedUpAndTheGroundedAnswerCitesItsSource)
{
    storeKey();
    // The heading marks and the quotes are there to be stripped: the query line checked below
    // reads just wharariki beach.
    answerWith(QStringLiteral("## SEARCH: 'wharariki beach'"));
    server.route("/",
        HttpResponse::json(
            R"({"Heading":"Wharariki Beach","AbstractText":"A beach in Golden Bay.","AbstractURL":"https://www.doc.govt.nz/wharariki"})"));
    server.route("/w/rest.php/v1/search/page",
        HttpResponse::json(R"({"pages":[{"key":"Cape_Farewell","title":"Cape Farewell","excerpt":")"
            + QByteArray(300, 'x') + R"("}]})"));
    const QString out = run(QStringLiteral("wharariki"), [this](const QString &line) {
        // The probe prints the blank line and the heading as one string, hence the leading newline
        // here. The checks below split the joined output, where the two are separate entries.
        if (line == "\n--- decision: SEARCH ---")
            answerWith(QStringLiteral("Wharariki Beach is reached by a short walk [1]."));
    });
    const QStringList lines = out.split(QLatin1Char('\n'));
    EXPECT_EQ(lines.mid(0, 4),
        (QStringList {"=== circle to search probe ===", "circled text   wharariki", "", "model          mimo-v2.5"}));
    EXPECT_TRUE(lines.contains("## SEARCH: 'wharariki beach'")) << out.toStdString();
    EXPECT_TRUE(lines.contains("query          wharariki beach")) << out.toStdString();
    EXPECT_TRUE(lines.contains("--- web results (2) ---")) << out.toStdString();
    EXPECT_TRUE(lines.contains("[1] Wharariki Beach  \u00B7 doc.govt.nz")) << out.toStdString();
    // The page entry holds a key but no address, so the host shown is that of the local server.
    // The first result's host loses its www prefix.
    EXPECT_TRUE(lines.contains("[2] Cape Farewell  \u00B7 127.0.0.1")) << out.toStdString();
    // The list is searched for a whole line, so four blanks and exactly 120 of the 300 characters
    // must match; 121 would fail.
    EXPECT_TRUE(lines.contains("    " + QString(120, 'x'))) << "snippets are cut at 120 characters";
    EXPECT_TRUE(lines.contains("Wharariki Beach is reached by a short walk [1]."));
    EXPECT_EQ(lines.last(), "cites a source: yes");
    EXPECT_FALSE(out.contains("sk-probe-7731"));
}

TEST_F(AIProbeTest, WithoutAKeyRoutingFailsWithTheNoKeySentence)
{
    APIKeyVault &vault = APIKeyVault::shared();
    // Loading has to finish first, so that the failure is about an empty vault and not one still
    // being read.
    ASSERT_TRUE(waitUntil([&] { return vault.isLoaded(); }));
    const QString out = run(QStringLiteral("wharariki"));
    EXPECT_TRUE(out.endsWith(
        "\nROUTING FAILED: " + CircleSearchError::of(CircleSearchError::Kind::noAPIKey).errorDescription()))
        << out.toStdString();
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(AIProbeTest, AnAnswerReplyShowsOnlyItsFirstFourLinesAndLooksNothingUp)
{
    storeKey();
    answerWith(QStringLiteral("Title: A loop\n\nline one\nline two\nline three\nline four"));
    const QString out = run(QStringLiteral("for (;;) {}"));
    // The blank line after the title is neither printed nor counted: the title and lines one to
    // three make four, and line four is dropped.
    EXPECT_TRUE(out.contains("--- routing reply ---\nTitle: A loop\nline one\nline two\nline three\n\n--- decision: "
                             "ANSWER (no lookup) ---\n(this is correct for code, maths and definitions)"))
        << out.toStdString();
    // The single request is the routing call; a lookup or a second chat call would raise the
    // count.
    EXPECT_EQ(server.requests().size(), 1);
}

TEST_F(AIProbeTest, NoWebResultsEndTheRunBeforeTheGroundedCall)
{
    storeKey();
    answerWith(QStringLiteral("SEARCH: nothing at all"));
    const QString out = run(QStringLiteral("?"));
    // Neither search path has a route here, which leaves zero results. Matching the end of the
    // output shows that no grounded answer follows.
    EXPECT_TRUE(out.endsWith("--- web results (0) ---\nNO RESULTS \u2014 the flow falls back to a direct answer"))
        << out.toStdString();
}

TEST_F(AIProbeTest, AnAnswerCitingOnlyTheSecondSourceIsCalledOut)
{
    storeKey();
    answerWith(QStringLiteral("SEARCH: fox"));
    server.route(
        "/", HttpResponse::json(R"({"Heading":"Fox","AbstractText":"A fox.","AbstractURL":"https://fox.example/a"})"));
    const QString out = run(QStringLiteral("fox"), [this](const QString &line) {
        if (line == "\n--- decision: SEARCH ---")
            answerWith(QStringLiteral("Foxes [2]."));
    });
    // A lone [2] does not count as a citation, whereas the [1] in the first test gave yes.
    EXPECT_TRUE(out.endsWith("\ncites a source: NO \u2014 the prompt asked it to")) << out.toStdString();
}
