// The call probe over a fake call service on virtual time: its report, its rules and its
// watcher's lines.
#include "app/CallProbe.h"
#include "model/NotchViewModelFixture.h"

namespace {

// Collects what the probe prints and keeps the probe alive in a member, so its timed work can go
// on while a test moves the virtual clock. The probe is declared after the lines it writes to and
// so is destroyed first.
class CallProbeTest : public NotchViewModelFixture
{
protected:
    CallProbe &start()
    {
        probe = std::make_unique<CallProbe>([this](const QString &line) { lines << line; });
        probe->run();
        return *probe;
    }
    int count(const QString &prefix) const
    {
        return int(std::count_if(lines.begin(), lines.end(), [&](const QString &l) { return l.startsWith(prefix); }));
    }
    // The watcher's lines: time stamp, two blanks, text.
    QStringList watched() const
    {
        QStringList texts;
        // Only lines after the hint belong to the watcher. If the hint has not been printed the
        // index is -1, the loop does not run and the result is empty, so tests first advance far
        // enough for it to appear.
        const int hint = int(lines.indexOf("Call this computer's voice modem. Ctrl-C when you are done."));
        for (qsizetype i = hint + 1; hint >= 0 && i < lines.size(); ++i) {
            // Ten characters are cut: eight of time stamp and the two blanks.
            if (!lines.at(i).isEmpty())
                texts << lines.at(i).mid(10);
        }
        return texts;
    }

    QStringList lines;
    std::unique_ptr<CallProbe> probe;
};

IncomingCall caller()
{
    // Without a handle the description shows a dash, and the last field makes it say video=true.
    return IncomingCall {"7", "Rua Kenana", std::nullopt, QStringLiteral("modem"), true};
}

} // namespace

TEST(CallProbeText, ARingingCallAndNoCall)
{
    EXPECT_EQ(CallProbe::describe(std::nullopt), "no incoming call");
    EXPECT_EQ(CallProbe::describe(CallProbe::fixture()),
        "RINGING  name=Tamsin Oduya  handle=+44 7700 900123  via=Phone  video=false");
    EXPECT_EQ(CallProbe::describe(caller()), "RINGING  name=Rua Kenana  handle=-  via=modem  video=true");
}

TEST(CallProbeText, TheProviderLineNamesTheVoiceModemsOrSaysThereIsNone)
{
    EXPECT_EQ(CallProbe::providers({}), "providers      none \u2014 no voice modem found by ModemManager");
    EXPECT_EQ(CallProbe::providers({"Telekom.de", "Vodafone"}), "providers      Telekom.de, Vodafone");
}

TEST_F(CallProbeTest, WithAServiceEveryRuleHoldsAndTheSettingIsForcedOnForTheRun)
{
    settings().setCallLiveActivity(false);
    calls->providers = {"Telephony"};
    start();
    // The report shows the setting as it was before the run, OFF, although the getter already
    // returns true once start() is back.
    EXPECT_EQ(lines.mid(0, 4),
        (QStringList {"=== call probe ===", "framework      loaded",
            "setting        OFF \u2014 the notch would stay dark; switch it on in Settings \u203A HUDs",
            "incoming now   no incoming call"}));
    EXPECT_TRUE(settings().callLiveActivity());
    EXPECT_TRUE(Settings::persistenceSuspended());
    clock().runDue();
    // Nine rules are checked by work due at once, without the clock moving; the other two need the
    // 0.4 seconds that follow, making eleven.
    EXPECT_EQ(count("  ok   "), 9) << lines.join('\n').toStdString();
    advanceSeconds(0.4);
    EXPECT_EQ(count("  ok   "), 11) << lines.join('\n').toStdString();
    EXPECT_EQ(count("  FAIL "), 0);
    EXPECT_TRUE(lines.contains("  \u2014 all panel rules hold"));
    EXPECT_FALSE(CallController::shared().incoming().has_value()) << "the fixture is cleared";
    // The provider line comes later than the rules: absent at 0.4 seconds, present by 1.9.
    EXPECT_FALSE(lines.contains("providers      Telephony"));
    advanceSeconds(1.5);
    EXPECT_TRUE(lines.contains("providers      Telephony"));
    EXPECT_TRUE(lines.contains("Call this computer's voice modem. Ctrl-C when you are done."));
}

TEST_F(CallProbeTest, TheWatcherReportsEachChangeOfTheRingingCallOnce)
{
    start();
    // Two seconds take the probe past its rules and its hint, so what follows is the watcher's
    // alone.
    advanceSeconds(2);
    EXPECT_EQ(watched(), QStringList()) << "nothing rings, nothing is printed";
    calls->ringing = caller();
    calls->changed();
    advanceSeconds(1.5);
    calls->ringing.reset();
    calls->changed();
    advanceSeconds(1);
    // The call rings for 1.5 seconds yet gives one line, and its end gives one more.
    EXPECT_EQ(watched(), (QStringList {CallProbe::describe(caller()), "no incoming call"}));
}

TEST_F(CallProbeTest, TheWatcherPrintsTheCallsWhenTheyChange)
{
    start();
    advanceSeconds(2);
    // No change is signalled here, unlike for a ringing call: the watcher finds new summaries by
    // itself as time passes, within the second allowed.
    calls->summaries = {"incoming +64 21 000", "held"};
    advanceSeconds(1);
    calls->summaries.clear();
    advanceSeconds(1);
    EXPECT_EQ(watched(), (QStringList {"calls: incoming +64 21 000 | held", "calls: none"}));
}

// A service that does not answer in time is told as such, never as "none", and the ringing
// call stays as last read.
TEST_F(CallProbeTest, TheWatcherTellsAnUnansweredReadApartFromNoCalls)
{
    start();
    advanceSeconds(2);
    calls->ringing = caller();
    calls->summaries = {"incoming +64 21 000"};
    calls->changed();
    advanceSeconds(1.5);
    calls->readFailure = QStringLiteral("ModemManager did not answer in time");
    advanceSeconds(4);
    calls->readFailure.reset();
    advanceSeconds(1);
    // Four seconds of failed reads give a single unread line and no word of the ringing call
    // ending. After recovery the same summary is printed again, since the line before it was the
    // unread one, but the ringing call, unchanged throughout, is not.
    EXPECT_EQ(watched(),
        (QStringList {"calls: incoming +64 21 000", CallProbe::describe(caller()),
            "calls: unread (ModemManager did not answer in time)", "calls: incoming +64 21 000"}));
}
