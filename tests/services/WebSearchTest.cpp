// The web search behind circle search: markup cleaning and topic titles as tables, and both
// lookups against a real local server standing in for the two services.
#include "services/WebSearch.h"
#include "services/Settings.h"
#include "support/FakeHttpServer.h"
#include "support/TestEnvironment.h"
#include "support/Wait.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace {

TEST(WebSearchText, StripMarkupDropsTagsAndDecodesReferences)
{
    // Tags go before references are decoded, so "&lt;b&gt;" survives as a visible "<b>". Numeric
    // references are decoded before named ones and "&amp;" before "&lt;", which is why both
    // "&#38;lt;" and "&amp;lt;" end as "<". A reference stays as written if it is a surrogate,
    // lies above U+10FFFF, overflows, holds a stray character or lacks its semicolon, and names
    // are case-sensitive.
    const std::pair<const char *, const char *> cases[] = {
        {R"(The <span class="searchmatch">fox</span> runs)", "The fox runs"},
        {"caf&#233;", "café"},
        {"smile &#x1F600;", "smile 😀"},
        {"&#xD800; stays", "&#xD800; stays"},
        {"&#12a; stays", "&#12a; stays"},
        {"&#99999999999; stays", "&#99999999999; stays"},
        {"&#x110000; stays", "&#x110000; stays"},
        {"&amp;lt;", "<"},
        {"&lt;b&gt;shown&lt;/b&gt;", "<b>shown</b>"},
        {"&quot;q&quot; &apos;a&apos; x&nbsp;y", "\"q\" 'a' x y"},
        {"  \n padded \t", "padded"},
        {"&AMP; kept", "&AMP; kept"},
        {"&#65;&#xD800;&#x42;<i>&#67;</i>&#68", "A&#xD800;BC&#68"},
        {"&#38;lt; decoded once more", "< decoded once more"},
    };
    // The source text is printed on a mismatch, as the loop gives no other hint which row failed.
    for (const auto &[html, text] : cases)
        EXPECT_EQ(WebSearch::stripMarkup(QString::fromUtf8(html)), QString::fromUtf8(text)) << html;
}

TEST(WebSearchText, ATopicIsTitledByTheTextBeforeItsHyphen)
{
    // The hyphen needs no spaces around it, so "Sea-carved" is cut to "Sea". A hyphen with nothing
    // before it does not split: "-Leading then - split" is cut at the second one. One with nothing
    // after it leaves the text whole, and the title is trimmed, tabs included.
    const std::pair<const char *, const char *> cases[] = {
        {"Red fox - a small canid", "Red fox"},
        {"Sea-carved arches off the beach", "Sea"},
        {"No hyphen at all", "No hyphen at all"},
        {"Ends in its only hyphen-", "Ends in its only hyphen-"},
        {"-Leading then - split", "Leading then"},
        {"\tTabbed\t- rest", "Tabbed"},
        {"a--b", "a"},
        {"-", "-"},
    };
    for (const auto &[text, title] : cases)
        EXPECT_EQ(WebSearch::topicTitle(QString::fromUtf8(text)), QString::fromUtf8(title)) << text;
}

TEST(WebSearchText, OnlyWebAddressesWithAHostCount)
{
    EXPECT_TRUE(WebSearch::webAddress(QStringLiteral("https://en.wikipedia.org/wiki/Fox")));
    EXPECT_TRUE(WebSearch::webAddress(QStringLiteral("http://example.org/")));
    for (const char *text :
        {"file:///etc/passwd", "javascript:alert(1)", "https://", "/wiki/Fox", "not a url", "ftp://example.org/x"})
        EXPECT_FALSE(WebSearch::webAddress(QString::fromUtf8(text))) << text;
}

QByteArray compact(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// The text serves twice in a result: the part before the hyphen becomes the title and the whole
// becomes the snippet.
QJsonObject topic(const QString &text, const QString &url)
{
    return QJsonObject {{"Text", text}, {"FirstURL", url}};
}

// One local server plays both services, told apart by path: "/" for instant answers and
// "/w/rest.php/v1/search/page" for the encyclopedia. A test routes the replies it wants first and
// then calls search(), which blocks until the callback has come.
class WebSearchTest : public ::testing::Test
{
protected:
    WebSearchTest()
    {
        Settings::resetSharedForTesting();
        Settings::shared().setInstantAnswerURL(server.baseUrl());
        // The trailing slash is deliberate: the paths asked for and the article addresses must
        // still come out with a single slash.
        Settings::shared().setEncyclopediaURL(server.baseUrl() + QStringLiteral("/"));
    }
    ~WebSearchTest() override { Settings::resetSharedForTesting(); }

    QString url(const QString &path) const { return server.baseUrl() + path; }

    QList<WebResult> search(const QString &query, int limit = 4)
    {
        // Left unset until the callback runs, so an empty list that has arrived can be told from
        // no answer yet.
        std::optional<QList<WebResult>> results;
        WebSearch::search(query, limit, &context, [&results](const QList<WebResult> &found) { results = found; });
        // The event loop has to run here, since the search reports through a callback once the
        // replies are in.
        EXPECT_TRUE(waitUntil([&results] { return results.has_value(); }, 20000));
        return results.value_or(QList<WebResult> {});
    }

    void serveInstant(const QJsonObject &reply) { server.route("/", HttpResponse::json(compact(reply))); }
    void serveEncyclopedia(const QJsonArray &pages)
    {
        server.route("/w/rest.php/v1/search/page", HttpResponse::json(compact(QJsonObject {{"pages", pages}})));
    }

    TemporaryHome home;
    FakeHttpServer server;
    QObject context;
};

TEST_F(WebSearchTest, BothServicesAreAskedWithTheirQueriesAndUserAgent)
{
    serveInstant({});
    serveEncyclopedia({});
    // The query is trimmed and then fully escaped. A bare "+" could be read as a space, and a bare
    // "&" would start a new parameter.
    EXPECT_TRUE(search(QStringLiteral("  a+b & c/d\n")).isEmpty());
    QStringList asked;
    for (const HttpRequest &request : server.requests()) {
        asked << QString::fromUtf8(request.path + '?' + request.query);
        EXPECT_EQ(request.header("user-agent"), "Quillbeam/1.0 (https://quillbeam.app)");
    }
    // The two requests may arrive in either order. Sorted, "/?" comes before "/w".
    asked.sort();
    EXPECT_EQ(asked,
        (QStringList {"/?q=a%2Bb%20%26%20c%2Fd&format=json&no_html=1&skip_disambig=1&t=quillbeam",
            "/w/rest.php/v1/search/page?q=a%2Bb%20%26%20c%2Fd&limit=3"}));
}

TEST_F(WebSearchTest, ABlankQueryAsksNobody)
{
    // search() waits for the callback, so this also shows that a blank query is still answered,
    // with an empty list.
    EXPECT_TRUE(search(QStringLiteral(" \n\t ")).isEmpty());
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(WebSearchTest, InstantAnswersComeFirstAndARepeatedAddressIsListedOnce)
{
    const QString shared = url(QStringLiteral("/wiki/Red_fox"));
    // The summary and the first two topics take three of the four places. The third topic is left
    // out even though a place is still free, and that place goes to the encyclopedia.
    serveInstant(
        {{"Heading", "Red fox"}, {"AbstractText", "The red fox is the largest true fox."}, {"AbstractURL", shared},
            {"RelatedTopics",
                QJsonArray {topic("Arctic fox - a small fox", url("/topics/arctic")),
                    topic("Fennec fox - desert fox", url("/topics/fennec")),
                    topic("Kit fox - not reached", url("/topics/kit"))}}});
    // The first page leads to the same address as the summary and is dropped despite its different
    // title: the address decides what is a repeat. "Fox" then fills the fourth place and "Grey
    // fox" falls to the limit.
    serveEncyclopedia({QJsonObject {{"key", "Red_fox"}, {"title", "Red fox (encyclopedia)"}, {"excerpt", "dup"}},
        QJsonObject {{"key", "Fox"}, {"title", "Fox"}, {"excerpt", "The <span class=\"searchmatch\">fox</span>"}},
        QJsonObject {{"key", "Grey_fox"}, {"title", "Grey fox"}, {"description", "A &amp; B"}}});

    const QList<WebResult> results = search(QStringLiteral("fox"));
    ASSERT_EQ(results.size(), 4);
    EXPECT_EQ(results.at(0), (WebResult {"Red fox", "The red fox is the largest true fox.", QUrl(shared)}));
    EXPECT_EQ(results.at(1), (WebResult {"Arctic fox", "Arctic fox - a small fox", QUrl(url("/topics/arctic"))}));
    EXPECT_EQ(results.at(2).title, QStringLiteral("Fennec fox"));
    EXPECT_EQ(results.at(3), (WebResult {"Fox", "The fox", QUrl(url("/wiki/Fox"))}));
}

TEST_F(WebSearchTest, WithoutALimitEveryDistinctResultIsReturned)
{
    serveInstant({{"AbstractText", "Summary"}, {"AbstractURL", url("/a")}, {"Heading", ""}});
    serveEncyclopedia({QJsonObject {{"key", "B"}, {"title", "B"}},
        QJsonObject {{"key", "C"}, {"title", "C"}, {"description", QJsonValue::Null}}});
    // A limit of 0 means no cap, not an empty list.
    const QList<WebResult> results = search(QStringLiteral(" fox "), 0);
    ASSERT_EQ(results.size(), 3);
    EXPECT_EQ(results.at(0).title, QStringLiteral("fox")) << "an empty heading takes the trimmed query";
    EXPECT_EQ(results.at(1).snippet, QString()) << "neither excerpt nor description";
    EXPECT_EQ(results.at(2).url, QUrl(url("/wiki/C")));
}

TEST_F(WebSearchTest, AFailedSourceAddsNothing)
{
    serveInstant({{"AbstractText", "Summary"}, {"AbstractURL", url("/a")}, {"Heading", "A"}});
    // The encyclopedia's path is not routed: the server answers 404.
    const QList<WebResult> results = search(QStringLiteral("fox"));
    // The 404 neither holds back the callback nor costs the results of the other service.
    ASSERT_EQ(results.size(), 1);
    EXPECT_EQ(results.at(0).title, QStringLiteral("A"));
}

TEST_F(WebSearchTest, OnlyWebAddressesBecomeResults)
{
    // The summary has an address that is not a web one, so it is dropped although its text is
    // fine. "Kept" is third among the topics, which shows that unusable ones do not use up the two
    // places for topics.
    serveInstant({{"Heading", "Local"}, {"AbstractText", "Summary"}, {"AbstractURL", "file:///etc/passwd"},
        {"RelatedTopics",
            QJsonArray {QJsonObject {{"Text", "No address - skipped"}}, topic("Script - skipped", "javascript:x"),
                topic("Kept - yes", url("/kept")), QJsonObject {{"Name", "A group"}}}}});
    // The article address is built from the key, and a space in it leaves no valid address.
    serveEncyclopedia({QJsonObject {{"key", "Has space"}, {"title", "Not an address"}}});
    const QList<WebResult> results = search(QStringLiteral("fox"));
    ASSERT_EQ(results.size(), 1);
    EXPECT_EQ(results.at(0).title, QStringLiteral("Kept"));
}

TEST_F(WebSearchTest, AReplyOfTheWrongShapeCountsAsNone)
{
    // A number as the heading discards the whole reply, including a summary and address that are
    // good by themselves. An empty heading is different: it is replaced by the query.
    serveInstant({{"Heading", 5}, {"AbstractText", "Summary"}, {"AbstractURL", url("/a")}});
    serveEncyclopedia({QJsonObject {{"title", "No key"}}});
    EXPECT_TRUE(search(QStringLiteral("fox")).isEmpty());
}

TEST_F(WebSearchTest, TheFixtureLinksToEncyclopediaArticles)
{
    const QList<WebResult> &fixture = WebSearch::fixture();
    // Must stop the test on a mismatch, because the lines below index the list.
    ASSERT_EQ(fixture.size(), 2);
    EXPECT_EQ(fixture.at(0).title, QStringLiteral("Wharariki Beach"));
    EXPECT_TRUE(fixture.at(1).url.toString().endsWith(QStringLiteral("/wiki/Archway_Islands")));
}

} // namespace
