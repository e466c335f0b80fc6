// The circle search's prompts and the reading of the model's replies: pure text in, text out.
#include "services/CircleSearchController.h"
#include "support/FakeHttpServer.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

using Controller = CircleSearchController;

// Compares bytes, not words, so a changed space or line break fails as well. The text passed in
// holds a line break and quotation marks, which must reach the prompt unescaped.
TEST(CircleSearchPrompts, TheRoutingPromptIsTheFixtureByteForByte)
{
    QFile fixture(FakeHttpServer::fixturePath(QStringLiteral("circlesearch/routing-prompt.txt")));
    ASSERT_TRUE(fixture.open(QIODevice::ReadOnly));
    const QByteArray expected = fixture.readAll();
    const QByteArray prompt = Controller::routingPrompt(QStringLiteral("The quick brown fox\njumps \"over\"")).toUtf8();
    EXPECT_EQ(prompt, expected);
    // The runs of five spaces are part of the prompt. Should the prompt and the fixture both be
    // tidied to single spaces, the comparison above would still pass, and this check would fail.
    EXPECT_TRUE(prompt.contains("a     product") && prompt.contains("price,     anything")
        && prompt.contains("maths,     an") && prompt.contains("Then     leave"));
}

// Blank lines do not count towards the three, so a SEARCH after two lines of text is found even
// with gaps between them, while one on the fourth line of text is not.
TEST(CircleSearchPrompts, SearchQueryReadsTheFirstThreeNonEmptyLines)
{
    // The first SEARCH line decides: when its query is empty, a later one is not tried. Case is
    // ignored, and the colon must follow the word directly, so SEARCHING does not match. Marks
    // before the word and around the query are dropped, but those just after the colon stay with a
    // space, as in "** query".
    const struct
    {
        const char *reply;
        std::optional<QString> query;
    } cases[] = {
        {"SEARCH: tallest building", QStringLiteral("tallest building")},
        {"search: tallest building\nmore", QStringLiteral("tallest building")},
        {"Search:   \"Wharariki Beach\"  ", QStringLiteral("Wharariki Beach")},
        {"SEARCH: 'single'", QStringLiteral("single")},
        {"SEARCH: `back`", QStringLiteral("back")},
        {"**SEARCH:** query", QStringLiteral("** query")},
        {"_SEARCH: emphasised_", QStringLiteral("emphasised")},
        {"## SEARCH: heading", QStringLiteral("heading")},
        {"one\ntwo\nthree\nSEARCH: too late", std::nullopt},
        {"\n\none\n\ntwo\nSEARCH: third line", QStringLiteral("third line")},
        {"SEARCH:\nSEARCH: later", std::nullopt},
        {"SEARCH:  \"\"  ", std::nullopt},
        {"Title: Fox\n\nA fox.", std::nullopt},
        {"", std::nullopt},
        {"SEARCHING: no", std::nullopt},
    };
    // The reply is printed with a failure, since the cases have no names of their own.
    for (const auto &c : cases)
        EXPECT_EQ(Controller::searchQuery(QString::fromUtf8(c.reply)), c.query) << c.reply;
}

TEST(CircleSearchPrompts, TheGroundedPromptNumbersCutsAndClosesTheResults)
{
    // A thousand letters against a limit of 400: the expected prompt below holds exactly 400 of
    // them, with no dots to mark the cut.
    const QString longSnippet = QString(1000, u'x');
    // The place in the list gives the number, from 1, and the model is asked to cite by it, so the
    // sources shown must keep this order. The second result has no snippet, which leaves an empty
    // line under its heading instead of dropping the result.
    const QList<WebResult> results {
        {QStringLiteral("First"), longSnippet, QUrl(QStringLiteral("https://a.example/one"))},
        {QStringLiteral("Second"), QString(), QUrl(QStringLiteral("https://b.example/two"))},
    };
    const QString prompt = Controller::groundedPrompt(QStringLiteral("TEXT"), QStringLiteral("the query"), results);
    const QString expected
        = QStringLiteral("The user circled a region of their screen. Text recognised in it:\n\nTEXT\n\n"
                         "These are web results for \"the query\":\n\n"
                         "[1] First — https://a.example/one\n")
        + QString(400, u'x')
        + QStringLiteral("\n\n[2] Second — https://b.example/two\n\n\n"
                         "Answer the user using those results. Cite them inline as [1], [2] where you use them. If "
                         "they do not actually cover what was circled, say so plainly instead of filling the gap "
                         "from memory.\n\n"
                         "Respond in exactly this form — a short title line, a blank line, then the answer:\n\n"
                         "Title: <2-6 words naming what this is>\n\n"
                         "<a few sentences, not an essay>");
    EXPECT_EQ(prompt, expected);
}

// Without web results the prompt is just the opening with the text and the closing with the form
// of the reply. That form, "Title:" and then a blank line, is what answer() reads back, so the two
// must change together.
TEST(CircleSearchPrompts, TheDirectPromptIsTheGroundedOpeningAndClosing)
{
    EXPECT_EQ(Controller::directPrompt(QStringLiteral("2 + 2")),
        QStringLiteral("The user circled a region of their screen. Text recognised in it:\n\n2 + 2\n\n"
                       "Respond in exactly this form — a short title line, a blank line, then the answer:\n\n"
                       "Title: <2-6 words naming what this is>\n\n"
                       "<a few sentences, not an essay>"));
}

// Unlike SEARCH, "Title:" is matched with its capital letter: a reply that begins with "title:" is
// treated as having no title and is kept whole as the body. A title with nothing after it gives an
// empty body, not a failure.
TEST(CircleSearchPrompts, AnAnswerReplyGivesTitleAndBody)
{
    using State = Controller::State;
    // The sources are not read from the reply. They are handed through to the result as they are,
    // whether or not the reply cites them.
    const QList<WebResult> sources {{QStringLiteral("S"), {}, QUrl(QStringLiteral("https://s.example/"))}};
    const struct
    {
        const char *reply;
        const char *title;
        const char *body;
    } cases[] = {
        {"Title: Fox\n\nA fox.", "Fox", "A fox."},
        {"\n  Title:   Red fox  \n\n  It runs.\n\n", "Red fox", "It runs."},
        {"Title: Only a title", "Only a title", ""},
        {"A fox is an animal.\nIt runs.", "Circle to Search", "A fox is an animal.\nIt runs."},
        {"title: lower case\n\nbody", "Circle to Search", "title: lower case\n\nbody"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(Controller::answer(QString::fromUtf8(c.reply), sources),
            State::result(QString::fromUtf8(c.title), QString::fromUtf8(c.body), sources))
            << c.reply;
    }
}

TEST(CircleSearchPrompts, OnlyAMissingKeyOffersTheSettings)
{
    using Kind = CircleSearchError::Kind;
    EXPECT_EQ(Controller::recoveryFor(CircleSearchError::of(Kind::noAPIKey)), Controller::Recovery::openSettings);
    // Besides the missing key, these are the failures where another attempt may help, so they
    // offer to try again.
    for (const CircleSearchError &error :
        {CircleSearchError::network(QStringLiteral("offline")), CircleSearchError::badResponse(500, std::nullopt),
            CircleSearchError::of(Kind::empty), CircleSearchError::of(Kind::noText)})
        EXPECT_EQ(Controller::recoveryFor(error), Controller::Recovery::tryAgain);
}

TEST(CircleSearchErrors, EachFailureHasItsSentence)
{
    using Kind = CircleSearchError::Kind;
    // The detail of a bad response is added only when there is some: an empty string and an absent
    // one both end the sentence after the status. A network failure shows its own message with
    // nothing around it, and a status of -1 is printed like another number.
    const std::pair<CircleSearchError, const char *> cases[] = {
        {CircleSearchError::network(QStringLiteral("Connection refused")), "Connection refused"},
        {CircleSearchError::badResponse(500, QStringLiteral("boom")), "The model returned an error (500): boom"},
        {CircleSearchError::badResponse(429, QString()), "The model returned an error (429)."},
        {CircleSearchError::badResponse(-1, std::nullopt), "The model returned an error (-1)."},
        {CircleSearchError::of(Kind::noAPIKey), "Add an OpenCode Go API key in Widgets settings."},
        {CircleSearchError::of(Kind::noText), "Couldn't find any text in that circle."},
        {CircleSearchError::of(Kind::empty), "The model didn't say anything back."},
    };
    for (const auto &[error, sentence] : cases)
        EXPECT_EQ(error.errorDescription(), QString::fromUtf8(sentence));
}

TEST(CircleSearchModels, OneModelWithItsIdAndTitle)
{
    EXPECT_EQ(CircleSearchModels::all(), QList {CircleSearchModel::mimo});
    EXPECT_EQ(CircleSearchModels::rawValue(CircleSearchModel::mimo), QStringLiteral("mimo-v2.5"));
    EXPECT_EQ(CircleSearchModels::title(CircleSearchModel::mimo), QStringLiteral("MiMo V2.5"));
    // An unknown stored name is reported as unknown by fromRawValue(), while forRequest() falls
    // back to the one model, so a request can still be made with a name no longer offered.
    EXPECT_EQ(CircleSearchModels::fromRawValue(QStringLiteral("gpt")), std::nullopt);
    EXPECT_EQ(CircleSearchModels::forRequest(QStringLiteral("gpt")), CircleSearchModel::mimo);
}

} // namespace
