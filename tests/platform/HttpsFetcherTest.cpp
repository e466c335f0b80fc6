// Downloads of addresses from outside through redirect chains: each address asked once and
// the body whole, loops and addresses we would not fetch refused.
#include "platform/HttpsFetcher.h"
#include "support/FakeHttpServer.h"
#include "support/Wait.h"

#include <gtest/gtest.h>

namespace {

const QByteArray kBody = QByteArrayLiteral("{\"whole\":\"answer\"}");

// The address goes into Location as given, without being parsed here, so a case can hand over one
// the fetcher has to refuse.
HttpResponse movedTo(const QString &address)
{
    HttpResponse moved = HttpResponse::withStatus(302);
    moved.headers.append(qMakePair(QByteArray("Location"), address.toUtf8()));
    return moved;
}

// The switch for plain http to loopback is static and outlasts the fixture. The constructor turns
// it on for the local server, and the destructor turns it off so that no later test inherits it.
class HttpsFetcherRedirects : public ::testing::Test
{
protected:
    HttpsFetcherRedirects() { HttpsFetcher::setLoopbackHttpAllowed(true); }
    ~HttpsFetcherRedirects() override { HttpsFetcher::setLoopbackHttpAllowed(false); }

    // Hop i answers with the next; the last with the body. Every other hop is named by
    // "localhost" instead of 127.0.0.1, as a download site hands off to a mirror's host.
    QString chain(int hops)
    {
        const QString viaName = server.baseUrl().replace(QStringLiteral("127.0.0.1"), QStringLiteral("localhost"));
        for (int i = 0; i < hops; ++i) {
            const QString next = QStringLiteral("%1/hop%2").arg(i % 2 ? server.baseUrl() : viaName).arg(i + 1);
            server.route(QStringLiteral("/hop%1").arg(i).toUtf8(), movedTo(next));
        }
        // Chains share their paths: after chain(1), /hop1 holds the body, and chain(2) has to turn
        // it into a redirect. Setting each path from 0 to hops anew lets a longer chain follow a
        // shorter one on the same server.
        server.route(QStringLiteral("/hop%1").arg(hops).toUtf8(), HttpResponse::json(kBody));
        return server.baseUrl() + QStringLiteral("/hop0");
    }

    // Turns the callback into a return value. An empty optional means no callback came within the
    // wait, so callers assert on it before looking inside; a refused fetch still gives an Answer,
    // with its failure set.
    std::optional<HttpsFetcher::Answer> fetch(const QString &address)
    {
        std::optional<HttpsFetcher::Answer> answer;
        fetcher.fetch(QUrl(address), [&](const HttpsFetcher::Answer &a) { answer = a; });
        waitUntil([&] { return answer.has_value(); });
        return answer;
    }

    QList<QByteArray> pathsAsked() const
    {
        QList<QByteArray> paths;
        for (const HttpRequest &request : server.requests())
            paths << request.path;
        return paths;
    }

    FakeHttpServer server;
    HttpsFetcher fetcher {HttpsFetcher::Limits {1 << 20, 5000, 0, false, 0}, QStringLiteral("test-fetch")};
};

TEST_F(HttpsFetcherRedirects, AChainOfDistinctHopsIsFollowedOnceEachAndGivesTheWholeBody)
{
    ASSERT_TRUE(server.isListening());
    // A chain of exactly kMaxRedirects must still succeed; the next test tries one more.
    for (const int hops : {1, 2, 3, 9, HttpsFetcher::kMaxRedirects}) {
        const std::optional<HttpsFetcher::Answer> answer = fetch(chain(hops));
        ASSERT_TRUE(answer) << hops << " hops";
        EXPECT_EQ(answer->failure, QString()) << hops << " hops";
        ASSERT_TRUE(answer->body) << hops << " hops";
        EXPECT_EQ(*answer->body, kBody) << hops << " hops";
        QList<QByteArray> expected;
        for (int i = 0; i <= hops; ++i)
            expected << QStringLiteral("/hop%1").arg(i).toUtf8();
        // The server keeps the requests of earlier rounds, so only the last hops + 1 are compared:
        // /hop0, /hop1 and /hop2 for two hops. A first hop asked twice would slip past this, and
        // the total below catches it.
        EXPECT_EQ(pathsAsked().mid(pathsAsked().size() - expected.size()), expected) << hops << " hops";
    }
    // Every fetch above asked each of its addresses exactly once.
    int asked = 0;
    for (const int hops : {1, 2, 3, 9, HttpsFetcher::kMaxRedirects})
        asked += hops + 1;
    // The first four chains make 2 + 3 + 4 + 10 = 19 requests, and the longest adds kMaxRedirects
    // + 1.
    EXPECT_EQ(server.requests().size(), asked);
}

TEST_F(HttpsFetcherRedirects, ALoopTooLongAChainOrAnAddressWeWouldNotFetchEndsTheFetchSayingSo)
{
    ASSERT_TRUE(server.isListening());
    struct Case
    {
        const char *name;
        // Run only when its case comes up, so routes are set just before the fetch that needs
        // them.
        std::function<QString()> arrange;
        QString failure;
        int requests;
    };
    // Also the failure for a chain that is merely too long: with kMaxRedirects + 1 hops, /hop0 up
    // to the hop numbered kMaxRedirects are asked, and the redirect the last of them gives is not
    // followed.
    const QString loop = QStringLiteral("a redirect loop");
    const QString refused = QStringLiteral("a redirect to an address that is not fetched");
    const std::vector<Case> cases {
        {"to itself",
            [&] {
                server.route("/self", movedTo(server.baseUrl() + QStringLiteral("/self")));
                return server.baseUrl() + QStringLiteral("/self");
            },
            loop, 1},
        {"to itself, spelt with a doubled slash",
            [&] {
                // The single request expected shows that //twice is taken for /twice before it is
                // asked, not after another round trip.
                server.route("/twice", movedTo(server.baseUrl() + QStringLiteral("//twice")));
                return server.baseUrl() + QStringLiteral("/twice");
            },
            loop, 1},
        {"back to the first after others",
            [&] {
                server.route("/a", movedTo(server.baseUrl() + QStringLiteral("/b")));
                server.route("/b", movedTo(server.baseUrl() + QStringLiteral("/c")));
                server.route("/c", movedTo(server.baseUrl() + QStringLiteral("/a")));
                return server.baseUrl() + QStringLiteral("/a");
            },
            loop, 3},
        {"one hop too many", [&] { return chain(HttpsFetcher::kMaxRedirects + 1); }, loop,
            HttpsFetcher::kMaxRedirects + 1},
        {"to plain http elsewhere",
            [&] {
                // The fixture's allowance covers loopback only, so plain http to any other host is
                // still refused.
                server.route("/away", movedTo(QStringLiteral("http://example.com/cover.png")));
                return server.baseUrl() + QStringLiteral("/away");
            },
            refused, 1},
        {"to another scheme",
            [&] {
                server.route("/file", movedTo(QStringLiteral("file:///etc/passwd")));
                return server.baseUrl() + QStringLiteral("/file");
            },
            refused, 1},
    };
    for (const Case &c : cases) {
        // Requests add up over the cases, so each case is judged by the difference.
        const qsizetype before = server.requests().size();
        const std::optional<HttpsFetcher::Answer> answer = fetch(c.arrange());
        ASSERT_TRUE(answer) << c.name;
        EXPECT_FALSE(answer->body) << c.name;
        EXPECT_EQ(answer->failure, c.failure) << c.name;
        EXPECT_EQ(server.requests().size() - before, c.requests) << c.name;
    }
}

} // namespace
