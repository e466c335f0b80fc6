/*
 * Runs the shared CallController against a fake call service on virtual time, to pin down when it
 * opens the service, how it learns of a ringing call and what an action does to that call. A test
 * writes the fake's fields, then either fires the service's change notice or advances the
 * scheduler to the next poll, and reads back incoming(). An action sent through act() stays
 * pending until answerAction() delivers the outcome: no text means carried out, a text means
 * refused. Controller, settings and platform are process-wide, so the fixture renews them around
 * each test.
 */
#include "services/CallController.h"
#include "core/Log.h"
#include "core/RenderMode.h"
#include "platform/Platform.h"
#include "services/Settings.h"
#include "support/FakeCallService.h"
#include "support/FakeLoginItem.h"
#include "support/TestEnvironment.h"
#include "support/VirtualScheduler.h"

#include <gtest/gtest.h>

namespace {

class CallControllerTest : public ::testing::Test
{
protected:
    // The fakes are installed before the shared objects are reset, so a controller first fetched
    // in a test body finds the fake service.
    CallControllerTest()
    {
        auto fake = std::make_unique<FakeCallService>();
        // The raw pointer is taken before the move below empties the unique_ptr; from then on
        // Platform owns the fake.
        service = fake.get();
        Platform::shared().install<CallService>(std::move(fake));
        Platform::shared().install<LoginItem>(std::make_unique<FakeLoginItem>());
        Settings::resetSharedForTesting();
        CallController::resetSharedForTesting();
    }
    ~CallControllerTest() override
    {
        // The controller is reset first, while the service it may have open is still installed;
        // clearing the platform first would take the service from under it.
        CallController::resetSharedForTesting();
        Settings::resetSharedForTesting();
        Platform::shared().clear();
    }

    // Members are built before the constructor body and destroyed after the destructor body, so
    // the temporary home and the virtual scheduler are in place during both sets of resets.
    TemporaryHome home;
    ScopedVirtualScheduler scheduler;
    FakeCallService *service = nullptr;
};

} // namespace

TEST_F(CallControllerTest, StartDoesNothingWhileTheCallPeekIsOffOrWhenAlreadyStarted)
{
    // Switched off before the controller is first fetched, so that start() is the first thing that
    // could open the service.
    Settings::shared().setCallLiveActivity(false);
    CallController &calls = CallController::shared();
    calls.start();
    EXPECT_EQ(service->opens, 0);
    EXPECT_FALSE(calls.isRunning());

    Settings::shared().setCallLiveActivity(true);
    calls.start();
    EXPECT_EQ(service->opens, 1) << "the assignment started it; the second start returns at once";
    EXPECT_TRUE(calls.isRunning());
    EXPECT_EQ(calls.isAvailable(), true);
}

TEST_F(CallControllerTest, AnUnavailableServiceLeavesTheControllerStoppedSoALaterStartRetries)
{
    service->available = false;
    CallController &calls = CallController::shared();
    calls.start();
    EXPECT_FALSE(calls.isRunning());
    EXPECT_EQ(calls.isAvailable(), false);
    EXPECT_FALSE(calls.unavailableReason().isEmpty());

    service->available = true;
    calls.start();
    // The count includes failed attempts: one refused open and one that worked make 2. Had the
    // failure left the controller marked as started, the second start() would have returned early
    // and the count stayed at 1.
    EXPECT_EQ(service->opens, 2);
    EXPECT_TRUE(calls.isRunning());
}

TEST_F(CallControllerTest, PollsEveryTwoSecondsAndStopClearsTheRingingCall)
{
    CallController &calls = CallController::shared();
    int changes = 0;
    QObject::connect(&calls, &CallController::changed, [&] { ++changes; });
    calls.start();
    const IncomingCall call {"call-1", "Ada", std::nullopt, QStringLiteral("Phone"), false};
    // The call is set after start() and without a change notice, so the poll alone can find it.
    service->ringing = call;
    // 1999 ms and then 1 ms more put the first poll at exactly 2000 ms.
    scheduler->advance(1999);
    EXPECT_FALSE(calls.incoming());
    scheduler->advance(1);
    EXPECT_EQ(calls.incoming(), call);

    // The poll has already published the call, so the counter goes back to zero to count what
    // stop() publishes by itself.
    changes = 0;
    calls.stop();
    EXPECT_FALSE(calls.incoming());
    EXPECT_EQ(changes, 1);
    EXPECT_FALSE(calls.isRunning());
    EXPECT_FALSE(service->isOpen);
    // No poll may stay queued after stop(), or it would go on reading a closed service.
    EXPECT_FALSE(scheduler->hasPending());
    calls.stop(); // harmless when stopped
}

TEST_F(CallControllerTest, UnderTheRenderFlagStartNeverReachesTheService)
{
    // The flag is global, so it is put back right after start() and before the checks; left set,
    // it would keep later tests from opening the service.
    RenderMode::isActive = true;
    CallController &calls = CallController::shared();
    calls.start();
    RenderMode::isActive = false;
    EXPECT_EQ(service->opens, 0);
    EXPECT_FALSE(calls.isAvailable());
    EXPECT_FALSE(calls.isRunning());
    EXPECT_FALSE(scheduler->hasPending());
}

TEST_F(CallControllerTest, AChangeNoticeReadsTheRingingCallWithoutWaitingForThePoll)
{
    CallController &calls = CallController::shared();
    calls.start();
    // start() must have hooked the notice by now; the test ends here if not, since the next lines
    // call it.
    ASSERT_TRUE(service->changed);
    service->ringing = IncomingCall {"/Call/1", "+4930123", std::nullopt, QStringLiteral("Telekom"), false};
    service->changed();
    EXPECT_EQ(calls.incoming(), service->ringing);
    // Connected after the call was first published, so the counter sees nothing but repeats: one
    // from the notice, one from the poll.
    int changes = 0;
    QObject::connect(&calls, &CallController::changed, [&] { ++changes; });
    service->changed();
    scheduler->advance(CallController::kPollIntervalMs);
    EXPECT_EQ(changes, 0) << "an unchanged ringing call is not published again";
}

TEST_F(CallControllerTest, ActSendsOnlyTheFirstActionTheServiceTakesAndClearsTheCallOnceCarriedOut)
{
    CallController &calls = CallController::shared();
    calls.start();
    EXPECT_FALSE(calls.act({"answerCall:"})) << "nothing rings";

    service->ringing = IncomingCall {"/Call/1", "Ada", std::nullopt, std::nullopt, false};
    service->changed();
    service->understood = {"answerOrJoinCall:"};
    EXPECT_FALSE(calls.act({"disconnectCall:"}));
    EXPECT_TRUE(calls.incoming()) << "no action taken: the call still rings";
    // The names are tried in order: the fake does not understand "answerCall:", so it is passed
    // over, and "answerOrJoinCall:" is the one entry in sent.
    EXPECT_TRUE(calls.act({"answerCall:", "answerOrJoinCall:"}));
    EXPECT_EQ(service->sent, QStringList {"answerOrJoinCall:"});
    EXPECT_TRUE(calls.incoming()) << "it rings on while the service takes it";
    service->answerAction();
    EXPECT_FALSE(calls.incoming());
}

// A modem may take seconds to take an answer and then refuse it: meanwhile the call rings on,
// waiting for the user, who may still decline it; the same press twice is sent once.
TEST_F(CallControllerTest, WhileTheServiceTakesAnAnswerTheCallRingsOnAndCanBeDeclined)
{
    CallController &calls = CallController::shared();
    calls.start();
    const IncomingCall ada {"/Call/1", "Ada", std::nullopt, std::nullopt, false};
    service->ringing = ada;
    service->changed();
    ASSERT_TRUE(calls.act({"answerCall:"}));
    // Each round makes the controller read twice, by notice and by poll, so the pending answer has
    // to survive six reads.
    for (int i = 0; i < 3; ++i) {
        service->changed();
        scheduler->advance(CallController::kPollIntervalMs);
        EXPECT_EQ(calls.incoming(), ada);
        EXPECT_TRUE(calls.awaitsAnswer());
    }
    // act() returns true although nothing goes out: the answer already under way counts as taken,
    // and the second name in the list is not tried as a substitute.
    EXPECT_TRUE(calls.act({"answerCall:", "answerOrJoinCall:"}));
    EXPECT_EQ(service->sent, QStringList {"answerCall:"}) << "not sent twice";
    // A pending answer blocks a repeat of itself but not a different action, so two replies are
    // now outstanding. The fake settles them oldest first: the answer, then the decline.
    ASSERT_TRUE(calls.act({"disconnectCall:"}));
    EXPECT_EQ(service->sent, (QStringList {"answerCall:", "disconnectCall:"}));

    // The answer is refused late; the decline is carried out: the call goes.
    service->answerAction(QStringLiteral("org.freedesktop.ModemManager1.Error.Core.Failed: no"));
    // This reply settles the answer alone. The decline is still open, so the call stays and
    // carries the refusal text meanwhile.
    EXPECT_EQ(calls.incoming(), ada);
    EXPECT_EQ(calls.refusalFor(ada.id), "Could not be answered");
    service->answerAction();
    EXPECT_FALSE(calls.incoming());
    scheduler->advance(CallController::kPollIntervalMs);
    EXPECT_FALSE(calls.incoming()) << "still reported, it was declined here";

    // Once the service reports it ringing no more, it is gone; the same line ringing later is new.
    service->ringing.reset();
    // A read without the call is what makes the controller forget that it was dealt with. Without
    // this step the same id would stay hidden when it rings again.
    service->changed();
    service->ringing = ada;
    service->changed();
    EXPECT_EQ(calls.incoming(), ada);
    EXPECT_TRUE(calls.refusalFor(ada.id).isEmpty());
}

TEST_F(CallControllerTest, ACallTheUserAnsweredOrDeclinedNeverRingsAgainWhileTheServiceStillReportsIt)
{
    for (const QString action : {"answerCall:", "disconnectCall:"}) {
        // A new controller for each action remembers nothing of the round before, whereas the fake
        // service is the same one throughout.
        CallController::resetSharedForTesting();
        CallController &calls = CallController::shared();
        calls.start();
        service->ringing = IncomingCall {"/Call/1", "Ada", std::nullopt, std::nullopt, false};
        service->changed();
        ASSERT_TRUE(calls.awaitsAnswer());
        ASSERT_TRUE(calls.act({action}));
        service->answerAction();
        // Counting starts once the call has been cleared, so any change seen here would be the
        // call coming back, even if only for a moment.
        int changes = 0;
        QObject::connect(&calls, &CallController::changed, [&] { ++changes; });
        // The modem takes a few seconds to move the call on: polls and notices meanwhile.
        for (int i = 0; i < 3; ++i) {
            service->changed();
            scheduler->advance(CallController::kPollIntervalMs);
        }
        EXPECT_FALSE(calls.incoming()) << action.toStdString();
        EXPECT_EQ(changes, 0) << action.toStdString();
        // The next call rings as ever, even one the service names as the last.
        service->ringing.reset();
        // This read has to happen between the two calls: they are equal in every field, so the gap
        // is all that tells the second from the first.
        service->changed();
        service->ringing = IncomingCall {"/Call/1", "Ada", std::nullopt, std::nullopt, false};
        service->changed();
        EXPECT_TRUE(calls.awaitsAnswer()) << action.toStdString();
        calls.stop();
    }
}

// The service's word decides: a call whose answer or decline it refuses rings on here, saying
// so, and is answered for good only once it agrees.
TEST_F(CallControllerTest, ARefusedAnswerOrDeclineLeavesTheCallRingingSayingSo)
{
    const struct
    {
        QString action;
        QString line;
    } cases[] = {
        {"answerCall:", "Could not be answered"},
        {"disconnectCall:", "Could not be declined"},
    };
    for (const auto &c : cases) {
        CallController::resetSharedForTesting();
        service->replies.clear();
        CallController &calls = CallController::shared();
        calls.start();
        const IncomingCall ada {"/Call/1", "Ada", std::nullopt, std::nullopt, false};
        service->ringing = ada;
        service->changed();
        ASSERT_TRUE(calls.act({c.action}));
        EXPECT_EQ(calls.incoming(), ada) << "it rings on while the service takes it";
        service->changed();
        EXPECT_EQ(calls.incoming(), ada);

        service->answerAction(QStringLiteral("org.freedesktop.ModemManager1.Error.Core.Failed: no"));
        EXPECT_EQ(calls.incoming(), ada) << c.action.toStdString();
        // A refused call can be acted on again, which the retry below relies on.
        EXPECT_TRUE(calls.awaitsAnswer());
        EXPECT_EQ(calls.refusalFor(ada.id), c.line);
        scheduler->advance(CallController::kPollIntervalMs);
        EXPECT_EQ(calls.incoming(), ada) << "it rings on";

        // Tried again and carried out: gone for good, the refusal with it.
        ASSERT_TRUE(calls.act({c.action}));
        // The old refusal goes as soon as the action is sent again, before the service has replied
        // to the new attempt.
        EXPECT_TRUE(calls.refusalFor(ada.id).isEmpty());
        service->answerAction();
        // The fake still reports the call, so this poll checks that the handled call is filtered
        // out and not merely cleared once.
        scheduler->advance(CallController::kPollIntervalMs);
        EXPECT_FALSE(calls.incoming()) << c.action.toStdString();
        calls.stop();
    }
}

TEST_F(CallControllerTest, ASecondCallRingsWhileAnAnsweredOneIsStillReported)
{
    CallController &calls = CallController::shared();
    calls.start();
    const IncomingCall ada {"/Call/1", "Ada", std::nullopt, std::nullopt, false};
    const IncomingCall bea {"/Call/2", "Bea", std::nullopt, std::nullopt, false};
    service->ringing = ada;
    // The fake now reports two calls, ada ahead of bea, and the controller shows the first one not
    // yet dealt with.
    service->behind = {bea};
    service->changed();
    ASSERT_EQ(calls.incoming(), ada);
    ASSERT_TRUE(calls.act({"answerCall:"}));
    EXPECT_EQ(service->actedOn, QStringList {ada.id});
    EXPECT_EQ(calls.incoming(), ada) << "until the service has answered it";
    service->answerAction();
    // No notice is fired and no time passes between the reply and this check, so settling ada must
    // itself bring bea up.
    EXPECT_EQ(calls.incoming(), bea) << "at once, not at the next poll";
    scheduler->advance(CallController::kPollIntervalMs);
    EXPECT_EQ(calls.incoming(), bea) << "the answered call is still reported first";
    EXPECT_TRUE(calls.awaitsAnswer());
    ASSERT_TRUE(calls.act({"disconnectCall:"}));
    EXPECT_EQ(service->actedOn, (QStringList {ada.id, bea.id}));
    service->answerAction();
    // Both calls are still reported by the fake, yet both have been dealt with, so nothing is left
    // to show.
    EXPECT_FALSE(calls.incoming());
}

TEST_F(CallControllerTest, ARenderFixtureSetsTheCallAndAvailabilityWithoutTheService)
{
    CallController &calls = CallController::shared();
    calls.setForRendering(IncomingCall {"x", "Ada", std::nullopt, std::nullopt, true});
    EXPECT_TRUE(calls.isAvailable());
    EXPECT_TRUE(calls.incoming());
    calls.setForRendering(std::nullopt);
    EXPECT_FALSE(calls.incoming());
    // Taking the call away leaves the availability set by the first setForRendering() as it was.
    EXPECT_TRUE(calls.isAvailable());
    EXPECT_EQ(service->opens, 0);
}

// A read the service does not answer in time says nothing about the calls: the ringing call,
// an answer still under way and a refusal all stay as last known, through polls and notices,
// until a read that succeeds says otherwise.
TEST_F(CallControllerTest, AFailedReadKeepsTheCallAsLastKnown)
{
    const IncomingCall ada {"/Call/1", "Ada", std::nullopt, std::nullopt, false};
    // The state the controller is brought into before the reads begin to fail.
    enum class Before { ringing, answerUnderWay, answerRefused };
    const struct
    {
        const char *name;
        Before before;
        QString refusal;
    } cases[] = {
        {"ringing", Before::ringing, {}},
        {"an answer under way", Before::answerUnderWay, {}},
        {"a refused answer", Before::answerRefused, "Could not be answered"},
    };
    for (const auto &c : cases) {
        CallController::resetSharedForTesting();
        // Each round ends with an answer still unsettled, so the fake's replies and sent actions
        // are emptied here; otherwise answerAction() could settle one from the round before.
        service->replies.clear();
        service->sent.clear();
        service->readFailure.reset();
        CallController &calls = CallController::shared();
        calls.start();
        service->ringing = ada;
        service->changed();
        // Both answer cases send the action; the refused one also gets its reply, while the other
        // leaves it pending.
        if (c.before != Before::ringing)
            ASSERT_TRUE(calls.act({"answerCall:"}));
        if (c.before == Before::answerRefused)
            service->answerAction(QStringLiteral("org.freedesktop.ModemManager1.Error.Core.Failed: no"));
        int changes = 0;
        QObject::connect(&calls, &CallController::changed, [&] { ++changes; });

        // Set once the starting state is reached, so the failing reads are the three notices and
        // three polls that follow.
        service->readFailure = QStringLiteral("ModemManager did not answer in time");
        for (int i = 0; i < 3; ++i) {
            service->changed();
            scheduler->advance(CallController::kPollIntervalMs);
        }
        EXPECT_EQ(calls.incoming(), ada) << c.name;
        EXPECT_TRUE(calls.awaitsAnswer()) << c.name;
        EXPECT_EQ(calls.refusalFor(ada.id), c.refusal) << c.name;
        EXPECT_EQ(changes, 0) << c.name;
        // The summaries give no value while reads fail, unlike incoming(), which keeps the last
        // known call.
        EXPECT_FALSE(calls.callSummaries()) << c.name;
        // The press under way is not forgotten: pressed again, nothing more is sent.
        const int sent = service->sent.size();
        EXPECT_TRUE(calls.act({"answerCall:"})) << c.name;
        // Ringing goes from 0 sent to 1 and a refused answer from 1 to 2, because neither has
        // anything pending; an answer under way stays at 1.
        EXPECT_EQ(service->sent.size(), c.before == Before::answerUnderWay ? sent : sent + 1) << c.name;

        // Read again: the call still rings; then a read says it is gone.
        service->readFailure.reset();
        scheduler->advance(CallController::kPollIntervalMs);
        EXPECT_EQ(calls.incoming(), ada) << c.name;
        service->ringing.reset();
        service->changed();
        // The call goes although the latest answer never got a reply: a successful read without it
        // is enough.
        EXPECT_FALSE(calls.incoming()) << c.name;
        calls.stop();
    }
}
