/*
 * Checks the text a probe prints: each check returns its line at once and is remembered, and the
 * summary is built afterwards from the failures, in the order they came.
 */
#include "core/SelfTestReport.h"

#include <gtest/gtest.h>

TEST(SelfTestReport, ChecksPrintTheirVerdictAndLabel)
{
    SelfTestReport report(QStringLiteral("update"));
    EXPECT_EQ(report.check(true, QStringLiteral("holds")), "  ok   holds");
    EXPECT_EQ(report.check(false, QStringLiteral("breaks")), "  FAIL breaks");
    // A static line that belongs to no report, so the count below stays at 2.
    EXPECT_EQ(SelfTestReport::okLine(QStringLiteral("by definition")), "  ok   by definition");
    EXPECT_EQ(report.checkCount(), 2);
    EXPECT_EQ(report.failures(), QStringList {"breaks"});
}

TEST(SelfTestReport, WithNoFailureTheSummarySaysAllPassed)
{
    SelfTestReport report(QStringLiteral("onboarding"));
    (void)report.check(true, QStringLiteral("a"));
    EXPECT_EQ(report.summary(), "\n=== onboarding probe: all checks passed ===");
}

TEST(SelfTestReport, FailuresAreCountedAndListedInOrder)
{
    // The passing check in between must leave no trace in the list.
    SelfTestReport report(QStringLiteral("update"));
    (void)report.check(false, QStringLiteral("a"));
    (void)report.check(true, QStringLiteral("between"));
    (void)report.check(false, QStringLiteral("b"));
    EXPECT_EQ(report.failureCount(), 2);
    EXPECT_EQ(report.summary(), "\n=== update probe: 2 FAILED ===\n  - a\n  - b");
}
