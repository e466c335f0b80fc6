// Keep-awake's inhibitor against fake desktop services that are real peers on a private bus.
#include "platform/SleepInhibitorLinux.h"
#include "support/FakeLogind.h"
#include "support/FakeScreenSaver.h"
#include "support/Wait.h"

#include <gtest/gtest.h>

namespace {

const QString kReason = QStringLiteral("Quillbeam: keep awake");

// The test's bus stands in for the system bus too.
DBusSleepInhibitor inhibitorOn(const PrivateBus &bus)
{
    return DBusSleepInhibitor(bus.connection(), bus.connection());
}

} // namespace

TEST(SleepInhibitor, ScreenSaverHoldsTheInhibitionUntilReleased)
{
    PrivateBus bus;
    FakeScreenSaver screenSaver(bus);
    ASSERT_TRUE(screenSaver.isServing());
    auto inhibitor = inhibitorOn(bus);
    const auto cookie = inhibitor.inhibit(kReason);
    ASSERT_TRUE(cookie);
    const auto held = screenSaver.inhibitions();
    ASSERT_EQ(held.size(), 1);
    EXPECT_EQ(held.first().application, QStringLiteral("Quillbeam"));
    EXPECT_EQ(held.first().reason, kReason);
    EXPECT_EQ(held.first().sender, bus.connection().baseService());

    inhibitor.release(*cookie);
    EXPECT_TRUE(screenSaver.inhibitions().isEmpty());
    // A second release of the same cookie asks nothing more.
    inhibitor.release(*cookie);
}

TEST(SleepInhibitor, RefusedScreenSaverAndNoLogindMeansNoInhibition)
{
    PrivateBus bus;
    FakeScreenSaver screenSaver(bus);
    ASSERT_TRUE(screenSaver.isServing());
    screenSaver.setRefusing(true);
    auto inhibitor = inhibitorOn(bus);
    EXPECT_FALSE(inhibitor.inhibit(kReason));
}

TEST(SleepInhibitor, WithoutAScreenSaverLogindIdleInhibitorIsHeldByItsDescriptor)
{
    PrivateBus bus;
    FakeLogind logind(bus);
    ASSERT_TRUE(logind.isServing());
    auto inhibitor = inhibitorOn(bus);
    const auto cookie = inhibitor.inhibit(kReason);
    ASSERT_TRUE(cookie);
    // The reply's own copy of the descriptor may close a moment later; ours keeps it held.
    ASSERT_TRUE(waitUntil([&] { return logind.heldInhibitors().size() == 1; }));
    const auto held = logind.heldInhibitors().first();
    EXPECT_EQ(held.what, QStringLiteral("idle"));
    EXPECT_EQ(held.who, QStringLiteral("Quillbeam"));
    EXPECT_EQ(held.why, kReason);
    EXPECT_EQ(held.mode, QStringLiteral("block"));

    inhibitor.release(*cookie);
    EXPECT_TRUE(waitUntil([&] { return logind.heldInhibitors().isEmpty(); }));
}
