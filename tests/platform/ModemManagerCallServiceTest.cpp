// Calls through ModemManager, played by python3-dbusmock on a private bus: availability, the
// ringing call on the service's own signals, answering and declining, and the peek closing.
#include "platform/ModemManagerCallService.h"
#include "core/Debug.h"
#include "core/Log.h"
#include "model/NotchViewModelFixture.h"
#include "support/FakeModemManager.h"
#include "support/Wait.h"

#include <QDBusObjectPath>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

const QString kCallPath = FakeModemManager::kCallPath;
constexpr int kTerminated = FakeModemManager::kTerminated;

class ModemManagerCalls : public NotchViewModelFixture
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(bus.isRunning());
        ASSERT_TRUE(modemManager.mock.isServing());
        Platform::shared().install<CallService>(std::make_unique<ModemManagerCallService>(bus.connection()));
    }

    PrivateBus bus;
    FakeModemManager modemManager {bus};
};

} // namespace

TEST(ModemManagerCallFields, TheNumberNamesTheCallAndTheOperatorIsTheService)
{
    const struct
    {
        const char *number;
        const char *operatorName;
        IncomingCall expected;
    } cases[] = {
        {"+4930123", "Telekom.de", {"/Call/1", "+4930123", std::nullopt, QStringLiteral("Telekom.de"), false}},
        {"+4930123", "", {"/Call/1", "+4930123", std::nullopt, std::nullopt, false}},
        {"", "Telekom.de", {"/Call/1", "Unknown caller", std::nullopt, QStringLiteral("Telekom.de"), false}},
        {"", "", {"/Call/1", "Unknown caller", std::nullopt, std::nullopt, false}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ModemManagerCallService::describe("/Call/1", c.number, c.operatorName), c.expected) << c.number;
}

TEST(ModemManagerAvailability, NoServiceOrNoVoiceModemIsUnavailableWithTheReason)
{
    PrivateBus bus;
    ASSERT_TRUE(bus.isRunning());
    QString error;
    ModemManagerCallService none(bus.connection());
    EXPECT_FALSE(none.open(&error));
    EXPECT_EQ(error, "ModemManager is not running");

    FakeModemManager modemManager(bus);
    ASSERT_TRUE(modemManager.mock.isServing());
    modemManager.addModem(false);
    ModemManagerCallService dataOnly(bus.connection());
    EXPECT_FALSE(dataOnly.open(&error));
    EXPECT_EQ(error, "no voice modem was found");

    // A service that does not answer is not one without a voice modem.
    QTemporaryDir folder;
    const QString release = folder.filePath(QStringLiteral("release"));
    modemManager.mock.stallUntil(release, bus.connection());
    ModemManagerCallService stalled(bus.connection());
    EXPECT_FALSE(stalled.open(&error));
    EXPECT_EQ(error, "ModemManager did not answer in time");
    QFile(release).open(QIODevice::WriteOnly);
}

TEST_F(ModemManagerCalls, WithoutAVoiceModemTheControllerStaysStoppedAndPollsNothing)
{
    modemManager.addModem(false);
    QStringList logged;
    Debug::setEnabledForTesting(true);
    Log::setSink([&](Log::Level, const QString &line) { logged << line; });
    CallController::shared().start();
    Log::setSink({});
    Debug::setEnabledForTesting(false);
    // ModemManager runs: the line names what is missing.
    EXPECT_TRUE(logged.contains("Quillbeam: calls: unavailable: no voice modem was found"))
        << logged.join('\n').toStdString();
    EXPECT_FALSE(CallController::shared().isAvailable());
    EXPECT_TRUE(CallController::shared().unavailableReason().contains("no voice modem was found"));
    EXPECT_FALSE(CallController::shared().isRunning());
    advanceSeconds(4);
    EXPECT_FALSE(CallController::shared().incoming());
}

TEST_F(ModemManagerCalls, ARingingCallShowsOnItsSignalAndAnswerAcceptsIt)
{
    modemManager.addModem(true, "Telekom.de");
    CallController &calls = CallController::shared();
    calls.start();
    ASSERT_TRUE(calls.isAvailable());
    EXPECT_EQ(calls.providerNames(), QStringList {"Telekom.de"});

    modemManager.ring("+4930123");
    // No virtual time passes: only the service's signal can bring the call in.
    ASSERT_TRUE(waitUntil([&] { return calls.incoming().has_value(); }));
    EXPECT_EQ(
        *calls.incoming(), (IncomingCall {kCallPath, "+4930123", std::nullopt, QStringLiteral("Telekom.de"), false}));
    EXPECT_EQ(vm->activity(), LiveActivity::of(LiveActivity::Kind::call));
    EXPECT_EQ(calls.callSummaries().valueOr({}), QStringList {"name=+4930123 incoming=true canAnswer=true status=3"});

    EXPECT_TRUE(calls.act({"answerCall:", "answerOrJoinCall:"}));
    ASSERT_TRUE(waitUntil([&] { return modemManager.mock.callCount(kCallPath, "Accept") == 1; }));
    EXPECT_EQ(modemManager.mock.callCount(kCallPath, "Hangup"), 0);

    // The modem goes on saying the call rings for a while (this one for good): polls and its
    // own signal find it, and it never rings again in the notch.
    modemManager.setState(3);
    advanceSeconds(4);
    ASSERT_TRUE(waitUntil([&] { return !calls.incoming().has_value(); })) << "the modem took the answer";
    advanceSeconds(1);
    EXPECT_NE(vm->status(), NotchStatus::peek);
    EXPECT_NE(vm->activity(), LiveActivity::of(LiveActivity::Kind::call));
}

TEST_F(ModemManagerCalls, DeclineHangsUpAndAnEndedCallClosesThePeek)
{
    modemManager.addModem(true);
    CallController &calls = CallController::shared();
    calls.start();
    modemManager.ring("+4930123");
    ASSERT_TRUE(waitUntil([&] { return calls.incoming().has_value(); }));
    ASSERT_EQ(vm->status(), NotchStatus::peek);

    modemManager.setState(kTerminated);
    ASSERT_TRUE(waitUntil([&] { return !calls.incoming().has_value(); }));
    advanceSeconds(1); // the closing animation
    EXPECT_EQ(vm->status(), NotchStatus::closed);

    modemManager.setState(3);
    ASSERT_TRUE(waitUntil([&] { return calls.incoming().has_value(); }));
    EXPECT_TRUE(calls.act({"disconnectCall:"}));
    ASSERT_TRUE(waitUntil([&] { return modemManager.mock.callCount(kCallPath, "Hangup") == 1; }));
}

// The modem refuses Accept: the call comes back in the notch, saying it could not be answered,
// and a second call rings past one the modem took while ModemManager still lists it.
TEST_F(ModemManagerCalls, ARefusedAnswerBringsTheCallBackAndASecondCallRingsPastAnAnsweredOne)
{
    modemManager.addModem(true, "Telekom.de");
    CallController &calls = CallController::shared();
    calls.start();
    modemManager.ring("+4930123", kCallPath, FakeModemManager::kRefuse);
    ASSERT_TRUE(waitUntil([&] { return calls.incoming().has_value(); }));
    ASSERT_EQ(vm->activity(), LiveActivity::of(LiveActivity::Kind::call));

    EXPECT_TRUE(calls.act({"answerCall:", "answerOrJoinCall:"}));
    EXPECT_TRUE(calls.incoming().has_value()) << "the call rings on while the modem takes the answer";
    ASSERT_TRUE(waitUntil([&] { return !calls.refusalFor(kCallPath).isEmpty(); }))
        << "the refusal is told without waiting for a poll";
    ASSERT_TRUE(calls.incoming().has_value());
    EXPECT_EQ(modemManager.mock.callCount(kCallPath, "Accept"), 1);
    EXPECT_EQ(calls.incoming()->id, kCallPath);
    EXPECT_EQ(calls.refusalFor(kCallPath), "Could not be answered");
    EXPECT_TRUE(calls.awaitsAnswer());
    advanceSeconds(1);
    EXPECT_EQ(vm->status(), NotchStatus::peek);
    EXPECT_EQ(vm->activity(), LiveActivity::of(LiveActivity::Kind::call));

    // A second call; the first is answered (the modem takes it) but goes on being reported.
    const QString second = QStringLiteral("/org/freedesktop/ModemManager1/Call/1");
    modemManager.ring("+4930999", second);
    modemManager.mock.addMethod(kCallPath, FakeModemManager::kCall, "Accept", "", "", "");
    EXPECT_TRUE(calls.act({"answerCall:"}));
    ASSERT_TRUE(waitUntil([&] { return modemManager.mock.callCount(kCallPath, "Accept") == 2; }));
    ASSERT_TRUE(waitUntil([&] { return calls.incoming() && calls.incoming()->id == second; }));
    advanceSeconds(4);
    EXPECT_EQ(calls.incoming()->name, "+4930999") << "the answered call, still listed first, hides nothing";
    EXPECT_TRUE(calls.refusalFor(second).isEmpty());
    EXPECT_EQ(vm->activity(), LiveActivity::of(LiveActivity::Kind::call));
}

// ModemManager stops answering while a call rings (its reads time out): the call stays as last
// read, and so do the providers; the calls are told as unread, not as none. A press meanwhile
// goes to the modem, whose answer decides once it answers again.
TEST_F(ModemManagerCalls, AStalledServiceLeavesTheRingingCallAsLastRead)
{
    modemManager.addModem(true, "Telekom.de");
    CallController &calls = CallController::shared();
    calls.start();
    modemManager.ring("+4930123");
    ASSERT_TRUE(waitUntil([&] { return calls.incoming().has_value(); }));
    const IncomingCall ringing = *calls.incoming();

    QTemporaryDir folder;
    const QString release = folder.filePath(QStringLiteral("release"));
    modemManager.mock.stallUntil(release, bus.connection());
    advanceSeconds(3 * CallController::kPollIntervalMs / 1000);
    const CallService::Read<QStringList> summaries = calls.callSummaries();
    ASSERT_FALSE(summaries) << "the service was read while it stalled";
    EXPECT_EQ(summaries.error(), "ModemManager did not answer in time");
    EXPECT_EQ(calls.incoming(), ringing);
    EXPECT_EQ(vm->activity(), LiveActivity::of(LiveActivity::Kind::call));
    EXPECT_EQ(vm->status(), NotchStatus::peek);
    EXPECT_EQ(calls.providerNames(), QStringList {"Telekom.de"});

    EXPECT_TRUE(calls.act({"disconnectCall:"}));
    EXPECT_EQ(calls.incoming(), ringing) << "it rings on while the modem takes the decline";
    QFile(release).open(QIODevice::WriteOnly);
    ASSERT_TRUE(waitUntil([&] { return modemManager.mock.callCount(kCallPath, "Hangup") == 1; }));
    ASSERT_TRUE(waitUntil([&] { return !calls.incoming().has_value(); })) << "the modem took the decline";
}
