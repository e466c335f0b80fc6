// The countdown: typed durations, captions and presets, the state machine on virtual time,
// the once-a-second publication and what the finish does.
#include "NookControllersFixture.h"

#include "services/Haptics.h"

#include <cmath>

namespace {

using TimerControllerTest = NookControllersFixture;
using Parsed = TimerController::Parsed;

} // namespace

// Drives the shared timer through its public calls on virtual time and checks what shows from
// outside: values, change signals, haptic taps, sounds and posted notices. The static helpers for
// parsing, clock text, captions and presets are checked as plain input and output. The countdown
// tests start a timer, move time with scheduler->advance() and read the state between steps, so
// the order of calls is part of what they check. Tap and signal counts add up during a test, so
// they are cleared before a step that is measured on its own.
TEST_F(TimerControllerTest, ParseReadsTheFirstDurationWordAndNamesTheTimerWithTheRest)
{
    const struct
    {
        const char *text;
        // An empty optional means the text gives no timer. A bare number is minutes (25 gives 1500
        // s) and results are capped at one day, so 48h gives 86400. Colon pieces are signed and
        // may pass 59: 1:90 is 60 + 90 = 150 and 1:-30 is 60 - 30 = 30. In "0 5" the zero already
        // counts as the duration word, so the 5 is not tried in its place.
        std::optional<Parsed> expected;
    } cases[] = {
        {"25", Parsed {1500, std::nullopt}},
        {"tea 3m", Parsed {180, QStringLiteral("tea")}},
        {"1:30 Pasta", Parsed {90, QStringLiteral("Pasta")}},
        {"1.5h Focus block", Parsed {5400, QStringLiteral("Focus block")}},
        {"2:00:00", Parsed {7200, std::nullopt}},
        {"1H", Parsed {3600, std::nullopt}},
        {"48h", Parsed {86400, std::nullopt}},
        {"1e2s", Parsed {100, std::nullopt}},
        {"inf", Parsed {86400, std::nullopt}},
        {"5 10", Parsed {300, QStringLiteral("10")}},
        {"0 5", std::nullopt},
        {"-5 tea", std::nullopt},
        {"1:", std::nullopt},
        {"30min", std::nullopt},
        {"1hr", std::nullopt},
        {"1h30m", std::nullopt},
        {"nan", std::nullopt},
        {"tea", std::nullopt},
        // Beyond the worked table: the C reader's forms, colon details, white space.
        {"0x1p4", Parsed {960, std::nullopt}},
        {"infinity", Parsed {86400, std::nullopt}},
        {"1:90", Parsed {150, std::nullopt}},
        {"1:-30", Parsed {30, std::nullopt}},
        {"+1:+30", Parsed {90, std::nullopt}},
        {"1:30:00 Tea time", Parsed {5400, QStringLiteral("Tea time")}},
        {"1:2:3:4", std::nullopt},
        {"1.5:30", std::nullopt},
        {"h", std::nullopt},
        {" 5", Parsed {300, std::nullopt}},
        {"Tea   90s  now", Parsed {90, QStringLiteral("Tea now")}},
        {"tea\t5", std::nullopt},
        {"5 tea\t", Parsed {300, QStringLiteral("tea")}},
        {"", std::nullopt},
        {" \t\n ", std::nullopt},
        // Colon sums beyond 64 bits count as no duration; a piece beyond 64 bits as well.
        {"999999999999999999:0", std::nullopt},
        {"1:99999999999999999999", std::nullopt},
        {"9999999999999999:0:0", std::nullopt},
        {"153722867280912:0", Parsed {86400, std::nullopt}},
    };
    for (const auto &c : cases) {
        const auto parsed = TimerController::parse(QString::fromUtf8(c.text));
        EXPECT_EQ(parsed.has_value(), c.expected.has_value()) << c.text;
        // Both sides must hold a value before they are dereferenced; a mismatch was already
        // reported by the line above, and the loop goes on to the next row.
        if (parsed && c.expected) {
            EXPECT_DOUBLE_EQ(parsed->duration, c.expected->duration) << c.text;
            EXPECT_EQ(parsed->label, c.expected->label) << c.text;
        }
    }
}

TEST_F(TimerControllerTest, ClockCaptionsAndPresets)
{
    // The clock rounds part seconds up, so 59.2 reads 1:00 and 90.4 reads 1:31. The hour field
    // appears from 3600 s on.
    const std::pair<double, const char *> clocks[]
        = {{0, "0:00"}, {59.2, "1:00"}, {61, "1:01"}, {90.4, "1:31"}, {3600, "1:00:00"}, {86400, "24:00:00"}};
    for (const auto &[seconds, text] : clocks)
        EXPECT_EQ(TimerController::clock(seconds), QString::fromLatin1(text)) << seconds;
    // Captions round down to one unit, unlike the clock: 5400 s is an hour and a half but reads
    // 1h. Minutes give way to hours at 3600 s.
    const std::pair<double, const char *> captions[]
        = {{60, "1m"}, {1500, "25m"}, {3540, "59m"}, {3600, "1h"}, {5400, "1h"}, {86400, "24h"}};
    for (const auto &[seconds, text] : captions)
        EXPECT_EQ(TimerController::label(seconds), QString::fromLatin1(text)) << seconds;

    EXPECT_EQ(TimerController::presets(), QList<double>({60, 300, 600, 1500, 1800, 3600}));
    // The setting holds minutes while presets() returns seconds: 5 and 90 become 300 and 5400.
    Settings::shared().setTimerPresets({5, 90});
    EXPECT_EQ(TimerController::presets(), QList<double>({300, 5400}));
    // An empty setting brings back the built-in list, so the menu of presets is never left empty
    // by it.
    Settings::shared().setTimerPresets({});
    EXPECT_EQ(TimerController::presets(), QList<double>({60, 300, 600, 1500, 1800, 3600}));
}

TEST_F(TimerControllerTest, StartRunsDownOnTheDeadlineAndPublishesOnceASecond)
{
    TimerController &timer = TimerController::shared();
    SignalCount published(&timer, &TimerController::remainingChanged);
    timer.start(5, QStringLiteral("  tea \n"));
    EXPECT_EQ(timer.total(), 5);
    EXPECT_EQ(timer.remaining(), 5);
    EXPECT_TRUE(timer.isRunning());
    EXPECT_EQ(timer.label(), QStringLiteral("tea"));
    EXPECT_EQ(levelTaps(), 1);
    // Drops whatever start() itself published, so that the count below covers the ticks alone.
    published.clear();

    scheduler->advance(250);
    EXPECT_EQ(timer.remaining(), 5); // still the fifth second
    // 250 + 750 ms make one full second since the start, which is when the published value may
    // first move.
    scheduler->advance(750);
    EXPECT_DOUBLE_EQ(timer.remaining(), 4.0);
    scheduler->advance(2000);
    EXPECT_DOUBLE_EQ(timer.remaining(), 2.0);
    // Three whole seconds have passed, giving one publication each for 4, 3 and 2; the ticks in
    // between stay silent.
    EXPECT_EQ(published.size(), 3);

    scheduler->advance(2000);
    EXPECT_EQ(timer.remaining(), 0);
    EXPECT_FALSE(timer.isRunning());
    // The total outlives the finish, so the length of the timer can still be shown or extended.
    EXPECT_EQ(timer.total(), 5);
    EXPECT_TRUE(timer.isAnnouncingFinish());
    published.clear();
    scheduler->advance(1000);
    EXPECT_EQ(published.size(), 0); // the ticker ended with the countdown
    // One second of the announcement was used up above, so this stops 1 ms before its end and the
    // next step lands exactly on it.
    scheduler->advance(TimerController::kAnnouncementMs - 1000 - 1);
    EXPECT_TRUE(timer.isAnnouncingFinish());
    scheduler->advance(1);
    EXPECT_FALSE(timer.isAnnouncingFinish());
}

TEST_F(TimerControllerTest, PauseResumeExtendAndResetFollowTheStateTable)
{
    TimerController &timer = TimerController::shared();
    timer.start(100);
    // 9.6 s is no whole second on purpose: the pause below must publish 100 - 9.6 = 90.4, not the
    // last whole-second value.
    scheduler->advance(9600);
    forgetTaps();

    timer.toggle(); // paused with 90.4 s left, published exactly
    EXPECT_FALSE(timer.isRunning());
    EXPECT_DOUBLE_EQ(timer.remaining(), 90.4);
    EXPECT_EQ(TimerController::clock(timer.remaining()), "1:31");
    // A minute of paused time must not be taken off the time left.
    scheduler->advance(60'000);
    EXPECT_DOUBLE_EQ(timer.remaining(), 90.4);

    timer.extend(60); // paused: more time left, still paused
    EXPECT_DOUBLE_EQ(timer.remaining(), 150.4);
    // An extension adds to the total as well as to the time left: 100 + 60 = 160.
    EXPECT_EQ(timer.total(), 160);
    EXPECT_FALSE(timer.isRunning());

    timer.toggle(); // resumed: the deadline moves with the time left
    // 150.4 s are left. At 150.25 s the deadline is still ahead; the tick at 150.5 s is the one
    // that sees it passed.
    scheduler->advance(150'250);
    EXPECT_TRUE(timer.isRunning());
    scheduler->advance(250); // the first tick past the deadline
    EXPECT_EQ(timer.remaining(), 0);
    EXPECT_TRUE(timer.isAnnouncingFinish());
    // Since forgetTaps() there were a pause, an extension and a resume, which accounts for three
    // taps.
    EXPECT_EQ(alignmentTaps(), 3);

    // Extending a finished timer ends the announcement and leaves it paused at the minute.
    timer.extend(60);
    EXPECT_FALSE(timer.isAnnouncingFinish());
    EXPECT_FALSE(timer.isRunning());
    EXPECT_EQ(timer.remaining(), 60);
    EXPECT_EQ(TimerController::clock(timer.remaining()), "1:00");
    // The total keeps growing over a finish: 160 + 60 = 220, although just 60 s are left to run.
    EXPECT_EQ(timer.total(), 220);

    // Running, extend moves the deadline later.
    timer.toggle();
    scheduler->advance(10'000);
    timer.extend(60);
    EXPECT_TRUE(timer.isRunning());
    // 60 s less the 10 that ran, plus 60 more, is 110.
    EXPECT_DOUBLE_EQ(timer.remaining(), 110);
    scheduler->advance(110'000);
    EXPECT_EQ(timer.remaining(), 0);

    forgetTaps();
    timer.reset();
    EXPECT_EQ(timer.total(), 0);
    EXPECT_EQ(timer.remaining(), 0);
    EXPECT_FALSE(timer.label());
    EXPECT_FALSE(timer.isAnnouncingFinish());
    EXPECT_EQ(alignmentTaps(), 1);
}

TEST_F(TimerControllerTest, ResumingAFinishedTimerFinishesAgainAtTheNextTick)
{
    TimerController &timer = TimerController::shared();
    timer.start(1);
    scheduler->advance(1000);
    ASSERT_EQ(notices->posted.size(), 1);
    // Lets the first announcement run out, so that the one seen at the end must come from the
    // second finish.
    scheduler->advance(TimerController::kAnnouncementMs);
    EXPECT_FALSE(timer.isAnnouncingFinish());
    // Nothing is left to count, yet the timer reports running until a tick finds the deadline
    // reached.
    timer.toggle();
    EXPECT_TRUE(timer.isRunning());
    scheduler->advance(TimerController::kTickMs);
    EXPECT_FALSE(timer.isRunning());
    EXPECT_TRUE(timer.isAnnouncingFinish());
    EXPECT_EQ(notices->posted.size(), 2);
}

TEST_F(TimerControllerTest, OperationsWithoutATimerOrTimeChangeNothing)
{
    TimerController &timer = TimerController::shared();
    SignalCount changes(&timer, &TimerController::willChange);
    // NaN belongs here because it compares false with any number: a guard written as seconds <= 0
    // would let it through.
    for (const double seconds : {0.0, -5.0, std::nan("")})
        timer.start(seconds, QStringLiteral("x"));
    timer.toggle();
    timer.extend(60);
    EXPECT_EQ(changes.size(), 0);
    EXPECT_EQ(levelTaps() + alignmentTaps(), 0);
    // A label of blanks trims to nothing and is stored as no label, not as an empty one.
    timer.start(60, QStringLiteral("   "));
    EXPECT_FALSE(timer.label());
    changes.clear();
    timer.extend(0);
    timer.extend(-1);
    EXPECT_EQ(changes.size(), 0);
    // Reset taps even with nothing set.
    timer.reset();
    // The reset above brought the timer to its empty state; its tap is forgotten so that the next
    // reset is counted alone.
    forgetTaps();
    timer.reset();
    EXPECT_EQ(alignmentTaps(), 1);
}

TEST_F(TimerControllerTest, TheFinishSoundsTapsAndNotifies)
{
    const struct
    {
        const char *name;
        double seconds;
        std::optional<QString> label;
        double extension;
        bool sound;
        // The body names the whole length with extensions, not the length first asked for: 1500 +
        // 60 = 1560 s reads 26:00. The last field says whether the notice may sound.
        UserNotifications::Content expected;
    } cases[] = {
        {"named", 3, QStringLiteral("tea"), 0, true,
            {QStringLiteral("tea: timer finished"), QStringLiteral("0:03 is up."), true}},
        {"unnamed, extended", 1500, std::nullopt, 60, true,
            {QStringLiteral("Timer finished"), QStringLiteral("26:00 is up."), true}},
        {"silent", 60, std::nullopt, 0, false,
            {QStringLiteral("Timer finished"), QStringLiteral("1:00 is up."), false}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Settings::shared().setTimerSound(c.sound);
        // The recorders live for the whole test, so entries of the case before would spoil the
        // counts.
        notices->posted.clear();
        sounds->played.clear();
        TimerController &timer = TimerController::shared();
        timer.start(c.seconds, c.label);
        if (c.extension > 0)
            timer.extend(c.extension);
        // Starting and extending tap too; the two taps expected below must come from the finish
        // alone.
        forgetTaps();
        scheduler->advance(qint64((c.seconds + c.extension) * 1000));
        // Must be an ASSERT, since first() on an empty list is not allowed.
        ASSERT_EQ(notices->posted.size(), 1);
        EXPECT_EQ(notices->posted.first().title, c.expected.title);
        EXPECT_EQ(notices->posted.first().body, c.expected.body);
        EXPECT_EQ(notices->posted.first().sound, c.expected.sound);
        EXPECT_EQ(sounds->played,
            c.sound ? QStringList {QString::fromLatin1(TimerController::kFinishSound)} : QStringList {});
        // The double tap of the confirmation.
        scheduler->advance(Haptics::kSecondTapDelayMs);
        EXPECT_EQ(levelTaps(), 2);
        // Leaves no total, label or announcement behind for the next case.
        timer.reset();
    }
}
