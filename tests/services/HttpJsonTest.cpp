// The JSON fetch the web widgets share, against a real server on 127.0.0.1.
#include "services/HttpJson.h"
#include "services/ArtworkLoader.h"
#include "support/FakeHttpServer.h"
#include "support/Wait.h"

#include <QJsonArray>
#include <gtest/gtest.h>
#include <optional>

namespace {

struct Fetch
{
    std::optional<HttpJson::Outcome> outcome;
    int calls = 0;
};

class HttpJsonTest : public ::testing::Test
{
protected:
    // The fixtures are served over plain http on this machine, which only tests allow.
    HttpJsonTest() { ArtworkLoader::setLoopbackHttpAllowed(true); }
    ~HttpJsonTest() override { ArtworkLoader::setLoopbackHttpAllowed(false); }

    HttpJson::Handle get(const QString &pathOrUrl, Fetch &fetch, const HttpJson::Options &options = {})
    {
        const QUrl url(pathOrUrl.startsWith(u'/') ? server.baseUrl() + pathOrUrl : pathOrUrl);
        return HttpJson::get(
            url, &context,
            [&fetch](const HttpJson::Outcome &outcome) {
                fetch.outcome = outcome;
                ++fetch.calls;
            },
            options);
    }
    static bool arrived(Fetch &fetch)
    {
        return waitUntil([&fetch] { return fetch.calls > 0; });
    }

    FakeHttpServer server;
    QObject context;
};

TEST_F(HttpJsonTest, ObjectsAndArraysArriveAsReaders)
{
    server.route("/object", HttpResponse::json(R"({"events": [{"id": 7}]})"));
    server.route("/array", HttpResponse::json("[1, 2, 3]"));
    Fetch object, array;
    get(QStringLiteral("/object"), object);
    get(QStringLiteral("/array"), array);
    ASSERT_TRUE(arrived(object) && arrived(array));
    ASSERT_TRUE(object.outcome->hasValue());
    EXPECT_EQ(object.outcome->value()[QStringLiteral("events")][0][QStringLiteral("id")].string(), QStringLiteral("7"));
    ASSERT_TRUE(array.outcome->hasValue());
    EXPECT_EQ(array.outcome->value().array().size(), 3);
}

TEST_F(HttpJsonTest, EachFailureHasItsOwnError)
{
    struct Case
    {
        const char *name;
        HttpResponse response;
        HttpJson::Error expected;
    };
    const std::vector<Case> cases {
        {"not found", HttpResponse::withStatus(404, R"({"error": true})"), HttpJson::Error::BadServerResponse},
        {"server error", HttpResponse::withStatus(500), HttpJson::Error::BadServerResponse},
        {"not JSON", HttpResponse::json("<html>nope</html>"), HttpJson::Error::Parse},
        {"top-level scalar", HttpResponse::json("42"), HttpJson::Error::Parse},
        {"top-level string", HttpResponse::json("\"text\""), HttpJson::Error::Parse},
        {"empty body", HttpResponse::json(""), HttpJson::Error::Parse},
        {"not HTTP", HttpResponse::junk(), HttpJson::Error::Transport},
        {"over the cap", HttpResponse::json(QByteArray(HttpJson::kMaxBodyBytes + 1, ' ')),
            HttpJson::Error::CannotParseResponse},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        server.route("/case", c.response);
        Fetch fetch;
        get(QStringLiteral("/case"), fetch);
        ASSERT_TRUE(arrived(fetch));
        ASSERT_FALSE(fetch.outcome->hasValue());
        EXPECT_EQ(fetch.outcome->error(), c.expected) << HttpJson::toString(fetch.outcome->error()).toStdString();
    }
}

TEST_F(HttpJsonTest, AddressesFromElsewhereAreNeverRequested)
{
    for (const QString &url : {QStringLiteral("file:///etc/passwd"), QStringLiteral("http://example.com/feed"),
             QStringLiteral("ftp://127.0.0.1/x"), QStringLiteral("not a url"), QString()}) {
        SCOPED_TRACE(url.toStdString());
        Fetch fetch;
        get(url, fetch);
        EXPECT_EQ(fetch.calls, 0) << "never inside get()";
        ASSERT_TRUE(arrived(fetch));
        EXPECT_EQ(fetch.outcome->error(), HttpJson::Error::BadURL);
    }
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(HttpJsonTest, AServiceOnThisMachineIsAskedButCannotRedirectToAnotherLocalAddress)
{
    // As in the program: plain http to this machine only for a service host the user set.
    ArtworkLoader::setLoopbackHttpAllowed(false);
    server.route("/feed", HttpResponse::json("{}"));
    HttpResponse moved = HttpResponse::withStatus(302);
    moved.headers.append(qMakePair(QByteArray("Location"), (server.baseUrl() + QStringLiteral("/feed")).toUtf8()));
    server.route("/moved", moved);
    Fetch direct, redirected;
    get(QStringLiteral("/feed"), direct);
    ASSERT_TRUE(arrived(direct));
    EXPECT_TRUE(direct.outcome->hasValue());
    get(QStringLiteral("/moved"), redirected);
    ASSERT_TRUE(arrived(redirected));
    EXPECT_EQ(redirected.outcome->error(), HttpJson::Error::BadURL);
    EXPECT_EQ(server.requests().size(), 2) << "the redirect target is never asked";
}

TEST_F(HttpJsonTest, ARedirectElsewhereIsRefused)
{
    HttpResponse moved = HttpResponse::withStatus(302);
    moved.headers.append(qMakePair(QByteArray("Location"), QByteArray("http://example.com/elsewhere")));
    server.route("/moved", moved);
    Fetch fetch;
    get(QStringLiteral("/moved"), fetch);
    ASSERT_TRUE(arrived(fetch));
    EXPECT_EQ(fetch.outcome->error(), HttpJson::Error::BadURL);
    EXPECT_EQ(server.requests().size(), 1);
}

TEST_F(HttpJsonTest, AStallEndsAtTheTimeOutAndTheLoopRunsMeanwhile)
{
    server.route("/stall", HttpResponse::stall());
    server.route("/quick", HttpResponse::json("{}"));
    Fetch stalled, quick;
    HttpJson::Options shortWait;
    shortWait.timeoutMs = 300;
    get(QStringLiteral("/stall"), stalled, shortWait);
    get(QStringLiteral("/quick"), quick);
    ASSERT_TRUE(arrived(quick));
    EXPECT_EQ(stalled.calls, 0);
    ASSERT_TRUE(arrived(stalled));
    EXPECT_EQ(stalled.outcome->error(), HttpJson::Error::Transport);
}

TEST_F(HttpJsonTest, CancelDeliversCancelledOnceAndLaterThanTheCall)
{
    server.route("/stall", HttpResponse::stall());
    Fetch fetch;
    HttpJson::Handle handle = get(QStringLiteral("/stall"), fetch);
    ASSERT_TRUE(server.waitForRequests(1));
    EXPECT_TRUE(handle.isPending());
    handle.cancel();
    EXPECT_EQ(fetch.calls, 0);
    EXPECT_FALSE(handle.isPending());
    ASSERT_TRUE(arrived(fetch));
    EXPECT_EQ(fetch.outcome->error(), HttpJson::Error::Cancelled);
    handle.cancel();
    waitUntil([] { return false; }, 50);
    EXPECT_EQ(fetch.calls, 1);
}

TEST_F(HttpJsonTest, NoCallbackAfterTheContextIsGone)
{
    server.route("/slow", HttpResponse::json("{}"));
    Fetch fetch;
    {
        QObject shortLived;
        HttpJson::get(QUrl(server.baseUrl() + QStringLiteral("/slow")), &shortLived,
            [&fetch](const HttpJson::Outcome &) { ++fetch.calls; });
    }
    ASSERT_TRUE(server.waitForRequests(1));
    waitUntil([] { return false; }, 100);
    EXPECT_EQ(fetch.calls, 0);
}

TEST_F(HttpJsonTest, OnlyTheCallersHeadersAreAdded)
{
    server.route("/headers", HttpResponse::json("{}"));
    Fetch fetch;
    HttpJson::Options options;
    options.headers.append(qMakePair(QByteArray("User-Agent"), QByteArray("Quillbeam-Test")));
    get(QStringLiteral("/headers?x=1"), fetch, options);
    ASSERT_TRUE(arrived(fetch));
    ASSERT_EQ(server.requests().size(), 1);
    const HttpRequest request = server.requests().first();
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.query, "x=1");
    EXPECT_EQ(request.header("user-agent"), "Quillbeam-Test");
    EXPECT_TRUE(request.header("cookie").isEmpty());
    EXPECT_TRUE(request.header("authorization").isEmpty());
}

} // namespace

TEST(HttpJsonServiceRoot, ASettingLosesItsBlanksAndTrailingSlashes)
{
    const std::pair<const char *, const char *> cases[] = {{"https://api.example.org", "https://api.example.org"},
        {" https://api.example.org// ", "https://api.example.org"}, {"http://127.0.0.1:8080/", "http://127.0.0.1:8080"},
        {"", ""}};
    for (const auto &[setting, root] : cases)
        EXPECT_EQ(HttpJson::serviceRoot(QString::fromLatin1(setting)), QString::fromLatin1(root)) << setting;
}
