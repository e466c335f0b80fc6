#include "core/Log.h"
#include "platform/Platform.h"
#include "services/CallController.h"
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
    CallControllerTest()
    {
        auto fake = std::make_unique<FakeCallService>();
        service = fake.get();
        Platform::shared().install<CallService>(std::move(fake));
        Platform::shared().install<LoginItem>(std::make_unique<FakeLoginItem>());
        Settings::resetSharedForTesting();
        CallController::resetSharedForTesting();
    }
    ~CallControllerTest() override
    {
        CallController::resetSharedForTesting();
        Settings::resetSharedForTesting();
        Platform::shared().clear();
    }

    TemporaryHome home;
    ScopedVirtualScheduler scheduler;
    FakeCallService *service = nullptr;
};

} // namespace

TEST_F(CallControllerTest, StartDoesNothingWhileTheCallPeekIsOffOrWhenAlreadyStarted)
{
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
    EXPECT_EQ(service->opens, 2);
    EXPECT_TRUE(calls.isRunning());
}

TEST_F(CallControllerTest, PollsEveryTwoSecondsAndStopClearsTheRingingCall)
{
    CallController &calls = CallController::shared();
    int changes = 0;
    QObject::connect(&calls, &CallController::changed, [&] { ++changes; });
    calls.start();
    const IncomingCall call {"Ada", "Phone", false};
    service->ringing = call;
    scheduler->advance(1999);
    EXPECT_FALSE(calls.incoming());
    scheduler->advance(1);
    EXPECT_EQ(calls.incoming(), call);

    changes = 0;
    calls.stop();
    EXPECT_FALSE(calls.incoming());
    EXPECT_EQ(changes, 1);
    EXPECT_FALSE(calls.isRunning());
    EXPECT_FALSE(service->isOpen);
    EXPECT_FALSE(scheduler->hasPending());
    calls.stop(); // harmless when stopped
}

TEST(LinuxCallService, SaysCallsAreNotAvailable)
{
    QString error;
    EXPECT_FALSE(CallService::createSystem()->open(&error));
    EXPECT_EQ(error, "calls are not available on this system");
}
