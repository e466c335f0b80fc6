// A circle search from the hot key to the answer: the frozen screen and the lasso (fakes), the
// text (a fake recognizer), the AI gateway and both web lookups (a real local server), the key
// in the real vault.
#include "StoreFixture.h"

#include "platform/HotKeyRegistrar.h"
#include "platform/Pointer.h"
#include "services/APIKeyVault.h"
#include "services/CircleSearchController.h"
#include "services/GlobalHotkey.h"
#include "services/OpenCodeGoClient.h"
#include "services/Settings.h"
#include "support/FakeCircleSearchOverlay.h"
#include "support/FakeHotKeyRegistrar.h"
#include "support/FakeHttpServer.h"
#include "support/FakePointer.h"
#include "support/FakeScreenCapture.h"
#include "support/FakeTextRecognizer.h"
#include "support/VirtualScheduler.h"
#include "support/Wait.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

using Controller = CircleSearchController;
using State = Controller::State;
using Kind = State::Kind;

// Builds the least a chat reply needs here: the text at choices[0].message.content, with no model
// name, usage or finish reason.
QByteArray chatReply(const QString &content)
{
    const QJsonObject message {{"role", "assistant"}, {"content", content}};
    return QJsonDocument(QJsonObject {{"choices", QJsonArray {QJsonObject {{"message", message}}}}})
        .toJson(QJsonDocument::Compact);
}

// Digs out messages[0].content, the text of the first message sent. A body of another shape gives
// an empty string rather than a crash, so the comparison with the expected prompt is what fails.
QString promptOf(const HttpRequest &request)
{
    return QJsonDocument::fromJson(request.body)["messages"][0]["content"].toString();
}

// The chat and both lookups go to one local server, told apart by path. The fakes are handed over
// to Platform or the controller, and the tests steer them through borrowed pointers.
class CircleSearchControllerTest : public StoreTest
{
protected:
    CircleSearchControllerTest()
    {
        Settings::resetSharedForTesting();
        Settings &settings = Settings::shared();
        // All three addresses are the same, so server.requests() holds chats and lookups together,
        // and chats() picks out the chats by path.
        settings.setAiGatewayURL(server.baseUrl());
        settings.setInstantAnswerURL(server.baseUrl());
        settings.setEncyclopediaURL(server.baseUrl());

        auto capture = std::make_unique<FakeScreenCapture>();
        screen = capture.get();
        // The picture is 400 x 300 pixels for a screen of 200 x 150 points, which agrees with the
        // ratio of 2 set below. A box in points must therefore be doubled before it is cut from
        // the picture.
        screen->grab.image = QImage(400, 300, QImage::Format_RGB32);
        screen->grab.image.fill(Qt::white);
        screen->grab.screenGeometry = QRect(0, 0, 200, 150);
        screen->grab.devicePixelRatio = 2;
        Platform::shared().install<ScreenCapture>(std::move(capture));
        auto recognizer = std::make_unique<FakeTextRecognizer>();
        text = recognizer.get();
        // The line break at the end is deliberate: the prompts are expected to hold "The quick
        // brown fox" without it, which shows that the recognized text is trimmed.
        text->text = QStringLiteral("The quick brown fox\n");
        Platform::shared().install<TextRecognizer>(std::move(recognizer));
        auto pointer = std::make_unique<FakePointer>();
        pointer->moveTo({120, 40});
        Platform::shared().install<Pointer>(std::move(pointer));

        installController();
    }
    ~CircleSearchControllerTest() override
    {
        // The controller goes first. Its callbacks write to states and presented, which are
        // destroyed as soon as this body ends, and it works with the vault and the settings that
        // are reset after it.
        Controller::resetSharedForTesting();
        APIKeyVault::resetSharedForTesting();
        Settings::resetSharedForTesting();
    }

    // A new controller with the fake lasso (it keeps the scheduler there is when it is made).
    void installController()
    {
        // May be called again within a test. The overlay pointer then moves to the new fake, and
        // the old one must no longer be used, while states and presented keep what they gathered
        // before.
        Controller::resetSharedForTesting();
        auto lasso = std::make_unique<FakeCircleSearchOverlay>();
        overlay = lasso.get();
        controller().setOverlay(std::move(lasso));
        controller().setPresentPanel([this] { ++presented; });
        // The connection has no context object, so it lasts as long as the controller does. Each
        // signal adds a copy of the state at that moment, which gives the order that kinds()
        // reports.
        QObject::connect(&controller(), &Controller::stateChanged, [this] { states << controller().state(); });
    }

    static Controller &controller() { return Controller::shared(); }

    void storeKey()
    {
        APIKeyVault &vault = APIKeyVault::shared();
        // The key is stored only after the vault has loaded. A failed ASSERT leaves just this
        // helper, and the test that called it runs on.
        ASSERT_TRUE(waitUntil([&] { return vault.isLoaded(); }));
        vault.store(QStringLiteral("sk-circle"));
    }

    // A later call replaces the earlier answer for the same path, so a test can change the reply
    // between two questions of one search.
    void answerWith(const QString &content)
    {
        server.route(OpenCodeGoClient::kPath, HttpResponse::json(chatReply(content)));
    }

    // Begins and circles the box (in the screen's points).
    void circle(const QRectF &box)
    {
        // The lasso must be up as soon as begin() returns, which holds while the fake overlay does
        // not hold back its clearing. finish() then plays the user letting go.
        controller().begin();
        ASSERT_TRUE(overlay->shown);
        overlay->finish(box);
    }

    // Waits for either end of a search, so a test that expects a result also stops early on a
    // failure. Call it after circle(), which has by then moved the state on from the end of an
    // earlier search. Idle is not an end here: a cancelled search would use up the 20 seconds.
    bool settled()
    {
        return waitUntil(
            [] {
                const Kind kind = controller().state().kind;
                return kind == Kind::result || kind == Kind::failed;
            },
            20000);
    }

    QList<Kind> kinds() const
    {
        QList<Kind> list;
        for (const State &state : states)
            list << state.kind;
        return list;
    }

    QList<HttpRequest> chats() const
    {
        QList<HttpRequest> list;
        for (const HttpRequest &request : server.requests()) {
            if (request.path == OpenCodeGoClient::kPath)
                list << request;
        }
        return list;
    }

    FakeHttpServer server;
    // Borrowed pointers: Platform owns the screen and the recognizer, the controller owns the
    // overlay. They are null until the constructor sets them.
    FakeScreenCapture *screen = nullptr;
    FakeTextRecognizer *text = nullptr;
    FakeCircleSearchOverlay *overlay = nullptr;
    QList<State> states;
    int presented = 0;
};

TEST_F(CircleSearchControllerTest, ACircledQuestionIsSearchedThenAnsweredWithItsSources)
{
    storeKey();
    // The first reply asks for a web search. Its quotation marks are not part of the query, which
    // is expected below as plain red fox.
    answerWith(QStringLiteral("SEARCH: \"red fox\""));
    // The raw string stops right after the quote that opens the AbstractURL value. The server's
    // own address follows, and the last piece closes the quote and the object.
    server.route("/",
        HttpResponse::json(R"({"Heading":"Red fox","AbstractText":"A fox.","AbstractURL":")"
            + (server.baseUrl() + "/fox").toUtf8() + "\"}"));
    // The second question gets the answer.
    QObject::connect(&controller(), &Controller::stateChanged, [this] {
        // The searching state comes after the first reply has been read and before the second
        // question is sent, so this is the moment to change the answer. Set earlier, it would
        // replace the SEARCH reply; set later, the second question could get SEARCH again.
        if (controller().state().kind == Kind::searching)
            answerWith(QStringLiteral("Title: Red fox\n\nA small canid [1]."));
    });

    circle(QRectF(10, 10, 50, 20));
    ASSERT_TRUE(settled());

    ASSERT_EQ(text->pictures.size(), 1);
    // The box of 50 x 20 points at (10, 10) becomes 100 x 40 pixels at (20, 20) with the ratio of
    // 2.
    EXPECT_EQ(text->pictures.first(), screen->grab.image.copy(20, 20, 100, 40)) << "the box in device pixels";
    EXPECT_EQ(controller().previewImage(), text->pictures.first());
    EXPECT_EQ(screen->lastPoint, QPointF(120, 40)) << "the screen under the pointer";
    EXPECT_FALSE(overlay->shown);
    // Thinking appears twice: once for the question whether to search, and once for the answer
    // built on the results. Searching is thus the fourth state, the one at index 3 below.
    EXPECT_EQ(kinds(),
        (QList {Kind::capturing, Kind::reading, Kind::thinking, Kind::searching, Kind::thinking, Kind::result}));
    EXPECT_EQ(states.at(3), State::searching(QStringLiteral("red fox")));
    const QList<WebResult> sources {{"Red fox", "A fox.", QUrl(server.baseUrl() + "/fox")}};
    EXPECT_EQ(controller().state(), State::result("Red fox", "A small canid [1].", sources));
    EXPECT_GE(presented, 1);

    const QList<HttpRequest> asked = chats();
    // Two chats make up one searched answer: the routing prompt first, then the grounded prompt
    // with the same sources the result carries.
    ASSERT_EQ(asked.size(), 2);
    EXPECT_EQ(promptOf(asked.at(0)), Controller::routingPrompt(QStringLiteral("The quick brown fox")));
    EXPECT_EQ(promptOf(asked.at(1)), Controller::groundedPrompt("The quick brown fox", "red fox", sources));
}

// Covers two ways to the direct prompt. With the web on and nothing found it is the second
// question; with the web off it is the first and only one.
TEST_F(CircleSearchControllerTest, NoWebResultsOrNoWebAskForADirectAnswer)
{
    storeKey();
    // No lookup result is routed in this test, so the search comes back without sources and the
    // controller falls back to asking directly.
    answerWith(QStringLiteral("SEARCH: nothing"));
    QObject::connect(&controller(), &Controller::stateChanged, [this] {
        if (controller().state().kind == Kind::searching)
            answerWith(QStringLiteral("No title here."));
    });
    circle(QRectF(0, 0, 40, 40));
    ASSERT_TRUE(settled());
    // The reply has no title line, so the title is the stock "Circle to Search" and the whole
    // reply becomes the body.
    EXPECT_EQ(controller().state(), State::result("Circle to Search", "No title here.", {}));
    ASSERT_EQ(chats().size(), 2);
    EXPECT_EQ(promptOf(chats().at(1)), Controller::directPrompt(QStringLiteral("The quick brown fox")));

    Settings::shared().setCircleSearchWeb(false);
    answerWith(QStringLiteral("Title: Fox\n\nA fox."));
    // The count so far includes the lookups of the first search. One more request in total
    // therefore shows that neither a routing question nor a lookup was sent.
    const qsizetype before = server.requests().size();
    circle(QRectF(0, 0, 40, 40));
    ASSERT_TRUE(waitUntil([] { return controller().state().kind == Kind::result; }, 20000));
    EXPECT_EQ(controller().state(), State::result("Fox", "A fox.", {}));
    EXPECT_EQ(server.requests().size(), before + 1) << "one question, no lookups";
    EXPECT_EQ(promptOf(server.requests().last()), Controller::directPrompt(QStringLiteral("The quick brown fox")));
}

TEST_F(CircleSearchControllerTest, FailuresCarryTheirRecovery)
{
    // No key stored: the settings are offered, nothing is sent.
    APIKeyVault &vault = APIKeyVault::shared();
    // Waits for the vault to load, so that the failure comes from a key that is absent and not
    // from a vault still being read.
    ASSERT_TRUE(waitUntil([&] { return vault.isLoaded(); }));
    circle(QRectF(0, 0, 40, 40));
    ASSERT_TRUE(settled());
    EXPECT_EQ(controller().state(),
        State::failed("Add an OpenCode Go API key in Widgets settings.", Controller::Recovery::openSettings));
    EXPECT_FALSE(controller().previewImage().isNull()) << "the thumbnail stays";
    EXPECT_TRUE(server.requests().isEmpty());

    // Nothing readable in the circle.
    text->text = QStringLiteral(" \n\f");
    circle(QRectF(0, 0, 40, 40));
    ASSERT_TRUE(settled());
    EXPECT_EQ(
        controller().state(), State::failed("Couldn't find any text in that circle.", Controller::Recovery::tryAgain));

    // The service refuses.
    storeKey();
    text->text = QStringLiteral("text");
    // The body of the refusal ends up in the sentence shown, after the status: "(500):
    // overloaded".
    server.route(OpenCodeGoClient::kPath, HttpResponse::withStatus(500, "overloaded"));
    circle(QRectF(0, 0, 40, 40));
    ASSERT_TRUE(settled());
    EXPECT_EQ(controller().state(),
        State::failed("The model returned an error (500): overloaded", Controller::Recovery::tryAgain));
}

TEST_F(CircleSearchControllerTest, ANewCaptureFreezesTheScreenOnlyOnceOurWindowsAreOffIt)
{
    // "New Capture" on an answer: the panel must not be in the frozen picture.
    controller().preview(State::sampleResult(false));
    // The fake now reports its clearing as done only when cleared() is called, which opens the gap
    // between begin() and the grab for the checks below.
    overlay->holdClearing = true;
    controller().begin();
    EXPECT_EQ(overlay->clearings, 1);
    EXPECT_EQ(screen->grabs, 0) << "nothing is frozen while our windows may still show";
    EXPECT_FALSE(overlay->shown);
    overlay->cleared();
    EXPECT_EQ(screen->grabs, 1);
    EXPECT_TRUE(overlay->shown);
    EXPECT_EQ(controller().state().kind, Kind::capturing);

    // Escape gives the windows back; a clearing that ends after a cancel freezes nothing.
    overlay->cancel();
    EXPECT_EQ(overlay->restorings, 1);
    // The second clearing is still held when the search is cancelled. Its late end must find the
    // search gone: the grabs stay at 1, and the windows are given back a second time.
    controller().begin();
    controller().cancel();
    overlay->cleared();
    EXPECT_EQ(screen->grabs, 1);
    EXPECT_EQ(controller().state().kind, Kind::idle);
    EXPECT_EQ(overlay->restorings, 2);
}

TEST_F(CircleSearchControllerTest, ATextRecognitionPastItsTimeLimitStopsWithAClearMessage)
{
    // The virtual clock has to be in place before installController(), or the time limit would run
    // on the scheduler of the controller made by the fixture.
    ScopedVirtualScheduler clock;
    installController();
    text->stuck = true;
    circle(QRectF(0, 0, 40, 40));
    EXPECT_EQ(controller().state().kind, Kind::reading);
    // Stops one millisecond short of the limit, where the reading must still go on; the next
    // single millisecond ends it.
    clock->advance(Controller::kReadTimeLimitSeconds * 1000 - 1);
    EXPECT_EQ(controller().state().kind, Kind::reading);
    clock->advance(1);
    EXPECT_EQ(controller().state(),
        State::failed("Reading the text took too long, so it was stopped. Try circling a smaller part of the screen.",
            Controller::Recovery::tryAgain));

    // A reading in time is not cut short later.
    text->stuck = false;
    circle(QRectF(0, 0, 40, 40));
    // No key is stored here, so this search need not reach an answer. It is enough that the
    // reading is over before the clock moves on by a whole limit, when a timer left running would
    // overwrite the state.
    ASSERT_TRUE(waitUntil([] { return controller().state().kind != Kind::reading; }));
    const State after = controller().state();
    clock->advance(Controller::kReadTimeLimitSeconds * 1000);
    EXPECT_EQ(controller().state(), after);
}

TEST_F(CircleSearchControllerTest, AScreenThatCannotBeReadOffersThePermission)
{
    // The refusal's own wording does not reach the user. The state carries a fixed sentence and
    // the offer of the permission, and the panel is presented although no lasso was shown.
    screen->refusal = QStringLiteral("there is no X11 display to read");
    controller().begin();
    EXPECT_FALSE(overlay->shown);
    EXPECT_EQ(controller().state(),
        State::failed(
            "Reading the screen is not available on this system.", Controller::Recovery::grantScreenRecording));
    EXPECT_EQ(presented, 1);
}

TEST_F(CircleSearchControllerTest, EscapeOrAShortLassoReturnsToIdle)
{
    controller().begin();
    EXPECT_EQ(controller().state().kind, Kind::capturing);
    overlay->cancel();
    EXPECT_EQ(controller().state().kind, Kind::idle);
    EXPECT_FALSE(overlay->shown);

    controller().begin();
    // An empty optional is how the overlay reports a lasso too short to use. It ends like Escape:
    // nothing goes to the recognizer and no panel appears.
    overlay->finish(std::nullopt);
    EXPECT_EQ(controller().state().kind, Kind::idle);
    EXPECT_TRUE(text->pictures.isEmpty());
    EXPECT_EQ(presented, 0);
}

TEST_F(CircleSearchControllerTest, ACancelledSearchDropsItsLateAnswer)
{
    storeKey();
    // The reply is held back for 300 ms, and the test waits for the request to arrive before it
    // cancels, so the question is truly under way. The 800 ms wait afterwards lets the late reply
    // come in and be ignored.
    HttpResponse late = HttpResponse::json(chatReply(QStringLiteral("Title: Late\n\nToo late.")));
    late.delayMs = 300;
    server.route(OpenCodeGoClient::kPath, late);
    circle(QRectF(0, 0, 40, 40));
    ASSERT_TRUE(server.waitForRequests(1, 20000));
    EXPECT_EQ(controller().state().kind, Kind::thinking);
    controller().cancel();
    EXPECT_EQ(controller().state().kind, Kind::idle);
    EXPECT_TRUE(controller().previewImage().isNull());
    waitUntil([] { return false; }, 800); // the answer would have come back by now
    EXPECT_EQ(controller().state().kind, Kind::idle);
}

TEST_F(CircleSearchControllerTest, PreviewShowsAStageAndCancelClearsTheThumbnail)
{
    QImage thumbnail(8, 8, QImage::Format_RGB32);
    thumbnail.fill(Qt::red);
    controller().preview(State::of(Kind::thinking), thumbnail);
    controller().preview(State::searching(QStringLiteral("q")));
    EXPECT_EQ(controller().previewImage(), thumbnail) << "no thumbnail keeps the earlier one";
    EXPECT_EQ(controller().state(), State::searching(QStringLiteral("q")));
    EXPECT_EQ(presented, 2);
    // Cancelling twice is allowed: the second call finds the controller idle and leaves it so.
    controller().cancel();
    controller().cancel();
    EXPECT_EQ(controller().state().kind, Kind::idle);
    EXPECT_TRUE(controller().previewImage().isNull());
}

TEST_F(CircleSearchControllerTest, TheHotKeyBeginsASearch)
{
    auto registrar = std::make_unique<FakeHotKeyRegistrar>();
    FakeHotKeyRegistrar *keys = registrar.get();
    // The fake registrar must be installed before apply(), which registers the keys with it. The
    // press has to name the same pair of numbers to be matched.
    Platform::shared().install<HotKeyRegistrar>(std::move(registrar));
    controller();
    ASSERT_TRUE(GlobalHotkey::circleSearch().apply(19, 768));
    ASSERT_TRUE(keys->press(HotKey {19, 768}));
    ASSERT_TRUE(waitUntil([] { return controller().state().kind == Kind::capturing; }));
    EXPECT_TRUE(overlay->shown);
    // The hot key object is shared and not part of this fixture, so its registration is given back
    // here instead of being left to the next test.
    GlobalHotkey::circleSearch().unregister();
}

} // namespace
