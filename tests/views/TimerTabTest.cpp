// The timer tab: the preset plan, the field, the timer view's states and their pictures.
#include "WidgetTabsFixture.h"

#include "services/TimerController.h"
#include "views/kit/StyledButton.h"
#include "views/widgets/TimerWidget.h"

#include <QLineEdit>

namespace {

using Plan = TimerWidget::PresetPlan;

// Seconds, while the settings take minutes: 60 is one minute, 3600 an hour.
const QList<double> kSix {60, 300, 600, 1500, 1800, 3600};

// The tests drive one shared timer and read the view built on it. Time moves only where a test
// advances the fixture's clock, in milliseconds, so exact values can be compared. That `clock()`
// is not `TimerController::clock`, which formats seconds as text.
class TimerTabTest : public WidgetTabsFixture
{
protected:
    TimerController &timer() { return TimerController::shared(); }
    // A tab whose presets have `reader` inside the 6-point padding.
    std::unique_ptr<TimerWidget> tab(QSizeF reader)
    {
        // Padding is added to the width alone; the height goes in as given. A reader of 200 by 110
        // therefore makes a tab 110 high.
        return make<TimerWidget>(QSize(int(reader.width() + 2 * TimerWidget::kPaddingX), int(reader.height())));
    }
};

} // namespace

TEST_F(TimerTabTest, ThePresetPlanFitsColumnsRowsAndTheFieldToTheSpace)
{
    const struct
    {
        QList<double> presets;
        QSizeF size;
        // In order: the presets kept, columns, rows, and whether the field fits. With six presets
        // at width 200, a height of 100 leaves no room for the field and 110 does. A width of 70
        // gives one column and keeps the first three presets. Even 20 by 10 keeps one button, and
        // a lone preset still gets two columns.
        Plan expected;
    } cases[] = {
        {kSix, {200, 100}, {kSix, 3, 2, false}},
        {kSix, {200, 110}, {kSix, 3, 2, true}},
        {kSix, {70, 100}, {{60, 300, 600}, 1, 3, false}},
        {{60, 300, 600, 1500}, {200, 200}, {{60, 300, 600, 1500}, 2, 2, true}},
        {{60, 300, 600, 1500, 1800}, {200, 110}, {{60, 300, 600, 1500, 1800}, 3, 2, true}},
        {kSix, {20, 10}, {{60}, 1, 1, false}},
        {{60}, {200, 200}, {{60}, 2, 1, true}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TimerWidget::plan(c.presets, c.size), c.expected) << c.size.width() << "x" << c.size.height();

    // Five presets in three columns: the second row ends in one clear place.
    auto five = (Settings::shared().setTimerPresets({1, 5, 10, 25, 30}), tab({200, 110}));
    // The indexes below rely on five buttons: 0 to 2 fill the first row, 3 and 4 the second, so
    // the last stands in the middle column and button 2 in the right one.
    ASSERT_EQ(five->presetButtons().size(), 5);
    const QRect last = five->presetButtons().last()->geometry();
    const QRect above = five->presetButtons()[2]->geometry();
    EXPECT_EQ(last.top(), above.top() + int(TimerWidget::kButtonHeight + TimerWidget::kGridSpacing));
    // 39 is the step from one column's left edge to the next, so the short row keeps the grid's
    // columns instead of being centred or stretched.
    EXPECT_EQ(last.left(), five->presetButtons()[3]->geometry().left() + 39);
    EXPECT_LT(last.right(), above.right());
}

TEST_F(TimerTabTest, PresetButtonsStartTheirDurationAndCaptionItInMinutesOrHours)
{
    // The two values lie on either side of an hour. 90 minutes is captioned "1h", the part hour
    // dropped, but the timer started below still runs the full 90 * 60 = 5400 seconds.
    Settings::shared().setTimerPresets({59, 90});
    auto view = tab({200, 110});
    ASSERT_EQ(view->presetButtons().size(), 2);
    EXPECT_EQ(view->presetButtons()[0]->label().text, "59m");
    EXPECT_EQ(view->presetButtons()[1]->label().text, "1h");
    EXPECT_EQ(view->presetButtons()[1]->toolTip(), "Start a 1h timer");
    click(*view->presetButtons()[1]);
    EXPECT_EQ(timer().total(), 5400);
    EXPECT_FALSE(timer().label());
    EXPECT_TRUE(view->showsTimer());
}

TEST_F(TimerTabTest, TheFieldStartsWhatItReadsAndKeepsWhatItCannot)
{
    auto view = tab({200, 110});
    ASSERT_TRUE(view->field());
    EXPECT_EQ(view->field()->placeholderText(), "25 focus");
    EXPECT_EQ(view->field()->toolTip(),
        QStringLiteral(
            "Minutes by default. \"90s\", \"1:30\" and \"2h\" work too; anything else becomes the timer's name."));

    // Text without a duration starts nothing and stays in the field, so the user can correct it. A
    // total of 0 stands for no timer.
    view->field()->setText(QStringLiteral("focus"));
    view->submit();
    EXPECT_EQ(timer().total(), 0);
    EXPECT_EQ(view->field()->text(), "focus");

    const struct
    {
        // The name may stand before or after the duration, and is absent when only a duration is
        // typed. "1:30:00" is 3600 + 1800 = 5400 seconds; "30h" would be 108000 and is held to a
        // day, 86400.
        const char *typed;
        double total;
        std::optional<QString> label;
        const char *clock;
    } cases[] = {
        {"25 focus", 1500, QStringLiteral("focus"), "25:00"},
        {"Tea 90s", 90, QStringLiteral("Tea"), "1:30"},
        {"1:30:00", 5400, std::nullopt, "1:30:00"},
        {"30h", 86400, std::nullopt, "24:00:00"},
    };
    for (const auto &c : cases) {
        timer().reset();
        clock().advance(1000); // the presets' view is back
        ASSERT_TRUE(view->field()) << c.typed;
        view->field()->setText(QString::fromUtf8(c.typed));
        view->submit();
        EXPECT_EQ(timer().total(), c.total) << c.typed;
        EXPECT_EQ(timer().label(), c.label) << c.typed;
        // Read before the clock moves, so what remains is still the whole total. Hours appear in
        // the text only from one hour on: 90 seconds read "1:30".
        EXPECT_EQ(TimerController::clock(timer().remaining()), QString::fromLatin1(c.clock));
        clock().advance(1000);
        timer().reset();
        clock().advance(1000);
        // Text that was understood is gone once the presets return, unlike the refused "focus"
        // above.
        EXPECT_EQ(view->field()->text(), QString()) << c.typed;
    }
}

TEST_F(TimerTabTest, TheTimerViewFollowsRunningPausedAndFinished)
{
    auto view = tab({200, 110});
    timer().start(300, QStringLiteral("Focus"));
    EXPECT_EQ(view->arcFraction(), 1); // full from the start
    clock().advance(1500); // the arc moved over a tick
    ASSERT_TRUE(view->showsTimer());
    EXPECT_EQ(view->playPauseButton()->label().symbol, "pause.fill");
    EXPECT_EQ(view->playPauseButton()->toolTip(), "Pause");
    EXPECT_EQ(view->ringTint(), Ink::accent());
    // After 1.5 seconds one whole second has been counted, leaving 299 of 300. The other half
    // second gives the arc time to arrive, which is why the tolerance can be so small.
    EXPECT_NEAR(view->arcFraction(), 299.0 / 300, 1e-9);

    // Pausing changes the symbol, help and ring colour at once; no clock step is needed before
    // reading them.
    timer().toggle();
    EXPECT_EQ(view->playPauseButton()->label().symbol, "play.fill");
    EXPECT_EQ(view->playPauseButton()->toolTip(), "Resume");
    EXPECT_EQ(view->ringTint(), Ink::secondary());

    timer().toggle();
    // Less than 300 seconds were left, so this step surely runs past the end.
    clock().advance(300'000);
    EXPECT_EQ(timer().remaining(), 0);
    EXPECT_EQ(view->ringTint(), Ink::overdue());
    EXPECT_FALSE(view->playPauseButton()->isEnabled());
    // The finished state shows immediately, but the arc needs one more ring step to reach zero.
    clock().advance(TimerWidget::kRingStepMs);
    EXPECT_EQ(view->arcFraction(), 0);

    // "+1" on a finished timer: paused at 1:00 with a grey ring.
    click(*view->extendButton());
    // The added minute does not restart the timer: 0 + 60 seconds wait, paused, and the play
    // button works again because there is something left to run.
    EXPECT_FALSE(timer().isRunning());
    EXPECT_EQ(timer().remaining(), 60);
    EXPECT_TRUE(view->playPauseButton()->isEnabled());
    EXPECT_EQ(view->ringTint(), Ink::secondary());

    click(*view->stopButton());
    EXPECT_EQ(timer().total(), 0);
    // Stopping clears the timer at once, while the presets are looked for only after the view has
    // had a second to change back.
    clock().advance(1000);
    EXPECT_FALSE(view->showsTimer());
    EXPECT_EQ(view->presetButtons().size(), 6);
}

TEST_F(TimerTabTest, PicturesOfTheGridAndTheTimerStates)
{
    const ScopedRenderMode render;
    const QSizeF reader(200, 110);
    {
        auto grid = tab(reader);
        // In render mode there is no line edit, so the checks below go by `fieldRect()` and the
        // painted pixels instead.
        EXPECT_FALSE(grid->field());
        const QImage picture = renderToPng(*grid, QStringLiteral("timer-tab-grid"), Qt::black);
        const QRectF field = grid->fieldRect();
        EXPECT_EQ(field.width(), reader.width());
        EXPECT_TRUE(
            near(pixelAt(picture, {field.left() + 8, field.center().y()}), QColor::fromRgbF(0.06, 0.06, 0.06), 3));
        EXPECT_TRUE(holds(picture, field, Ink::faint(), 40)); // "25 focus"
        const QRectF first = grid->presetButtons().first()->geometry();
        // A point near the button's corner, clear of the caption, so that only the fill is
        // measured.
        EXPECT_TRUE(near(pixelAt(picture, first.topLeft() + QPointF(4, 11)), QColor::fromRgbF(0.075, 0.075, 0.075), 3));
        EXPECT_TRUE(holds(picture, first, Qt::white, 30));
    }
    const struct
    {
        const char *name;
        // Each step continues from the state the one before left in the shared timer, so the order
        // of the entries matters. The first leaves 1500 - 60 = 1440 seconds, the second pauses
        // there, and the third resumes and runs 1500 seconds, past the end.
        std::function<void()> reach;
        QColor ring;
        QColor clock;
    } states[] = {
        {"timer-tab-running",
            [&] {
                timer().start(1500, QStringLiteral("Focus block"));
                clock().advance(60'000);
            },
            Ink::accent(), Qt::white},
        {"timer-tab-paused", [&] { timer().toggle(); }, Ink::secondary(), Qt::white},
        {"timer-tab-finished",
            [&] {
                timer().toggle();
                clock().advance(1500'000);
            },
            Ink::overdue(), Ink::overdue()},
    };
    for (const auto &state : states) {
        // The state is reached before the view exists, so a new view has to take its looks from
        // the timer as it stands, not from a change it watched.
        state.reach();
        auto view = tab(reader);
        ASSERT_TRUE(view->showsTimer()) << state.name;
        const QImage picture = renderToPng(*view, QString::fromLatin1(state.name), Qt::black);
        const QRectF ring = view->ringRect();
        EXPECT_EQ(ring.size(), QSizeF(60, 60));
        // Just right of the top the arc begins; at zero only the grey track is left.
        const QColor top = state.ring == Ink::overdue() ? Ink::groove() : state.ring;
        EXPECT_TRUE(near(pixelAt(picture, {ring.center().x() + 3, ring.top() + 2}), top, 30)) << state.name;
        // The inset leaves the middle 36 by 20 points of the 60-point ring, inside the arc, so the
        // colour found there comes from the clock's text.
        EXPECT_TRUE(holds(picture, ring.adjusted(12, 20, -12, -20), state.clock, 30)) << state.name;
    }
    EXPECT_FALSE(timer().isRunning());
    EXPECT_EQ(TimerController::clock(timer().remaining()), "0:00");
}
