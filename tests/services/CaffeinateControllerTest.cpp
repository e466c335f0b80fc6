// Keep-awake against a fake screen saver that is a real peer on a private bus.
#include "core/Defaults.h"
#include "platform/Platform.h"
#include "platform/SleepInhibitorLinux.h"
#include "services/CaffeinateController.h"
#include "services/Settings.h"
#include "support/FakeScreenSaver.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace {

// Runs the shared controller against a sleep inhibitor on a private bus, where a fake screen saver
// records what is held. Settings and the controller are shared instances, so they are reset around
// each test, and tests set up the stored choice or a refusal before their first call to shared(),
// which creates the controller.
class CaffeinateControllerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(screenSaver.isServing());
        Settings::resetSharedForTesting();
        // The private bus stands in for the system bus too; it has no logind.
        Platform::shared().install<SleepInhibitor>(
            std::make_unique<DBusSleepInhibitor>(bus.connection(), bus.connection()));
    }

    void TearDown() override
    {
        // The controller goes first, while the settings, the inhibitor and the bus are all still
        // there; the members below are destroyed only after TearDown.
        CaffeinateController::resetSharedForTesting();
        Settings::resetSharedForTesting();
        Platform::shared().clear();
    }

    // Reads the stored value itself, not the Settings object's view of it.
    bool storedSetting() { return Defaults::standard().boolValue(QStringLiteral("keepAwakeEnabled")); }

    // The order matters: the screen saver is built from the bus, so the bus comes before it and is
    // destroyed after it.
    TemporaryHome home;
    PrivateBus bus;
    FakeScreenSaver screenSaver {bus};
};

} // namespace

TEST_F(CaffeinateControllerTest, OnHoldsTheInhibitorAndOffReleasesIt)
{
    CaffeinateController &controller = CaffeinateController::shared();
    EXPECT_FALSE(controller.isActive());
    EXPECT_TRUE(screenSaver.inhibitions().isEmpty());

    controller.toggle();
    EXPECT_TRUE(controller.isActive());
    ASSERT_EQ(screenSaver.inhibitions().size(), 1);
    EXPECT_EQ(screenSaver.inhibitions().first().reason, QStringLiteral("Quillbeam: keep awake"));
    EXPECT_TRUE(storedSetting());

    controller.toggle();
    EXPECT_FALSE(controller.isActive());
    EXPECT_TRUE(screenSaver.inhibitions().isEmpty());
    EXPECT_FALSE(storedSetting());
}

TEST_F(CaffeinateControllerTest, StoredChoiceHoldsTheInhibitorAtCreation)
{
    // Storing the choice takes no inhibitor by itself; the hold appears once shared() creates the
    // controller.
    Settings::shared().setKeepAwakeEnabled(true);
    EXPECT_TRUE(screenSaver.inhibitions().isEmpty());
    EXPECT_TRUE(CaffeinateController::shared().isActive());
    EXPECT_EQ(screenSaver.inhibitions().size(), 1);
}

TEST_F(CaffeinateControllerTest, RefusedInhibitorLeavesKeepAwakeOffAndStoresOff)
{
    Settings::shared().setKeepAwakeEnabled(true);
    screenSaver.setRefusing(true);
    CaffeinateController &controller = CaffeinateController::shared();
    EXPECT_FALSE(controller.isActive());
    int changes = 0;
    // Connected after creation, so only the toggle is counted. It tries to switch on and is
    // refused, so the state never changes and no signal is due.
    QObject::connect(&controller, &CaffeinateController::isActiveChanged, [&] { ++changes; });
    controller.toggle();
    EXPECT_FALSE(controller.isActive());
    EXPECT_EQ(changes, 0);
    // The setting began as true, so false here means that a refusal was written back.
    EXPECT_FALSE(storedSetting());
}
