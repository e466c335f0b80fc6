// The chat-completions client against a real local server standing in for the AI gateway, with
// the key in the real vault.
#include "StoreFixture.h"

#include "core/Defaults.h"
#include "services/APIKeyVault.h"
#include "services/OpenCodeGoClient.h"
#include "services/Settings.h"
#include "support/FakeHttpServer.h"
#include "support/VirtualScheduler.h"
#include "support/Wait.h"

#include <QJsonDocument>
#include <QRegularExpression>

namespace {

constexpr auto kKey = "sk-test-4242";

// Wraps a choices array in the outer object of an answer: "[]" becomes {"id":"x","choices":[]}.
// The argument is pasted in unchecked, so it must be valid JSON itself.
QByteArray reply(const QByteArray &choicesJson)
{
    return R"({"id":"x","choices":)" + choicesJson + "}";
}

// A test stores a key, routes a canned response with answer(), then calls ask(), which blocks
// until the client reports. The requests the server recorded show what was really sent.
class OpenCodeGoClientTest : public StoreTest
{
protected:
    OpenCodeGoClientTest()
    {
        Settings::resetSharedForTesting();
        // The added slash makes the tests cover a gateway address that ends in one: the request
        // path is still expected to start with a single slash.
        Settings::shared().setAiGatewayURL(server.baseUrl() + QStringLiteral("/"));
    }
    // This body runs before the server member is destroyed, so the shared settings and vault are
    // reset while the address they were given is still served.
    ~OpenCodeGoClientTest() override
    {
        APIKeyVault::resetSharedForTesting();
        Settings::resetSharedForTesting();
    }

    void storeKey(const QString &key = QString::fromLatin1(kKey))
    {
        APIKeyVault &vault = APIKeyVault::shared();
        // The vault loads asynchronously, so the key is stored only once loading has ended.
        ASSERT_TRUE(waitUntil([&] { return vault.isLoaded(); }));
        vault.store(key);
        ASSERT_TRUE(vault.hasKey());
    }

    // Turns the callback into a return value by running waitUntil until the outcome arrives. It
    // relies on real time passing, so a test on virtual time has to call the client directly.
    OpenCodeGoClient::Outcome ask(const QString &prompt = QStringLiteral("hello"))
    {
        std::optional<OpenCodeGoClient::Outcome> outcome;
        OpenCodeGoClient::ask(CircleSearchModel::mimo, prompt, 30, &context,
            [&outcome](const OpenCodeGoClient::Outcome &o) { outcome = o; });
        EXPECT_TRUE(waitUntil([&] { return outcome.has_value(); }, 20000));
        return outcome.value_or(OpenCodeGoClient::Outcome::failure(CircleSearchError::network("no answer")));
    }

    void answer(const HttpResponse &response) { server.route(OpenCodeGoClient::kPath, response); }

    FakeHttpServer server;
    QObject context;
};

TEST_F(OpenCodeGoClientTest, TheRequestCarriesTheThreeHeadersInOrderAndACompactBody)
{
    storeKey();
    // In the raw string \n is a JSON escape, so the decoded content really begins and ends with a
    // line break. That is what shows the text comes back untrimmed.
    answer(HttpResponse::json(reply(R"([{"message":{"role":"assistant","content":"\n Title: Fox\n\nA fox.\n"}}])")));
    const OpenCodeGoClient::Outcome outcome = ask(QStringLiteral("Line one\n\"quoted\" / slash"));
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome.value(), QStringLiteral("\n Title: Fox\n\nA fox.\n")) << "returned untrimmed";

    ASSERT_EQ(server.requests().size(), 1);
    const HttpRequest request = server.requests().first();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, "/zen/go/v1/chat/completions");
    EXPECT_TRUE(request.query.isEmpty());
    // The network stack adds headers of its own, so only these three are picked out. The list
    // keeps the order of arrival, and comparing whole lists therefore checks the order too.
    QList<QByteArray> ours;
    for (const auto &[name, value] : request.headers) {
        if (name == "authorization" || name == "content-type" || name == "x-opencode-session")
            ours << name + ": " + value;
    }
    const QString session
        = Defaults::standard().stringValue(QString::fromLatin1(OpenCodeGoClient::kSessionKey)).value_or("");
    // The anchors and lower-case classes reject an identifier with braces, capitals or anything
    // around it.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$"))
                    .match(session)
                    .hasMatch())
        << session.toStdString();
    EXPECT_EQ(ours,
        (QList<QByteArray> {"authorization: Bearer sk-test-4242", "content-type: application/json",
            "x-opencode-session: " + session.toUtf8()}));
    // Compared byte for byte: no spaces between tokens, model before messages, the line break and
    // quotes escaped, the slash left alone, and no further field.
    EXPECT_EQ(
        request.body, R"({"model":"mimo-v2.5","messages":[{"role":"user","content":"Line one\n\"quoted\" / slash"}]})");
}

// Two requests share the identifier kept in Defaults. Once that value is removed, the next request
// makes a different one and stores it again.
TEST_F(OpenCodeGoClientTest, OneSessionIdentifierUntilItIsRemoved)
{
    storeKey();
    answer(HttpResponse::json(reply(R"([{"message":{"content":"ok"}}])")));
    ASSERT_TRUE(ask());
    ASSERT_TRUE(ask());
    const QString key = QString::fromLatin1(OpenCodeGoClient::kSessionKey);
    const QByteArray first = server.requests().at(0).header("x-opencode-session");
    EXPECT_EQ(server.requests().at(1).header("x-opencode-session"), first);
    ASSERT_TRUE(Defaults::standard().remove(key));
    ASSERT_TRUE(ask());
    EXPECT_NE(server.requests().at(2).header("x-opencode-session"), first);
    EXPECT_EQ(Defaults::standard().stringValue(key)->toUtf8(), server.requests().at(2).header("x-opencode-session"));
}

TEST_F(OpenCodeGoClientTest, WithoutAKeyNothingIsSentAndNoSessionIsMade)
{
    APIKeyVault &vault = APIKeyVault::shared();
    // Waiting for the load makes sure the refusal comes from a vault that is loaded and holds no
    // key, not from one still loading.
    ASSERT_TRUE(waitUntil([&] { return vault.isLoaded(); }));
    const OpenCodeGoClient::Outcome outcome = ask();
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error().kind, CircleSearchError::Kind::noAPIKey);
    EXPECT_TRUE(server.requests().isEmpty());
    EXPECT_FALSE(Defaults::standard().hasStoredValue(QString::fromLatin1(OpenCodeGoClient::kSessionKey)));
}

TEST_F(OpenCodeGoClientTest, FailuresBecomeTheirSentences)
{
    storeKey();
    // Three blank characters come before the 1000 letters, and 300 letters are expected. Trimming
    // must therefore come before cutting: the other way round, only 297 would be left.
    const QByteArray longBody = "  \n" + QByteArray(1000, 'e') + "\n";
    // A body is quoted after the status only if it is readable text, so the invalid UTF-8 of the
    // 503 is dropped. In the last case the second choice has no message, and that makes the whole
    // answer count as empty although the first says "fine".
    const struct
    {
        HttpResponse response;
        QString sentence;
    } cases[] = {
        {HttpResponse::withStatus(429), QStringLiteral("The model returned an error (429).")},
        {HttpResponse::withStatus(500, longBody),
            QStringLiteral("The model returned an error (500): ") + QString(300, u'e')},
        {HttpResponse::withStatus(503, "\xff\xfe not text"), QStringLiteral("The model returned an error (503).")},
        {HttpResponse::withStatus(302, "moved"), QStringLiteral("The model returned an error (302): moved")},
        {HttpResponse::json(reply("[]")), QStringLiteral("The model didn't say anything back.")},
        {HttpResponse::json("not json"), QStringLiteral("The model didn't say anything back.")},
        {HttpResponse::json(reply(R"([{"message":{"content":" \n\t "}}])")),
            QStringLiteral("The model didn't say anything back.")},
        {HttpResponse::json(reply(R"([{"message":{"content":null}}])")),
            QStringLiteral("The model didn't say anything back.")},
        {HttpResponse::json(reply(R"([{"message":{"content":"fine"}},{"index":1}])")),
            QStringLiteral("The model didn't say anything back.")},
    };
    for (const auto &c : cases) {
        HttpResponse response = c.response;
        // Gives the redirect a real target on the same server, so a client that followed it would
        // leave a request for /elsewhere, which the path check after the loop would catch.
        if (response.status == 302)
            response.headers << qMakePair(QByteArray("Location"), (server.baseUrl() + "/elsewhere").toUtf8());
        answer(response);
        const OpenCodeGoClient::Outcome outcome = ask();
        ASSERT_FALSE(outcome) << c.sentence.toStdString();
        EXPECT_EQ(outcome.error().errorDescription(), c.sentence);
    }
    for (const HttpRequest &request : server.requests())
        EXPECT_EQ(request.path, "/zen/go/v1/chat/completions") << "a redirect is never followed";
    // Looks through the log of all the cases above, since error paths are where a request's
    // headers could slip into a message.
    EXPECT_FALSE(allLogText().contains(QString::fromLatin1(kKey)));
}

TEST_F(OpenCodeGoClientTest, AnEndlessAnswerIsCutAtItsCap)
{
    // Made as it is sent; far less than the whole leaves the server.
    storeKey();
    // An oversized success is refused with its own sentence, while an oversized error still
    // reports its status and the first 300 characters of its body.
    const struct
    {
        const char *name;
        HttpResponse response;
        QString sentence;
    } cases[] = {
        {"a huge answer", HttpResponse::huge(500 * 1000 * 1000, false, 'a'),
            QString::fromLatin1(OpenCodeGoClient::kTooLarge)},
        {"a huge error", HttpResponse::huge(500 * 1000 * 1000, true, 'e'),
            QStringLiteral("The model returned an error (500): ") + QString(300, u'e')},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        HttpResponse response = c.response;
        // The fill letter tells the two cases apart: 'e' marks the error, which needs status 500.
        if (response.fill == 'e')
            response.status = 500;
        // A new server for each case keeps the count of bytes sent to that case alone; the
        // settings are pointed at it below.
        FakeHttpServer huge;
        huge.route(OpenCodeGoClient::kPath, response);
        Settings::shared().setAiGatewayURL(huge.baseUrl());
        const OpenCodeGoClient::Outcome outcome = ask();
        ASSERT_FALSE(outcome);
        EXPECT_EQ(outcome.error().errorDescription(), c.sentence);
        // The cap, what both ends' socket buffers hold, and what left while the abort went out.
        EXPECT_LT(huge.hugeBytesSent(), OpenCodeGoClient::kMaxAnswerBytes + 64 * 1024 * 1024);
    }
}

TEST_F(OpenCodeGoClientTest, ADripEndsAtTheDeadline)
{
    storeKey();
    // Must be in place before the request starts, so that the deadline is counted in virtual time
    // and can be reached without waiting for it.
    ScopedVirtualScheduler scheduler;
    answer(HttpResponse::drip(reply(R"([{"message":{"content":"slowly"}}])"), 200));
    std::optional<OpenCodeGoClient::Outcome> outcome;
    // Calls the client directly because the ask() helper would block before the test could move
    // the virtual clock.
    OpenCodeGoClient::ask(CircleSearchModel::mimo, QStringLiteral("hello"), 30, &context,
        [&outcome](const OpenCodeGoClient::Outcome &o) { outcome = o; });
    // The request has to reach the server first; otherwise the deadline would pass before the slow
    // answer had begun.
    ASSERT_TRUE(server.waitForRequests(1));
    scheduler->advance(OpenCodeGoClient::kDeadlineMs);
    ASSERT_TRUE(waitUntil([&] { return outcome.has_value(); }));
    ASSERT_FALSE(*outcome);
    EXPECT_EQ(outcome->error().errorDescription(), QString::fromLatin1(OpenCodeGoClient::kTooSlow));
}

TEST_F(OpenCodeGoClientTest, NoServerGivesTheNetworkDescription)
{
    storeKey();
    // Port 1 on the local machine normally has no listener, so the connection is refused without
    // any outside network.
    Settings::shared().setAiGatewayURL(QStringLiteral("http://127.0.0.1:1"));
    const OpenCodeGoClient::Outcome outcome = ask();
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error().kind, CircleSearchError::Kind::network);
    // The wording comes from the network layer and can vary, so the test asks only that there is
    // some text and that the key is not in it.
    EXPECT_FALSE(outcome.error().errorDescription().isEmpty());
    EXPECT_FALSE(outcome.error().errorDescription().contains(QString::fromLatin1(kKey)));
}

} // namespace
