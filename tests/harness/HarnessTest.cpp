// Checks of the test harness itself: the fake HTTP server and the private X server.
#include "support/FakeHttpServer.h"
#include "support/ProgramHome.h"
#include "support/Wait.h"
#include "support/XvfbSession.h"

#include <QImage>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// What a test keeps of a reply after the reply itself is deleted. A status of 0 means that no HTTP
// status line arrived, since an absent attribute converts to 0.
struct Fetched
{
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    int status = 0;
    QByteArray body;
};

// Makes an asynchronous request look synchronous. The transfer timeout aborts a reply that makes
// no progress, so a stalled server still ends in a finished reply, carrying an error.
Fetched fetch(QNetworkAccessManager &network, const QString &url, int transferTimeoutMs = 3000)
{
    QNetworkRequest request{QUrl(url)};
    request.setTransferTimeout(transferTimeoutMs);
    QNetworkReply *reply = network.get(request);
    waitUntil([reply] { return reply->isFinished(); });
    // The values follow the field order of Fetched, and are copied out before deleteLater() gives
    // up the reply.
    Fetched fetched { reply->error(), reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll() };
    reply->deleteLater();
    return fetched;
}

} // namespace

TEST(FakeHttpServer, AnswersRoutesFixturesAndStatusesAndRecordsRequests)
{
    FakeHttpServer server;
    server.route("/quote", HttpResponse::json(R"({"price":1})"));
    server.route("/fixture", HttpResponse::fixture("hello.json"));
    server.route("/down", HttpResponse::withStatus(503));
    QNetworkAccessManager network;

    const Fetched quote = fetch(network, server.baseUrl() + "/quote?symbol=AAPL");
    EXPECT_EQ(quote.status, 200);
    EXPECT_EQ(quote.body, R"({"price":1})");
    // Trimmed, so that a newline at the end of the fixture file makes no difference.
    EXPECT_EQ(fetch(network, server.baseUrl() + "/fixture").body.trimmed(), R"({"hello":"world"})");
    EXPECT_EQ(fetch(network, server.baseUrl() + "/down").status, 503);
    EXPECT_EQ(fetch(network, server.baseUrl() + "/missing").status, 404);

    const QList<HttpRequest> requests = server.requests();
    // The unrouted /missing request is recorded too, which makes four. The check must abort here,
    // as the indexing below needs the entries.
    ASSERT_EQ(requests.size(), 4);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].path, "/quote");
    // The route was registered as /quote and still matched: the query is split off at the question
    // mark and recorded without it.
    EXPECT_EQ(requests[0].query, "symbol=AAPL");
}

TEST(FakeHttpServer, StallsAndJunkAreFailuresForTheClient)
{
    FakeHttpServer server;
    server.route("/stall", HttpResponse::stall());
    server.route("/junk", HttpResponse::junk());
    QNetworkAccessManager network;
    // 300 ms instead of the default 3000, since this request is expected to run into its timeout.
    EXPECT_NE(fetch(network, server.baseUrl() + "/stall", 300).error, QNetworkReply::NoError);
    EXPECT_NE(fetch(network, server.baseUrl() + "/junk").error, QNetworkReply::NoError);
}

TEST(XvfbSession, StartsAPrivateDisplayAndTakesAScreenshot)
{
    XvfbSession x({ 640, 480 });
    ASSERT_TRUE(x.isRunning());
    EXPECT_TRUE(x.display().startsWith(':'));
    QTemporaryDir dir;
    const QString shot = dir.filePath("root.png");
    ASSERT_TRUE(x.screenshot(shot));
    // An image that cannot be loaded has size 0x0, so this also proves that the file is a readable
    // picture.
    EXPECT_EQ(QImage(shot).size(), QSize(640, 480));
}

TEST(XvfbSession, ReadsEachScreenAsItIsPaintedToItsLastPixel)
{
    // The extra arguments add screen 1 beside screen 0. Their sizes differ, so a mix-up shows in
    // the size checks.
    XvfbSession x({640, 480}, {QStringLiteral("-screen"), QStringLiteral("1"), QStringLiteral("320x200x24")});
    ASSERT_TRUE(x.isRunning());
    ASSERT_TRUE(paintDesktop(x.display(), 0x3366aa));
    // The .1 suffix picks the screen; without one, X takes screen 0. The two colours are each
    // other with red and blue swapped, so swapped channels fail as surely as a swapped screen.
    ASSERT_TRUE(paintDesktop(x.display() + QStringLiteral(".1"), 0xaa6633));
    const QImage first = x.grab();
    const QImage second = x.grab(1);
    ASSERT_EQ(first.size(), QSize(640, 480));
    ASSERT_EQ(second.size(), QSize(320, 200));
    // The last pixel lies at width - 1, height - 1: 639,479 here and 319,199 on the smaller
    // screen.
    for (const QPoint p : {QPoint(0, 0), QPoint(639, 479)})
        EXPECT_EQ(first.pixel(p), qRgb(0x33, 0x66, 0xaa)) << p.x() << "," << p.y();
    for (const QPoint p : {QPoint(0, 0), QPoint(319, 199)})
        EXPECT_EQ(second.pixel(p), qRgb(0xaa, 0x66, 0x33)) << p.x() << "," << p.y();
}
