// The update probes on virtual time: every rule of the flow and the peek, and the live
// probe's watcher over a flow driven by hand.
#include "app/UpdateProbe.h"
#include "app/LiveUpdateProbe.h"
#include "core/Paths.h"
#include "model/AutoUpdater.h"
#include "model/NotchViewModelFixture.h"

#include <QDir>
#include <QTemporaryDir>

namespace {

// Base for the probe tests. A probe is handed two callbacks in place of a console and an
// application exit: what it prints lands in `lines`, what it ends lands in `quits`. Time moves
// only through advanceSeconds, so a test can look at both between two steps.
class UpdateProbeTest : public NotchViewModelFixture
{
protected:
    ProbeOutput::Print printer()
    {
        // One print may carry several lines; splitting gives each its own entry, and an empty text
        // becomes one empty entry, which is why the expected lists hold "". The callback captures
        // the fixture, so a probe must not outlive it.
        return [this](const QString &text) { lines << text.split(QLatin1Char('\n')); };
    }
    std::function<void()> quitter()
    {
        // Counts instead of ending the process, so that a second quit would show as 2.
        return [this] { ++quits; };
    }
    int count(const QString &prefix) const
    {
        // Matches the start of a line, spaces included: the padding in "  ok   " is part of the
        // prefix.
        return int(std::count_if(lines.begin(), lines.end(), [&](const QString &l) { return l.startsWith(prefix); }));
    }

    QStringList lines;
    int quits = 0;
};

using State = UpdateFlow::State;
using Kind = UpdateFlow::State::Kind;

} // namespace

TEST_F(UpdateProbeTest, EveryRuleHoldsAndTheProbeQuitsAfterItsSummary)
{
    UpdateProbe probe(printer(), quitter());
    probe.run();
    EXPECT_EQ(lines.mid(0, 3), (QStringList {"=== update probe ===", "", "--- every stage has a panel ---"}));
    EXPECT_EQ(count("     available, no notes  392x"), 1) << lines.join('\n').toStdString();
    EXPECT_EQ(quits, 0);
    EXPECT_FALSE(lines.contains("  ok   closing dismisses it"));
    // This rule's outcome is not there when run() returns; it appears only after virtual time has
    // moved on.
    advanceSeconds(0.4);
    EXPECT_TRUE(lines.contains("  ok   closing dismisses it"));
    EXPECT_EQ(quits, 0);
    advanceSeconds(3);
    // 55 checks and two lines that hold by definition.
    EXPECT_EQ(count("  ok   "), 57) << lines.join('\n').toStdString();
    EXPECT_EQ(count("  FAIL "), 0);
    EXPECT_TRUE(lines.contains("  ok   idle wants no panel"));
    EXPECT_TRUE(lines.contains("  ok   which is sticky"));
    EXPECT_TRUE(lines.contains("  ok   and is clamped to 1"));
    EXPECT_TRUE(lines.contains("  ok   extraction is clamped to 0"));
    EXPECT_EQ(lines.mid(lines.size() - 2), (QStringList {"", "=== update probe: all checks passed ==="}));
    EXPECT_EQ(quits, 1);
    // The shared call controller must be left without an incoming call once the probe is through.
    EXPECT_FALSE(CallController::shared().incoming().has_value());
}

TEST_F(UpdateProbeTest, TheRulesAreLoggedAsTransitionsLikeAnyOther)
{
    UpdateProbe probe(printer(), quitter());
    probe.run();
    // The same span as the 0.4 s and 3 s steps of the test above, by which the probe has finished.
    advanceSeconds(3.4);
    QFile log(Paths::logsDir() + QStringLiteral("/Quillbeam-update.log"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(log.readAll());
    EXPECT_TRUE(text.contains("downloading(fraction: Optional(1.0))")) << text.toStdString();
    EXPECT_TRUE(text.contains("extracting(fraction: 0.0)"));
}

namespace {

class LiveUpdateProbeTest : public UpdateProbeTest
{
protected:
    // Not a managed install: the updater stays off and the flow is driven by hand.
    AutoUpdater &updater()
    {
        // Built on the first request and kept, so each later call gets the same updater; the
        // fixture owns it.
        if (!m_updater)
            m_updater = std::make_unique<AutoUpdater>(m_install.path());
        return *m_updater;
    }
    // A feed is set unless the test is about having none; the updater stays off all the same.
    std::unique_ptr<LiveUpdateProbe> start(bool install, bool withFeed = true)
    {
        // A feed the test has set itself is kept. This must come before run(), which prints the
        // settings.
        if (withFeed && settings().updateFeedURL().isEmpty())
            settings().setUpdateFeedURL(QStringLiteral("https://127.0.0.1:9/appcast.xml"));
        auto probe = std::make_unique<LiveUpdateProbe>(
            install, [this]() -> AutoUpdater & { return updater(); }, printer(), quitter());
        probe->run();
        return probe;
    }
    // The watcher's lines, without their time stamps.
    QStringList watched() const
    {
        QStringList texts;
        // Without the "checking…" line indexOf gives -1, so i starts at 0 and the loop does not
        // run. A stamped line such as "12:34:56  idle" has a colon at index 2 and loses its first
        // 10 characters, leaving "idle"; "=== done…" and empty lines stay whole. The size test
        // comes first, so at(2) is not reached on a short line.
        for (qsizetype i = lines.indexOf("checking\u2026") + 1; i > 0 && i < lines.size(); ++i)
            texts << (lines.at(i).size() > 10 && lines.at(i).at(2) == u':' ? lines.at(i).mid(10) : lines.at(i));
        return texts;
    }

    // Declared before the updater, so it is destroyed after it: the directory outlasts the object
    // that was given its path.
    QTemporaryDir m_install;
    std::unique_ptr<AutoUpdater> m_updater;
};

} // namespace

TEST_F(LiveUpdateProbeTest, PrintsTheSettingsItRunsWith)
{
    settings().setUpdateFeedURL(QStringLiteral("https://updates.example/appcast.xml"));
    // Of these 26 characters the first 16 are printed, followed by an ellipsis; the tail must
    // appear nowhere in the output.
    settings().setUpdatePublicKey(QStringLiteral("0123456789abcdefSECRETTAIL"));
    const auto probe = start(false);
    EXPECT_EQ(lines.value(0), "=== live update probe ===");
    EXPECT_EQ(lines.value(1), "install        " + QDir::cleanPath(Paths::executableDir() + "/.."));
    EXPECT_TRUE(lines.value(2).startsWith("version        ")) << lines.value(2).toStdString();
    EXPECT_EQ(lines.value(3), "feed           https://updates.example/appcast.xml");
    EXPECT_EQ(lines.value(4), "public key     0123456789abcdef\u2026");
    EXPECT_EQ(lines.value(5), "on install     stop at the offer");
    EXPECT_EQ(lines.value(6), "log            " + Paths::logsDir() + "/Quillbeam-update.log");
    EXPECT_FALSE(lines.join('\n').contains("SECRETTAIL"));
}

TEST_F(LiveUpdateProbeTest, WithoutAFeedItSaysNoneAndEndsAtOnce)
{
    const auto probe = start(false, false);
    EXPECT_EQ(lines.value(3), "feed           NONE");
    EXPECT_EQ(lines.value(4), "public key     NONE\u2026");
    EXPECT_EQ(quits, 1);
    EXPECT_EQ(lines.last(), "=== done: no update feed is configured ===");
    // Goes past the 90 s timeout, which must not end a finished run a second time.
    advanceSeconds(91);
    EXPECT_EQ(quits, 1);
}

TEST_F(LiveUpdateProbeTest, AnUpdaterThatNeverAnswersEndsWithTheTimeout)
{
    const auto probe = start(false);
    // 89.9 s is still inside the limit; the next 0.1 s reaches 90 s exactly. "idle" is expected
    // once, however long it lasts.
    advanceSeconds(89.9);
    EXPECT_EQ(quits, 0);
    advanceSeconds(0.1);
    EXPECT_EQ(quits, 1);
    EXPECT_EQ(watched(), (QStringList {"idle", "", "=== timed out after 90s \u2014 last state idle ==="}));
}

TEST_F(LiveUpdateProbeTest, EachNewStateIsPrintedOnceAndAFinalStateEndsTheRun)
{
    const auto probe = start(false);
    UpdateFlow &flow = UpdateFlow::shared();
    // Set before any time passes, so "checking" is the first state the watcher reports and "idle"
    // is absent from the list below.
    flow.checkStarted();
    advanceSeconds(1);
    // Shared and captured by value, because the flow is a shared object that may hold the reply
    // callback after this test's locals are gone.
    auto replies = std::make_shared<QList<UpdateFlow::Choice>>();
    flow.found("1.2", {}, std::nullopt, false, [replies](UpdateFlow::Choice c) { *replies << c; });
    advanceSeconds(1);
    EXPECT_TRUE(replies->isEmpty()) << "without --install the offer is only shown";
    flow.nothingFound();
    advanceSeconds(0.25);
    EXPECT_EQ(watched(),
        (QStringList {"checking", UpdateFlow::stateText(State::available("1.2", {}, std::nullopt)), "upToDate", "",
            "=== done: upToDate ==="}));
    EXPECT_EQ(quits, 1);
    advanceSeconds(1);
    EXPECT_EQ(quits, 1);
}

TEST_F(LiveUpdateProbeTest, WithInstallTheOfferIsAnsweredWithInstall)
{
    const auto probe = start(true);
    EXPECT_EQ(lines.value(5), "on install     press Update Now and follow it through");
    UpdateFlow &flow = UpdateFlow::shared();
    auto replies = std::make_shared<QList<UpdateFlow::Choice>>();
    flow.found("1.2", {}, std::nullopt, false, [replies](UpdateFlow::Choice c) { *replies << c; });
    // A quarter of a second is enough for the watcher to notice the offer and answer it.
    advanceSeconds(0.25);
    EXPECT_EQ(*replies, QList<UpdateFlow::Choice> {UpdateFlow::Choice::install});
    EXPECT_TRUE(lines.contains("             \u2192 pressing Update Now"));
    // The second question brings its own reply callback, which adds to the same list: one answer
    // for the offer and one for the relaunch make 2.
    flow.readyToInstall([replies](UpdateFlow::Choice c) { *replies << c; });
    advanceSeconds(0.25);
    EXPECT_EQ(replies->size(), 2);
    EXPECT_TRUE(lines.contains("             \u2192 pressing Install and Relaunch (this process ends here)"));
}
