// Keep-awake's inhibitor against fake desktop services that are real peers on the test bus.
#include "platform/SleepInhibitorLinux.h"
#include "support/FakeLogind.h"
#include "support/FakeScreenSaver.h"
#include "support/Wait.h"

#include <gtest/gtest.h>

namespace {

const QString kReason = QStringLiteral("Quillbeam: keep awake");

DBusSleepInhibitor inhibitorOnTestBus()
{
    // The test bus stands in for the system bus too.
    return DBusSleepInhibitor(QDBusConnection::sessionBus(), QDBusConnection::sessionBus());
}

} // namespace

TEST(SleepInhibitor, ScreenSaverHoldsTheInhibitionUntilReleased)
{
    FakeScreenSaver screenSaver;
    ASSERT_TRUE(screenSaver.isServing());
    auto inhibitor = inhibitorOnTestBus();
    const auto cookie = inhibitor.inhibit(kReason);
    ASSERT_TRUE(cookie);
    const auto held = screenSaver.inhibitions();
    ASSERT_EQ(held.size(), 1);
    EXPECT_EQ(held.first().application, QStringLiteral("Quillbeam"));
    EXPECT_EQ(held.first().reason, kReason);
    EXPECT_EQ(held.first().sender, QDBusConnection::sessionBus().baseService());

    inhibitor.release(*cookie);
    EXPECT_TRUE(screenSaver.inhibitions().isEmpty());
    // A second release of the same cookie asks nothing more.
    inhibitor.release(*cookie);
}

TEST(SleepInhibitor, RefusedScreenSaverAndNoLogindMeansNoInhibition)
{
    FakeScreenSaver screenSaver;
    ASSERT_TRUE(screenSaver.isServing());
    screenSaver.setRefusing(true);
    auto inhibitor = inhibitorOnTestBus();
    EXPECT_FALSE(inhibitor.inhibit(kReason));
}

TEST(SleepInhibitor, WithoutAScreenSaverLogindIdleInhibitorIsHeldByItsDescriptor)
{
    FakeLogind logind;
    ASSERT_TRUE(logind.isServing());
    auto inhibitor = inhibitorOnTestBus();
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
