// The call peek: its texts and symbols, the two buttons' actions, the breathing ring, pictures.
#include "views/peeks/CallPeek.h"
#include "ViewTesting.h"
#include "model/NotchViewModelFixture.h"
#include "services/CallController.h"
#include "support/FakeCallService.h"
#include "views/kit/StyledButton.h"
#include "views/notch/NotchContent.h"
#include "views/peeks/PeekContent.h"

namespace {

IncomingCall call(
    const char *name, std::optional<QString> service, bool video = false, std::optional<QString> handle = std::nullopt)
{
    return IncomingCall {
        QStringLiteral("/Call/1"), QString::fromUtf8(name), std::move(handle), std::move(service), video};
}

class CallPeekTest : public NotchViewModelFixture
{
protected:
    CallPeekTest() { PeekContent::registerPeeks(); }
    ~CallPeekTest() override { NotchContent::resetForTesting(); }

    // The registered call peek for the ringing call, at the view model's peek size.
    std::unique_ptr<CallPeek> ring(const IncomingCall &incoming)
    {
        // The render flag keeps the service away; its fixture stands in.
        if (RenderMode::isActive) {
            CallController::shared().setForRendering(incoming);
        } else {
            calls->ringing = incoming;
            CallController::shared().start();
        }
        const LiveActivity activity = LiveActivity::of(LiveActivity::Kind::call);
        vm->setActivity(activity);
        std::unique_ptr<CallPeek> view(qobject_cast<CallPeek *>(NotchContent::makePeek(*vm, activity)));
        if (view)
            view->resize(vm->contentSize(NotchStatus::peek).toSize());
        return view;
    }
};

} // namespace

TEST(CallPeekTexts, TheServiceLineAndTheAnswerSymbolFollowTheCall)
{
    EXPECT_EQ(CallPeek::serviceLine(call("Ada", QStringLiteral("Telekom.de"))), "Telekom.de");
    EXPECT_EQ(CallPeek::serviceLine(call("Ada", std::nullopt)), "Incoming call");
    EXPECT_EQ(CallPeek::serviceLine(call("Ada", QStringLiteral("Telekom.de"), true)), "Video call");
    EXPECT_EQ(CallPeek::answerSymbol(call("Ada", std::nullopt)), "phone.fill");
    EXPECT_EQ(CallPeek::answerSymbol(call("Ada", std::nullopt, true)), "video.fill");
}

TEST_F(CallPeekTest, NothingIsBuiltOnceTheCallHasStopped)
{
    CallController::shared().start();
    EXPECT_EQ(NotchContent::makePeek(*vm, LiveActivity::of(LiveActivity::Kind::call)), nullptr);
}

// The peek stays while the service takes the press and closes once it has carried it out; a
// press that nothing could carry out closes it at once.
TEST_F(CallPeekTest, AnswerAndDeclineActOnTheCallThenCloseThePeekWithOneHaptic)
{
    const struct
    {
        bool answer;
        QStringList understood;
        QStringList sent;
    } cases[] = {
        {true, {"answerCall:", "answerOrJoinCall:"}, {"answerCall:"}},
        {true, {"answerOrJoinCall:"}, {"answerOrJoinCall:"}},
        {false, {"disconnectCall:"}, {"disconnectCall:"}},
        // Nothing taken: there is no call application to fall back to, and the peek still closes.
        {false, {}, {}},
    };
    int callNumber = 0;
    for (const auto &c : cases) {
        // Each case is a new call: one the user answered or declined never rings again.
        IncomingCall incoming = call("+4930123", QStringLiteral("Telekom.de"));
        incoming.id = QStringLiteral("/Call/%1").arg(++callNumber);
        auto view = ring(incoming);
        ASSERT_TRUE(view);
        showOffscreen(*view);
        ASSERT_EQ(vm->status(), NotchStatus::peek);
        calls->understood = c.understood;
        calls->sent.clear();
        haptics->tapsAtMs.clear();
        click(c.answer ? *view->answerButton() : *view->declineButton());
        EXPECT_EQ(calls->sent, c.sent);
        EXPECT_EQ(haptics->tapsAtMs.size(), 1);
        if (!c.sent.isEmpty()) {
            advanceSeconds(3);
            EXPECT_EQ(vm->status(), NotchStatus::peek) << "it rings on while the service takes it";
            calls->answerAction();
        }
        advanceSeconds(1);
        EXPECT_EQ(vm->status(), NotchStatus::closed);
        CallController::shared().stop();
    }
}

TEST_F(CallPeekTest, WithHapticsOffTheButtonsStillActWithoutATap)
{
    settings().setHapticFeedback(false);
    auto view = ring(call("Ada", std::nullopt));
    showOffscreen(*view);
    click(*view->declineButton());
    EXPECT_EQ(calls->sent, QStringList {"disconnectCall:"});
    advanceSeconds(1);
    EXPECT_TRUE(haptics->tapsAtMs.isEmpty());
}

TEST_F(CallPeekTest, TheRingBreathesBetweenFaintAndFullEvery1Point1Seconds)
{
    auto view = ring(call("Ada", std::nullopt));
    showOffscreen(*view);
    EXPECT_DOUBLE_EQ(view->ringOpacity(), CallPeek::kRingRestOpacity);
    // Frames come every 16 ms, so each end is met to within one frame's worth.
    advanceSeconds(1.1);
    EXPECT_NEAR(view->ringOpacity(), CallPeek::kRingFullOpacity, 2e-3);
    advanceSeconds(1.1);
    EXPECT_NEAR(view->ringOpacity(), CallPeek::kRingRestOpacity, 2e-3);
}

TEST_F(CallPeekTest, PicturesOfAnAudioCallWithAndWithoutAServiceAndAVideoCall)
{
    ScopedRenderMode render;
    const struct
    {
        const char *picture;
        IncomingCall incoming;
    } cases[] = {
        {"call-peek-service", call("+49 30 1234567", QStringLiteral("Telekom.de"))},
        {"call-peek-no-service", call("Unknown caller", std::nullopt)},
        {"call-peek-video",
            call("Ada Lovelace", QStringLiteral("Telekom.de"), true, QStringLiteral("ada@example.org"))},
    };
    for (const auto &c : cases) {
        auto view = ring(c.incoming);
        ASSERT_TRUE(view);
        renderToPng(*view, c.picture, Qt::black);
        EXPECT_DOUBLE_EQ(view->ringOpacity(), CallPeek::kRingRestOpacity) << "still under the render flag";
        advanceSeconds(2);
        EXPECT_DOUBLE_EQ(view->ringOpacity(), CallPeek::kRingRestOpacity);
    }
}

// The modem refuses the answer: the call rings on, its peek saying so in amber where the service
// was named, until the call ends; a picture of it.
TEST_F(CallPeekTest, ARefusedAnswerSaysSoWhereTheServiceIsNamed)
{
    const IncomingCall incoming = call("+49 30 1234567", QStringLiteral("Telekom.de"));
    auto view = ring(incoming);
    ASSERT_TRUE(view);
    showOffscreen(*view);
    EXPECT_EQ(view->shownLine(), "Telekom.de");
    click(*view->answerButton());
    ASSERT_EQ(calls->sent, QStringList {"answerCall:"});
    EXPECT_EQ(CallController::shared().incoming(), incoming) << "it rings on while the service takes it";

    calls->answerAction(QStringLiteral("org.freedesktop.ModemManager1.Error.Core.Failed: the modem refused"));
    EXPECT_EQ(CallController::shared().incoming(), incoming);
    EXPECT_EQ(view->shownLine(), "Could not be answered");
    auto again = std::unique_ptr<CallPeek>(
        qobject_cast<CallPeek *>(NotchContent::makePeek(*vm, LiveActivity::of(LiveActivity::Kind::call))));
    ASSERT_TRUE(again);
    again->resize(vm->contentSize(NotchStatus::peek).toSize());
    EXPECT_EQ(again->shownLine(), "Could not be answered");
    renderToPng(*again, "call-peek-refused", Qt::black);

    // Gone with the call: a later call from the same line starts afresh.
    calls->ringing.reset();
    advanceSeconds(CallController::kPollIntervalMs / 1000.0);
    calls->ringing = incoming;
    advanceSeconds(CallController::kPollIntervalMs / 1000.0);
    EXPECT_TRUE(CallController::shared().refusalFor(incoming.id).isEmpty());
}
