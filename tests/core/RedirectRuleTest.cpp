// Where a redirect sends a download and whether it goes: the one rule of every download that
// follows redirects itself.
#include "core/RedirectRule.h"

#include <gtest/gtest.h>

namespace {

// As the update's archive: https anywhere, plain http only to this machine.
bool mayFetch(const QUrl &url)
{
    if (url.host().isEmpty())
        return false;
    return url.scheme() == QLatin1String("https")
        || (url.scheme() == QLatin1String("http") && url.host() == QLatin1String("127.0.0.1"));
}

// Builds the list of addresses already asked, oldest first. chain(4) holds /hop/0 to /hop/3, so a
// row that uses it redirects from /hop/3, the last one asked.
QList<QUrl> chain(int addresses)
{
    QList<QUrl> asked;
    for (int i = 0; i < addresses; ++i)
        asked << QUrl(QStringLiteral("https://dl.example/hop/%1").arg(i));
    return asked;
}

} // namespace

TEST(RedirectRule, EachRedirectIsFollowedRefusedOrTakenForALoop)
{
    using Kind = RedirectRule::Step::Kind;
    const QUrl from(QStringLiteral("https://dl.example/a/file.tar.gz"));
    const QList<QUrl> asked {from};
    const struct
    {
        const char *name;
        QUrl from;
        // The location as a server would send it, so it may be relative: "../b/file.tar.gz" seen
        // from /a/file.tar.gz has to become /b/file.tar.gz on the same host.
        QString location;
        // Includes the redirecting address itself, which is what lets a redirect back to it count
        // as a loop.
        QList<QUrl> asked;
        Kind kind;
        // The absolute address the step must report, with fragment, dot segments and doubled
        // slashes gone. Loops are recognised in that form, not in the spelling received.
        const char *target;
    } cases[] = {
        {"another host", from, "https://mirror.example/file.tar.gz", asked, Kind::follow,
            "https://mirror.example/file.tar.gz"},
        {"a relative address", from, "../b/file.tar.gz", asked, Kind::follow, "https://dl.example/b/file.tar.gz"},
        {"a path from the root, its fragment dropped", from, "/c/file.tar.gz#part", asked, Kind::follow,
            "https://dl.example/c/file.tar.gz"},
        {"only the query differs", from, "/a/file.tar.gz?mirror=2", asked, Kind::follow,
            "https://dl.example/a/file.tar.gz?mirror=2"},
        {"back to itself", from, "/a/file.tar.gz", asked, Kind::loop, "https://dl.example/a/file.tar.gz"},
        {"itself, spelt with dot segments", from, "/a/./x/../file.tar.gz", asked, Kind::loop,
            "https://dl.example/a/file.tar.gz"},
        {"itself, spelt with a doubled slash", from, "https://dl.example//a/file.tar.gz", asked, Kind::loop,
            "https://dl.example/a/file.tar.gz"},
        {"an address asked earlier in the chain", QUrl("https://dl.example/hop/3"), "/hop/1", chain(4), Kind::loop,
            "https://dl.example/hop/1"},
        {"the tenth hop, the most there may be", QUrl("https://dl.example/hop/9"), "/last",
            chain(RedirectRule::kMaxHops), Kind::follow, "https://dl.example/last"},
        {"one hop more", QUrl("https://dl.example/hop/10"), "/last", chain(RedirectRule::kMaxHops + 1), Kind::loop,
            "https://dl.example/last"},
        {"from https to plain http", from, "http://dl.example/file.tar.gz", asked, Kind::downgrade,
            "http://dl.example/file.tar.gz"},
        {"from https to plain http on this machine", from, "http://127.0.0.1/file.tar.gz", asked, Kind::follow,
            "http://127.0.0.1/file.tar.gz"},
        {"plain http elsewhere", QUrl("http://127.0.0.1/feed"), "http://dl.example/file.tar.gz",
            {QUrl("http://127.0.0.1/feed")}, Kind::refused, "http://dl.example/file.tar.gz"},
        {"a file on this machine", from, "file:///etc/passwd", asked, Kind::refused, "file:///etc/passwd"},
    };
    for (const auto &c : cases) {
        const RedirectRule::Step step = RedirectRule::judge(c.from, QUrl(c.location), c.asked, &mayFetch);
        EXPECT_EQ(step.kind, c.kind) << c.name;
        // Checked for loops, downgrades and refusals too: a step carries its target even when it
        // must not be followed.
        EXPECT_EQ(step.target, QUrl(QString::fromLatin1(c.target))) << c.name;
    }
}

TEST(RedirectRule, TheMayFetchRuleIsTheCallersOwn)
{
    const QUrl from(QStringLiteral("https://dl.example/a"));
    const QUrl location(QStringLiteral("https://other.example/b"));
    const auto nothing = [](const QUrl &) { return false; };
    // Accepts the target's host but not dl.example, so the follow below also shows that the
    // redirecting address is not held to the rule.
    const auto only = [](const QUrl &url) { return url.host() == QLatin1String("other.example"); };
    EXPECT_EQ(RedirectRule::judge(from, location, {from}, nothing).kind, RedirectRule::Step::Kind::refused);
    EXPECT_EQ(RedirectRule::judge(from, location, {from}, only).kind, RedirectRule::Step::Kind::follow);
}

TEST(RedirectRule, OnlyTheFiveRedirectStatusesNameAnotherAddress)
{
    for (const int status : {301, 302, 303, 307, 308})
        EXPECT_TRUE(RedirectRule::isRedirect(status)) << status;
    // 300, 304, 305 and 306 lie in the same hundred as the real redirects, so a plain range check
    // from 300 to 399 would fail here.
    for (const int status : {0, 200, 204, 300, 304, 305, 306, 309, 404, 503})
        EXPECT_FALSE(RedirectRule::isRedirect(status)) << status;
}
