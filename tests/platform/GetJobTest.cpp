// One GET through its redirects against a real local server: what it follows, what it refuses,
// where it stops reading and when it gives up.
#include "platform/GetJob.h"
#include "support/FakeHttpServer.h"
#include "support/VirtualScheduler.h"
#include "support/Wait.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QNetworkReply>
#include <gtest/gtest.h>

namespace {

using Kind = RedirectRule::Step::Kind;

// A 302 whose Location is taken as given, so a test can point it at another scheme or host without
// anything there being contacted.
HttpResponse movedTo(const QString &address)
{
    HttpResponse moved = HttpResponse::withStatus(302);
    moved.headers.append(qMakePair(QByteArray("Location"), address.toUtf8()));
    return moved;
}

// What the tests' callers would fetch from outside: anything on this machine, either scheme.
bool local(const QUrl &url)
{
    const bool scheme = url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https");
    return scheme && (url.host() == QLatin1String("localhost") || QHostAddress(url.host()).isLoopback());
}

// What one run came to, copied out of the hooks. The defaults let a case in the table name only
// the fields that matter to it; the others are still compared, against these values.
struct Ended
{
    std::optional<Kind> stopped {}; // a redirect not followed, else the last answer below
    int status = 0;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QByteArray body {};
    bool tooLarge = false;
    bool late = false;
};

class GetJobTest : public ::testing::Test
{
protected:
    // Hop i answers with the next; the last with the body. Every other hop is named by
    // "localhost", as a download site hands off to a mirror's host.
    QString chain(int hops)
    {
        const QString viaName = plain.baseUrl().replace(QStringLiteral("127.0.0.1"), QStringLiteral("localhost"));
        for (int i = 0; i < hops; ++i) {
            const QString next = QStringLiteral("%1/hop%2").arg(i % 2 ? plain.baseUrl() : viaName).arg(i + 1);
            plain.route(QStringLiteral("/hop%1").arg(i).toUtf8(), movedTo(next));
        }
        plain.route(QStringLiteral("/hop%1").arg(hops).toUtf8(), HttpResponse::json("whole"));
        return plain.baseUrl() + QStringLiteral("/hop0");
    }

    // Runs the job to its end; `meanwhile` runs once it has started.
    Ended run(const QString &address, GetJob::Options options, const std::function<void()> &meanwhile = {})
    {
        // The options are this function's own copy, so each run uses this judge, whatever the
        // caller had set.
        options.mayFetch = &local;
        // A result left from an earlier run would satisfy the wait below at once.
        ended.reset();
        GetJob::Hooks hooks;
        hooks.sent = [this](QNetworkReply &) { ++sent; };
        hooks.stopped
            = [this](const RedirectRule::Step &step, const QUrl &, int) { ended = Ended {.stopped = step.kind}; };
        hooks.answered = [this](const GetJob::Answer &answer) {
            // The reply is only lent to the hook and the job goes away soon after, so status,
            // error and body are taken out here. An answer without a body reads as empty and not
            // too large.
            ended = Ended {.status = answer.reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
                .error = answer.reply.error(),
                .body = answer.body ? answer.body->bytes : QByteArray(),
                .tooLarge = answer.body && answer.body->tooLarge,
                .late = answer.late};
        };
        // The QPointer turns null when the job is deleted, which is how the test sees it go
        // without owning it.
        const QPointer<GetJob> job = GetJob::start(QUrl(address), nullptr, options, std::move(hooks));
        if (meanwhile)
            meanwhile();
        EXPECT_TRUE(waitUntil([&] { return ended.has_value(); })) << address.toStdString();
        // Once ended, it goes by itself.
        EXPECT_TRUE(waitUntil([&] {
            // Qt holds back deleteLater() while no event loop is running, so the pending deletions
            // are sent by hand.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return job.isNull();
        }));
        // If the wait ran out, the failure is already recorded and a default result lets the
        // remaining cases go on.
        return ended.value_or(Ended {});
    }

    qsizetype requests() const { return plain.requests().size() + secure.requests().size(); }

    FakeHttpServer plain;
    FakeHttpServer secure {FakeHttpServer::Transport::Tls};
    // Members are built in the order they are declared: the TLS server has to come before this
    // one, which takes its certificate.
    TrustedCertificate trusted {secure.certificate()};
    int sent = 0;
    std::optional<Ended> ended;
};

TEST_F(GetJobTest, FollowsWhatTheJudgeAllowsAndEndsOnceWithTheLastAnswerOrTheRedirectItRefused)
{
    ASSERT_TRUE(plain.isListening());
    ASSERT_TRUE(secure.isListening());
    // Put in place before any job starts, so that a deadline runs on virtual time and moves only
    // when the test advances it.
    ScopedVirtualScheduler scheduler;
    GetJob::Options capped;
    capped.maxBytes = 1000;
    GetJob::Options keepStart = capped;
    keepStart.overCap = CappedReply::OverCap::KeepStart;
    GetJob::Options timed = capped;
    timed.deadlineMs = 5000;
    const auto held = [&] {
        // The deadline is on the scheduler's clock: nothing ends a moment before it.
        ASSERT_TRUE(plain.waitForRequests(int(plain.requests().size()) + 1));
        scheduler->advance(4999);
        EXPECT_FALSE(ended);
        // 4999 + 1 reaches the 5000 ms of the deadline exactly.
        scheduler->advance(1);
    };

    struct Case
    {
        const char *name;
        // Run just before its own case and not while the table is built, so each case sets up its
        // routes when it needs them.
        std::function<QString()> arrange;
        GetJob::Options options;
        Ended expected;
        // A chain costs one request for its first address and one for each hop followed. One hop
        // too many costs the same as the longest allowed chain, since the refused redirect is
        // never fetched. The https case points to a host the judge would refuse as well, yet it
        // must be reported as a downgrade.
        int requests;
        std::function<void()> meanwhile = {};
    };
    // The big bodies are 1 << 20 bytes against a cap of 1000, so both are cut short and end as
    // cancelled; only the KeepStart case still has its first 1000 bytes.
    const std::vector<Case> cases {
        {"a chain as long as the rule allows", [&] { return chain(RedirectRule::kMaxHops); }, capped,
            {.status = 200, .body = "whole"}, RedirectRule::kMaxHops + 1},
        {"one hop too many", [&] { return chain(RedirectRule::kMaxHops + 1); }, capped, {.stopped = Kind::loop},
            RedirectRule::kMaxHops + 1},
        {"from https to http",
            [&] {
                secure.route("/down", movedTo(QStringLiteral("http://example.com/archive")));
                return secure.baseUrl() + QStringLiteral("/down");
            },
            capped, {.stopped = Kind::downgrade}, 1},
        {"to a file",
            [&] {
                plain.route("/file", movedTo(QStringLiteral("file:///etc/passwd")));
                return plain.baseUrl() + QStringLiteral("/file");
            },
            capped, {.stopped = Kind::refused}, 1},
        {"a body over the cap, dropped",
            [&] {
                plain.route("/big", HttpResponse::huge(1 << 20, true, 'x'));
                return plain.baseUrl() + QStringLiteral("/big");
            },
            capped, {.status = 200, .error = QNetworkReply::OperationCanceledError, .tooLarge = true}, 1},
        {"a body over the cap of unsaid length, its start kept",
            [&] {
                plain.route("/unsaid", HttpResponse::huge(1 << 20, false, 'x'));
                return plain.baseUrl() + QStringLiteral("/unsaid");
            },
            keepStart,
            {.status = 200,
                .error = QNetworkReply::OperationCanceledError,
                .body = QByteArray(1000, 'x'),
                .tooLarge = true},
            1},
        {"no answer before the deadline",
            [&] {
                plain.route("/held", HttpResponse::stall());
                return plain.baseUrl() + QStringLiteral("/held");
            },
            timed, {.error = QNetworkReply::OperationCanceledError, .late = true}, 1, held},
    };
    for (const Case &c : cases) {
        // The servers keep their requests from case to case, so a case is judged by the
        // difference.
        const qsizetype before = requests();
        sent = 0;
        const Ended ended = run(c.arrange(), c.options, c.meanwhile);
        EXPECT_EQ(ended.stopped, c.expected.stopped) << c.name;
        EXPECT_EQ(ended.status, c.expected.status) << c.name;
        EXPECT_EQ(ended.error, c.expected.error) << c.name;
        EXPECT_EQ(ended.body, c.expected.body) << c.name;
        EXPECT_EQ(ended.tooLarge, c.expected.tooLarge) << c.name;
        EXPECT_EQ(ended.late, c.expected.late) << c.name;
        // Each address once, each request reported as sent.
        EXPECT_EQ(requests() - before, c.requests) << c.name;
        // Compared with the same number as the servers' count, so a request sent but not reported,
        // or reported twice, shows up.
        EXPECT_EQ(sent, c.requests) << c.name;
    }
}

TEST_F(GetJobTest, EveryHopCarriesTheCallersHeaders)
{
    ASSERT_TRUE(plain.isListening());
    GetJob::Options options;
    options.maxBytes = 1000;
    options.headers = {{"X-Asked-By", "test"}};
    EXPECT_EQ(run(chain(3), options).body, QByteArray("whole"));
    // The first address and three hops. The count is checked before the loop, which would pass
    // without looking at anything if the list were empty.
    ASSERT_EQ(plain.requests().size(), 4);
    for (const HttpRequest &request : plain.requests())
        EXPECT_EQ(request.header("x-asked-by"), QByteArray("test")) << request.path.constData();
}

} // namespace
