// The JSON fetch the web widgets share, against a real server on 127.0.0.1.
#include "services/HttpJson.h"
#include "services/ArtworkLoader.h"
#include "support/FakeHttpServer.h"
#include "support/VirtualScheduler.h"
#include "support/Wait.h"

#include <QJsonArray>
#include <gtest/gtest.h>
#include <optional>

namespace {

// A valid array of `count` one-element arrays: "[[0],[0],…,[0]]".
QByteArray tinyArrays(qsizetype count)
{
    QByteArray text;
    // Each element takes four bytes with its comma: two elements give "[[0],[0]]", 4 * 2 + 1 = 9
    // bytes, so the buffer does not grow. The outer array counts as a container too, so `count`
    // elements make count + 1 containers.
    text.reserve(count * 4 + 2);
    text += '[';
    for (qsizetype i = 0; i < count; ++i)
        text += i ? ",[0]" : "[0]";
    text += ']';
    return text;
}

// Filled in by the callback through a reference, so a Fetch must outlive its request or the
// request's context. The number of calls is kept beside the outcome to show a second delivery,
// which would otherwise just overwrite the first.
struct Fetch
{
    std::optional<HttpJson::Outcome> outcome;
    int calls = 0;
};

class HttpJsonTest : public ::testing::Test
{
protected:
    // The fixtures are served over plain http on this machine, which only tests allow.
    HttpJsonTest()
    {
        ArtworkLoader::setLoopbackHttpAllowed(true);
        // A busy answer is remembered beyond its request; without this, one test's Retry-After
        // could turn another's fetch into Busy.
        HttpJson::resetRetryAftersForTesting();
    }
    ~HttpJsonTest() override { ArtworkLoader::setLoopbackHttpAllowed(false); }

    // The returned handle may be dropped: the fetch goes on and still delivers to `fetch`.
    HttpJson::Handle get(const QString &pathOrUrl, Fetch &fetch, const HttpJson::Options &options = {})
    {
        // A leading slash means a path on the test server; any other text is passed on as a whole
        // address.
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
    // Destroyed before the server, being declared after it, which ends deliveries to a test that
    // is over.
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
    // The status decides before the body, so the JSON in the 404 does not matter. A bare 42 is
    // valid JSON but no object or array, hence Parse. Each bound is passed by one: kMaxContainers
    // inner arrays plus the outer one, kMaxValues zeros plus a last one, kMaxDepth + 1 brackets,
    // and kMaxBodyBytes + 1 blanks.
    const std::vector<Case> cases {
        {"not found", HttpResponse::withStatus(404, R"({"error": true})"), HttpJson::Error::BadServerResponse},
        {"server error", HttpResponse::withStatus(500), HttpJson::Error::BadServerResponse},
        {"not JSON", HttpResponse::json("<html>nope</html>"), HttpJson::Error::Parse},
        {"top-level scalar", HttpResponse::json("42"), HttpJson::Error::Parse},
        {"top-level string", HttpResponse::json("\"text\""), HttpJson::Error::Parse},
        {"empty body", HttpResponse::json(""), HttpJson::Error::Parse},
        {"not HTTP", HttpResponse::junk(), HttpJson::Error::Transport},
        {"too many requests", HttpResponse::withStatus(429), HttpJson::Error::Busy},
        {"unavailable", HttpResponse::withStatus(503, "down for a while"), HttpJson::Error::Busy},
        {"over the cap", HttpResponse::json(QByteArray(HttpJson::kMaxBodyBytes + 1, ' ')), HttpJson::Error::TooLarge},
        // 15 MiB under the 16 MiB cap: four million arrays would have built 730 MB of tree.
        {"tiny arrays under the cap", HttpResponse::json(tinyArrays(15 * 1024 * 1024 / 4)), HttpJson::Error::Parse},
        {"more containers than allowed", HttpResponse::json(tinyArrays(HttpJson::kMaxContainers)),
            HttpJson::Error::Parse},
        {"more values than allowed", HttpResponse::json("[" + QByteArray("0,").repeated(HttpJson::kMaxValues) + "0]"),
            HttpJson::Error::Parse},
        {"deeper than allowed",
            HttpResponse::json(QByteArray(HttpJson::kMaxDepth + 1, '[') + QByteArray(HttpJson::kMaxDepth + 1, ']')),
            HttpJson::Error::Parse},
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

TEST_F(HttpJsonTest, AnswersJustWithinTheBoundsArriveWhole)
{
    // Exactly at the bound: kMaxContainers - 1 inner arrays and the outer one.
    server.route("/arrays", HttpResponse::json(tinyArrays(HttpJson::kMaxContainers - 1)));
    server.route(
        "/deep", HttpResponse::json(QByteArray(HttpJson::kMaxDepth, '[') + QByteArray(HttpJson::kMaxDepth, ']')));
    // Brackets and commas inside strings build nothing and count for nothing.
    server.route("/strings",
        HttpResponse::json("[\"" + QByteArray(1000000, '[') + "\", \"\\\"" + QByteArray(1000000, ',') + "\"]"));
    Fetch arrays, deep, strings;
    get(QStringLiteral("/arrays"), arrays);
    get(QStringLiteral("/deep"), deep);
    get(QStringLiteral("/strings"), strings);
    ASSERT_TRUE(arrived(arrays) && arrived(deep) && arrived(strings));
    ASSERT_TRUE(arrays.outcome->hasValue());
    EXPECT_EQ(arrays.outcome->value().array().size(), HttpJson::kMaxContainers - 1);
    EXPECT_TRUE(deep.outcome->hasValue());
    ASSERT_TRUE(strings.outcome->hasValue());
    // The escaped quote is one character once read, followed by the million commas. A scan that
    // took it for the end of the string would have counted the commas as values.
    EXPECT_EQ(strings.outcome->value()[1].string()->size(), 1000001);
}

TEST_F(HttpJsonTest, ACancelWhileTheAnswerIsParsedIsTheOnlyOutcome)
{
    server.route("/big", HttpResponse::json(tinyArrays(HttpJson::kMaxContainers - 1)));
    for (int i = 0; i < 5; ++i) {
        Fetch fetch;
        HttpJson::Handle handle = get(QStringLiteral("/big"), fetch);
        // The server counts requests across rounds, so round i waits for i + 1.
        ASSERT_TRUE(server.waitForRequests(i + 1));
        // Cancelled at some point between the request and its parsed answer, or just after it.
        waitUntil([] { return false; }, 20 * i);
        // Read before cancelling, since cancel() clears it. The waits of 0, 20, 40, 60 and 80 ms
        // may end on either side of the delivery, so this decides which single outcome is right.
        const bool wasPending = handle.isPending();
        handle.cancel();
        ASSERT_TRUE(arrived(fetch));
        waitUntil([] { return false; }, 200);
        EXPECT_EQ(fetch.calls, 1);
        if (wasPending)
            EXPECT_EQ(fetch.outcome->error(), HttpJson::Error::Cancelled);
        else
            EXPECT_TRUE(fetch.outcome->hasValue());
    }
}

TEST(HttpJsonSentences, EachFailureSaysWhatHappened)
{
    // BadURL shares its sentence with Transport, and CannotParseResponse with Parse: the user is
    // told what happened, not which check found it.
    const struct
    {
        HttpJson::Error error;
        const char *sentence;
    } cases[] = {
        {HttpJson::Error::Transport, "Couldn't reach the forecast service."},
        {HttpJson::Error::BadURL, "Couldn't reach the forecast service."},
        {HttpJson::Error::Busy, "The forecast service is busy; trying again later."},
        {HttpJson::Error::BadServerResponse, "The forecast service refused the request."},
        {HttpJson::Error::TooLarge, "The forecast service's answer was too large."},
        {HttpJson::Error::Parse, "The forecast service's answer could not be read."},
        {HttpJson::Error::CannotParseResponse, "The forecast service's answer could not be read."},
        {HttpJson::Error::RedirectLoop, "The forecast service kept redirecting."},
        {HttpJson::Error::RedirectRefused,
            "The forecast service sent the request on to an address Quillbeam does not follow."},
        {HttpJson::Error::TimedOut, "The forecast service did not answer in time."},
    };
    for (const auto &c : cases)
        EXPECT_EQ(HttpJson::failureSentence(c.error, QStringLiteral("forecast")), QString::fromUtf8(c.sentence));
    // Any answer tells more than none; a busy service tells the most.
    EXPECT_EQ(HttpJson::moreTelling(HttpJson::Error::Transport, HttpJson::Error::TooLarge), HttpJson::Error::TooLarge);
    // The winner stands first here and second above: the result depends on the errors, not on
    // their order.
    EXPECT_EQ(HttpJson::moreTelling(HttpJson::Error::Parse, HttpJson::Error::Transport), HttpJson::Error::Parse);
    EXPECT_EQ(HttpJson::moreTelling(HttpJson::Error::TooLarge, HttpJson::Error::Busy), HttpJson::Error::Busy);
    EXPECT_EQ(HttpJson::moreTelling(HttpJson::Error::Transport, HttpJson::Error::RedirectLoop),
        HttpJson::Error::RedirectLoop);
    // A time-out says more than a failed connection, less than any answer.
    EXPECT_EQ(HttpJson::moreTelling(HttpJson::Error::Transport, HttpJson::Error::TimedOut), HttpJson::Error::TimedOut);
    EXPECT_EQ(HttpJson::moreTelling(HttpJson::Error::TimedOut, HttpJson::Error::Transport), HttpJson::Error::TimedOut);
    EXPECT_EQ(HttpJson::moreTelling(HttpJson::Error::TimedOut, HttpJson::Error::RedirectRefused),
        HttpJson::Error::RedirectRefused);
}

TEST_F(HttpJsonTest, AddressesFromElsewhereAreNeverRequested)
{
    // Loopback http is allowed here, yet plain http to another host is refused, and so is ftp even
    // to this machine.
    for (const QString &url : {QStringLiteral("file:///etc/passwd"), QStringLiteral("http://example.com/feed"),
             QStringLiteral("ftp://127.0.0.1/x"), QStringLiteral("not a url"), QString()}) {
        SCOPED_TRACE(url.toStdString());
        Fetch fetch;
        get(url, fetch);
        // Even a refusal known at once comes through the event loop, so a caller can finish its
        // own setup before the callback runs.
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
    // The same /feed is answered when asked for directly and refused as a redirect target: the
    // permission belongs to the address the caller gave, not to what a server names.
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
    EXPECT_EQ(redirected.outcome->error(), HttpJson::Error::RedirectRefused);
    // One for /feed and one for /moved; following the redirect would have made three.
    EXPECT_EQ(server.requests().size(), 2) << "the redirect target is never asked";
}

TEST_F(HttpJsonTest, ARedirectElsewhereIsRefused)
{
    for (const char *target : {"http://example.com/elsewhere", "file:///etc/passwd", "ftp://example.com/x"}) {
        SCOPED_TRACE(target);
        HttpResponse moved = HttpResponse::withStatus(302);
        moved.headers.append(qMakePair(QByteArray("Location"), QByteArray(target)));
        server.route("/moved", moved);
        // The log also holds the earlier rounds, so the difference is taken: 1 is /moved itself.
        const qsizetype before = server.requests().size();
        Fetch fetch;
        get(QStringLiteral("/moved"), fetch);
        ASSERT_TRUE(arrived(fetch));
        EXPECT_EQ(fetch.outcome->error(), HttpJson::Error::RedirectRefused);
        EXPECT_EQ(server.requests().size() - before, 1);
    }
}

// Followed by the rule every download shares: an address asked before, however it is spelt, or
// one hop past the most there may be, is a loop, and a loop is no unreachable server.
TEST_F(HttpJsonTest, AServiceThatKeepsRedirectingSaysSo)
{
    const auto moved = [](const QString &to) {
        HttpResponse redirect = HttpResponse::withStatus(302);
        redirect.headers.append(qMakePair(QByteArray("Location"), to.toUtf8()));
        return redirect;
    };
    server.route("/self", moved(server.baseUrl() + QStringLiteral("/self")));
    // Spelt with two slashes the address is the same as the one just asked, so it counts as a loop
    // after one request.
    server.route("/twice", moved(server.baseUrl() + QStringLiteral("//twice")));
    // Were the limit 3, /hop0 to /hop3 would each redirect and /hop4 would answer. Starting at
    // /hop0 takes four redirects, one too many, and ends after four requests; starting at /hop1
    // takes three and arrives.
    for (int hop = 0; hop <= HttpJson::kMaxRedirects; ++hop)
        server.route(QStringLiteral("/hop%1").arg(hop).toUtf8(),
            moved(server.baseUrl() + QStringLiteral("/hop%1").arg(hop + 1)));
    server.route(QStringLiteral("/hop%1").arg(HttpJson::kMaxRedirects + 1).toUtf8(), HttpResponse::json("{}"));
    const struct
    {
        const char *name;
        QString path;
        qsizetype requests;
    } cases[] = {
        {"back to itself", "/self", 1},
        {"back to itself, spelt with a doubled slash", "/twice", 1},
        {"one hop more than there may be", "/hop0", HttpJson::kMaxRedirects + 1},
    };
    for (const auto &c : cases) {
        const qsizetype before = server.requests().size();
        Fetch fetch;
        get(c.path, fetch);
        ASSERT_TRUE(arrived(fetch)) << c.name;
        EXPECT_EQ(fetch.outcome->error(), HttpJson::Error::RedirectLoop) << c.name;
        EXPECT_EQ(server.requests().size() - before, c.requests) << c.name;
    }
    // The most there may be still arrives.
    Fetch fetch;
    get(QStringLiteral("/hop1"), fetch);
    ASSERT_TRUE(arrived(fetch));
    EXPECT_TRUE(fetch.outcome->hasValue());
}

TEST_F(HttpJsonTest, AStallEndsAtTheTimeOutAndTheLoopRunsMeanwhile)
{
    server.route("/stall", HttpResponse::stall());
    server.route("/quick", HttpResponse::json("{}"));
    Fetch stalled, quick;
    HttpJson::Options shortWait;
    // Real time, as no virtual scheduler is in place; it applies to the stalled fetch alone.
    shortWait.timeoutMs = 300;
    get(QStringLiteral("/stall"), stalled, shortWait);
    get(QStringLiteral("/quick"), quick);
    ASSERT_TRUE(arrived(quick));
    // The quick answer came while the other was still waiting, so a stall does not block the loop
    // or other fetches.
    EXPECT_EQ(stalled.calls, 0);
    ASSERT_TRUE(arrived(stalled));
    EXPECT_EQ(stalled.outcome->error(), HttpJson::Error::TimedOut);
}

TEST_F(HttpJsonTest, CancelDeliversCancelledOnceAndLaterThanTheCall)
{
    server.route("/stall", HttpResponse::stall());
    Fetch fetch;
    HttpJson::Handle handle = get(QStringLiteral("/stall"), fetch);
    // Without this the cancel could come before the request had left, and the stall would not be
    // tested.
    ASSERT_TRUE(server.waitForRequests(1));
    EXPECT_TRUE(handle.isPending());
    handle.cancel();
    // cancel() ends the pending state at once but leaves the callback to the event loop, so a
    // caller is not re-entered from its own call.
    EXPECT_EQ(fetch.calls, 0);
    EXPECT_FALSE(handle.isPending());
    ASSERT_TRUE(arrived(fetch));
    EXPECT_EQ(fetch.outcome->error(), HttpJson::Error::Cancelled);
    // A second cancel on a finished handle has no effect; the wait gives a repeated delivery time
    // to show.
    handle.cancel();
    waitUntil([] { return false; }, 50);
    EXPECT_EQ(fetch.calls, 1);
}

TEST_F(HttpJsonTest, NoCallbackAfterTheContextIsGone)
{
    server.route("/slow", HttpResponse::json("{}"));
    Fetch fetch;
    {
        // Destroyed at the end of the block, before the event loop can deliver anything.
        QObject shortLived;
        HttpJson::get(QUrl(server.baseUrl() + QStringLiteral("/slow")), &shortLived,
            [&fetch](const HttpJson::Outcome &) { ++fetch.calls; });
    }
    // Shows that the request did go out, so the missing callback is due to the context and not to
    // a fetch that was not started.
    ASSERT_TRUE(server.waitForRequests(1));
    waitUntil([] { return false; }, 100);
    EXPECT_EQ(fetch.calls, 0);
}

TEST_F(HttpJsonTest, AHugeAnswerEndsAtTheCapWithoutBeingReadWhole)
{
    // 100 MB, made as it is sent: with no length to refuse up front the reading stops at the
    // cap, and the server is held back meanwhile, so far less than the whole leaves it.
    struct Case
    {
        const char *name;
        bool announceLength;
    };
    for (const Case &c : {Case {"with a length", true}, Case {"without a length", false}}) {
        SCOPED_TRACE(c.name);
        FakeHttpServer huge;
        // With the 16 MiB cap and 32 MiB allowed for buffers, up to 48 MiB, about 50 million
        // bytes, may leave the server: half of what it offers.
        huge.route("/huge", HttpResponse::huge(100 * 1000 * 1000, c.announceLength));
        Fetch fetch;
        HttpJson::get(
            QUrl(huge.baseUrl() + QStringLiteral("/huge")), &context, [&fetch](const HttpJson::Outcome &outcome) {
                fetch.outcome = outcome;
                ++fetch.calls;
            });
        ASSERT_TRUE(waitUntil([&fetch] { return fetch.calls > 0; }, 30000));
        EXPECT_EQ(fetch.outcome->error(), HttpJson::Error::TooLarge);
        // The cap, what both ends' socket buffers hold, and what left while the abort went out.
        EXPECT_LT(huge.hugeBytesSent(), HttpJson::kMaxBodyBytes + 32 * 1024 * 1024);
    }
}

TEST_F(HttpJsonTest, ADripEndsAtTheDeadline)
{
    // The deadline runs on this virtual clock, while the network runs in real time.
    ScopedVirtualScheduler scheduler;
    server.route("/drip", HttpResponse::drip(QByteArray(4096, ' '), 20));
    Fetch fetch;
    HttpJson::Options options;
    options.deadlineMs = 5000;
    get(QStringLiteral("/drip"), fetch, options);
    ASSERT_TRUE(server.waitForRequests(1));
    // One millisecond short of the deadline nothing is delivered; the next one ends the fetch
    // although the answer is still under way.
    scheduler->advance(4999);
    EXPECT_EQ(fetch.calls, 0);
    scheduler->advance(1);
    ASSERT_TRUE(arrived(fetch));
    EXPECT_EQ(fetch.outcome->error(), HttpJson::Error::TimedOut);
}

TEST_F(HttpJsonTest, ABusyServiceIsNotAskedAgainBeforeItsRetryAfter)
{
    ScopedVirtualScheduler scheduler;
    // 120 is in seconds, hence the advance by 120 * 1000 ms below.
    server.route("/busy", HttpResponse::retryAfter(429, "120"));
    server.route("/other", HttpResponse::json("{}"));
    Fetch first;
    get(QStringLiteral("/busy"), first);
    ASSERT_TRUE(arrived(first));
    EXPECT_EQ(first.outcome->error(), HttpJson::Error::Busy);
    // A different path on the same server: the wait is kept for the service, so this fetch is
    // turned away without a request and the server's count stays at 1.
    Fetch during;
    get(QStringLiteral("/other"), during);
    ASSERT_TRUE(arrived(during));
    EXPECT_EQ(during.outcome->error(), HttpJson::Error::Busy) << "the whole service rests";
    EXPECT_EQ(server.requests().size(), 1);
    scheduler->advance(120 * 1000);
    Fetch after;
    get(QStringLiteral("/other"), after);
    ASSERT_TRUE(arrived(after));
    EXPECT_TRUE(after.outcome->hasValue());
    EXPECT_EQ(server.requests().size(), 2);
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
    // No cookie or login goes along on its own.
    EXPECT_TRUE(request.header("cookie").isEmpty());
    EXPECT_TRUE(request.header("authorization").isEmpty());
}

} // namespace

TEST(HttpJsonServiceRoot, ASettingLosesItsBlanksAndTrailingSlashes)
{
    // Blanks go from both ends and every trailing slash goes, not just one, so a path can be
    // appended with its own slash; the port stays.
    const std::pair<const char *, const char *> cases[] = {{"https://api.example.org", "https://api.example.org"},
        {" https://api.example.org// ", "https://api.example.org"}, {"http://127.0.0.1:8080/", "http://127.0.0.1:8080"},
        {"", ""}};
    for (const auto &[setting, root] : cases)
        EXPECT_EQ(HttpJson::serviceRoot(QString::fromLatin1(setting)), QString::fromLatin1(root)) << setting;
}

TEST(HttpJsonRetryAfter, SecondsOrADateBoundedByAnHour)
{
    // Fixed, so that dates can be checked: 20:01:30 is 90 s away, 19:00 has passed and gives 0,
    // and the next day is 86,400 s away and is cut to the bound.
    const QDateTime now(QDate(2024, 3, 10), QTime(20, 0), Qt::UTC);
    // Whole numbers beyond the bound are cut to it, even one too long for 64 bits; a negative
    // number, a fraction or a word gives nothing, so that the caller can tell it from a wait of 0.
    const std::pair<const char *, std::optional<qint64>> cases[] = {
        {"120", 120},
        {" 7 ", 7},
        {"0", 0},
        {"3601", HttpJson::kMaxRetryAfterSecs},
        {"99999999999999999999999999", HttpJson::kMaxRetryAfterSecs},
        {"Sun, 10 Mar 2024 20:01:30 GMT", 90},
        {"Sun, 10 Mar 2024 19:00:00 GMT", 0},
        {"Mon, 11 Mar 2024 20:00:00 GMT", HttpJson::kMaxRetryAfterSecs},
        {"-5", std::nullopt},
        {"soon", std::nullopt},
        {"", std::nullopt},
        {"1.5", std::nullopt},
    };
    for (const auto &[value, expected] : cases)
        EXPECT_EQ(HttpJson::retryAfterSecs(QByteArray(value), now), expected) << value;
}
