// The closed notch's one accessory beside the camera housing: which one shows, what its two
// sides say, and how it looks.
#include "NotchViewsFixture.h"
#include "views/kit/ContentSlot.h"
#include "views/kit/KitLabel.h"
#include "views/kit/SlotPhaseEffect.h"
#include "views/kit/SymbolView.h"
#include "views/kit/Visualizer.h"
#include "views/music/MusicContent.h"
#include "views/notch/ClosedView.h"
#include "views/notch/CutoutRow.h"
#include "views/peeks/Artwork.h"

#include <QPainter>

namespace {

// A registered accessory side: a block of one colour, so pictures show where it lands.
class Marker : public QWidget
{
public:
    // Qt widgets have no size of their own at first, so the size given here comes back as the size
    // hint, which the row uses to place the block. A {30, 12} marker therefore takes up exactly 30
    // by 12.
    Marker(QColor color, QSize size)
        : m_color(color)
        , m_size(size)
    {
    }
    QSize sizeHint() const override { return m_size; }

protected:
    // The painter is a temporary that ends with this statement, so painting is finished before the
    // event handler returns, as Qt requires.
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), m_color); }

private:
    QColor m_color;
    QSize m_size;
};

// The helpers change the shared controllers and settings, then run the clock so the view model
// hears of it. The accessors dereference their casts unchecked: call them only after makeRoot(),
// while the notch is closed and the side in question holds the kind of widget named.
class NotchClosedView : public NotchViewsFixture
{
protected:
    ClosedView &closedView() { return *qobject_cast<ClosedView *>(root->slot().content()); }
    // Fits the timer and battery pills, whose trailing side is a label. Music has a Visualizer
    // there, and the battery has nothing once its percentage is switched off.
    QString trailingText() { return qobject_cast<KitLabel *>(closedView().row().trailing())->text(); }
    QString leadingSymbol() { return qobject_cast<SymbolView *>(closedView().row().leading())->symbol(); }

    // Every call sets all of the timer's state, and `announcing` falls back to false, so a later
    // case never inherits the announcement of an earlier one.
    void runTimer(double total, double remaining, bool running, bool announcing = false)
    {
        settings().setShowTimer(true);
        TimerController &timer = TimerController::shared();
        timer.setTotal(total);
        timer.setRemaining(remaining);
        timer.setRunning(running);
        timer.setAnnouncingFinish(announcing);
        clock().runDue(); // the view model relays the controller's changes one turn later
    }
    // Present but unplugged, because a low charge is to bring up the accessory without any
    // charging involved. The tests use 9, 12, 15 and 20 percent.
    void lowBattery(int percent)
    {
        BatteryMonitor &battery = BatteryMonitor::shared();
        battery.setPresent(true);
        battery.setPluggedIn(false);
        battery.setPercentage(percent);
        clock().runDue();
    }
    void playMusic()
    {
        MediaController::shared().setTrack(track(QStringLiteral("Song")));
        MediaController::shared().setPlaying(true);
        clock().runDue();
    }
};

class NotchClosedViewPicture : public NotchClosedView
{
protected:
    // Held as a member so that the mode lasts for the whole test body and ends before the base
    // fixture is taken down.
    ScopedRenderMode m_render;
};

} // namespace

// Each step adds a state without removing the earlier ones, so the winner has beaten everything
// set so far: unlock glyphs, then timer, music, battery and ticker.
TEST_F(NotchClosedView, AccessoriesTakePrecedenceInTheirFixedOrder)
{
    makeRoot();
    EXPECT_EQ(closedView().accessory(), ClosedView::Accessory::none);
    EXPECT_EQ(closedView().row().leading(), nullptr);

    lowBattery(20);
    EXPECT_EQ(closedView().accessory(), ClosedView::Accessory::battery);
    // The ticker arrives while the battery already shows. An unchanged accessory is the proof
    // here, since the ticker would otherwise have taken its place.
    StocksController::shared().setQuotesForTesting({{QStringLiteral("AAPL"), quote(QStringLiteral("AAPL"))}});
    settings().setShowStocks(true);
    clock().runDue();
    EXPECT_EQ(closedView().accessory(), ClosedView::Accessory::battery) << "battery before the ticker";
    playMusic();
    EXPECT_EQ(closedView().accessory(), ClosedView::Accessory::media) << "compact media before the battery";
    runTimer(300, 120, true);
    EXPECT_EQ(closedView().accessory(), ClosedView::Accessory::timer) << "a running timer before music";
    UnlockCoordinator::shared().setPhase(UnlockCoordinator::Phase::success);
    clock().runDue();
    EXPECT_EQ(closedView().accessory(), ClosedView::Accessory::unlockGlyphs);
    // Nothing touches the timer in between. It comes back only because the choice is made again
    // from the states that still hold.
    UnlockCoordinator::shared().setPhase(UnlockCoordinator::Phase::idle);
    clock().runDue();
    EXPECT_EQ(closedView().accessory(), ClosedView::Accessory::timer) << "the glyphs leave, the timer returns";
}

TEST_F(NotchClosedView, TimerPillSaysWhatTheTimerIsDoing)
{
    struct Case
    {
        double remaining;
        bool running;
        // An announced finish keeps the pill up by itself: the first case has nothing remaining
        // and is not running, yet still counts as a timer.
        bool announcing;
        const char *symbol;
        // Hours appear only when there are some, and minutes are then padded: 3725 s is 3600 + 120
        // + 5, so "1:02:05", while 600 s reads "10:00".
        const char *text;
    };
    const Case cases[] {
        {0, false, true, "bell.fill", "done"},
        {95, true, false, "timer", "1:35"},
        {94.2, true, false, "timer", "1:35"}, // seconds are rounded up
        {600, false, false, "pause.fill", "10:00"},
        {3725, true, false, "timer", "1:02:05"},
    };
    // One root serves all cases, so from the second case on this checks that a pill already
    // showing changes its symbol and text, not just that a new one is built correctly.
    makeRoot();
    for (const Case &c : cases) {
        // The total of 4000 is above the longest remaining time, 3725, so no case asks for more
        // time than the timer has.
        runTimer(4000, c.remaining, c.running, c.announcing);
        // Stops the test on a wrong accessory, before the helpers below dereference a cast to the
        // wrong kind of widget.
        ASSERT_EQ(closedView().accessory(), ClosedView::Accessory::timer);
        EXPECT_EQ(leadingSymbol(), QLatin1String(c.symbol)) << c.remaining;
        EXPECT_EQ(trailingText(), QLatin1String(c.text)) << c.remaining;
    }
}

TEST_F(NotchClosedView, BatteryPillShowsItsPercentageOnlyWhenAskedTo)
{
    makeRoot();
    lowBattery(12);
    EXPECT_EQ(leadingSymbol(), QStringLiteral("battery.0percent"));
    EXPECT_EQ(trailingText(), QStringLiteral("12%"));
    EXPECT_EQ(qobject_cast<SymbolView *>(closedView().row().leading())->color(), QColor::fromRgbF(1.0, 0.35, 0.3));
    // The option concerns only the trailing side. The symbol must stay, and the side becomes null
    // rather than an empty label.
    settings().setShowBatteryPercentage(false);
    clock().runDue();
    EXPECT_EQ(leadingSymbol(), QStringLiteral("battery.0percent"));
    EXPECT_EQ(closedView().row().trailing(), nullptr);
}

TEST_F(NotchClosedView, MusicAtRestWhenTheVisualiserIsNotToAnimate)
{
    // Set before the root exists, so the visualiser has to read the option when it is built. The
    // later switch covers the other path, a change while it shows.
    settings().setAnimateClosedVisualiser(false);
    makeRoot();
    playMusic();
    auto *visualizer = qobject_cast<Visualizer *>(closedView().row().trailing());
    ASSERT_TRUE(visualizer);
    EXPECT_FALSE(visualizer->isActive());
    settings().setAnimateClosedVisualiser(true);
    clock().runDue();
    // Asked of the same pointer as before, so the option has to reach the existing visualiser.
    EXPECT_TRUE(visualizer->isActive());
}

TEST_F(NotchClosedView, RestingOnTheArtworkPreviewsTheTrack)
{
    makeRoot();
    playMusic();
    QWidget *artwork = closedView().row().leading();
    ASSERT_TRUE(artwork);
    EXPECT_EQ(artwork->size(), QSize(11, 11)) << "notch height less 13";
    // There is no real pointer in the test, so the enter event is made by hand. sendEvent()
    // delivers it at once, which is why the preview can be checked without running the clock.
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
    QApplication::sendEvent(artwork, &enter);
    EXPECT_TRUE(vm->artworkPreview());
    EXPECT_EQ(vm->status(), NotchStatus::peek);
}

TEST_F(NotchClosedView, TheArtworkSpotShowsTheCurrentArtworkAndFollowsItsChanges)
{
    MusicContent::registerViews(launcher);
    QImage red(40, 40, QImage::Format_RGB32);
    red.fill(Qt::red);
    // The first picture is in place before the root, so the artwork must start with it. The blue
    // one later arrives through the change relay.
    MediaController::shared().setArtwork(red);
    makeRoot();
    playMusic();
    auto *artwork = closedView().row().leading()->findChild<Artwork *>();
    ASSERT_TRUE(artwork);
    EXPECT_EQ(artwork->size(), QSize(11, 11));
    EXPECT_EQ(artwork->cornerRadius(), 6);
    EXPECT_EQ(artwork->image(), red);

    QImage blue = red.copy();
    blue.fill(Qt::blue);
    MediaController::shared().setArtwork(blue);
    clock().runDue();
    // Comparing pointers shows that a new cover reuses the widget. A rebuilt one would start the
    // row's transition again at each change of artwork.
    ASSERT_EQ(closedView().row().leading()->findChild<Artwork *>(), artwork) << "updated in place";
    EXPECT_EQ(artwork->image(), blue);
}

TEST_F(NotchClosedView, AnAccessoryOfAnotherAreaShowsOnceRegisteredAndNothingBefore)
{
    settings().setShowSports(true);
    SportsController::shared().setGamesForTesting({liveGame()});
    makeRoot();
    EXPECT_EQ(closedView().accessory(), ClosedView::Accessory::sportsScore);
    // The accessory is chosen from the game alone, but its sides come from a registered factory.
    // Without one both stay null while the notch keeps the width.
    EXPECT_EQ(closedView().row().leading(), nullptr);
    EXPECT_EQ(closedView().row().trailing(), nullptr);
    EXPECT_EQ(vm->contentSize(NotchStatus::closed).width(), 306) << "still widened for the score";

    std::vector<bool> sides;
    NotchContent::setAccessory(NotchContent::Accessory::sportsScore, [&](NotchViewModel &, bool leading) {
        sides.push_back(leading);
        return new Marker(leading ? Qt::red : Qt::green, {30, 12});
    });
    // The score is taken away and brought back so that the row builds its sides again, this time
    // with the factory in place.
    SportsController::shared().setGamesForTesting({});
    clock().runDue();
    SportsController::shared().setGamesForTesting({liveGame()});
    clock().runDue();
    // An exact match also rules out extra calls: the factory runs once per side, leading first.
    EXPECT_EQ(sides, (std::vector<bool> {true, false}));
    // (306 − 14 − 200) / 2 = 46 per side; the leading side sits at its left edge, the trailing
    // one at its right edge, centred vertically.
    EXPECT_EQ(closedView().row().sideWidth(), 46);
    // Vertically (24 − 12) / 2 = 6. The row is 306 − 14 = 292 wide, so the trailing block ends at
    // 292.
    EXPECT_EQ(closedView().row().leading()->geometry(), QRect(0, 6, 30, 12));
    EXPECT_EQ(closedView().row().trailing()->geometry(), QRect(292 - 30, 6, 30, 12));
}

TEST_F(NotchClosedView, AccessoriesGrowOutOfNothingAndShrinkAwayOnTheRowsSpring)
{
    makeRoot();
    lowBattery(15);
    // A QPointer turns null when its widget is deleted, which lets the end of the test tell a
    // widget that has left from one that is merely hidden.
    QPointer<QWidget> battery = closedView().row().leading();
    // A widget without an effect reads as the default phase, which is the identity. A null widget
    // reads the same, so the checks on the effect and on the pointer itself are needed as well.
    auto phase = [](QWidget *widget) {
        auto *effect = widget ? qobject_cast<SlotPhaseEffect *>(widget->graphicsEffect()) : nullptr;
        return effect ? effect->phase() : SlotPhase {};
    };
    EXPECT_EQ(phase(battery).scale, CutoutRow::kHiddenScale) << "appearing";
    EXPECT_EQ(phase(battery).opacity, 0);
    clock().advance(80);
    EXPECT_GT(phase(battery).scale, 0.3);
    clock().advance(2000);
    settleWidgets();
    EXPECT_TRUE(phase(battery).isIdentity());
    EXPECT_EQ(battery->graphicsEffect(), nullptr) << "drawn plainly once in";

    runTimer(300, 100, true);
    ASSERT_TRUE(battery) << "the battery symbol leaves with the spring";
    // The row already names the incoming widget as its leading side, while the outgoing one lives
    // on only for its transition.
    QWidget *timer = closedView().row().leading();
    EXPECT_NE(timer, battery.data());
    clock().advance(80);
    // Part of the way through, both are between their end states: the battery has begun to shrink
    // and the timer has begun to grow.
    EXPECT_LT(phase(battery).scale, 0.7);
    EXPECT_GT(phase(timer).scale, 0.3);
    clock().advance(2000);
    settleWidgets();
    EXPECT_FALSE(battery) << "gone once out";
}

// Pictures --------------------------------------------------------------------------------

TEST_F(NotchClosedViewPicture, TimerPillWidensTheNotchWithTheSymbolLeftAndTheTimeRight)
{
    // The timer runs before the root is made, so the pill is there from the start.
    runTimer(600, 245, true);
    makeRoot(760, 60);
    const QImage image = picture(QStringLiteral("notch-closed-timer"));
    // 200 + 120 content, + 14 flares: x 213…547 on the strip.
    EXPECT_EQ(vm->shapeSize(), QSizeF(334, 24));
    // At mid-height the flares are not part of the shape: 7 points fall away on each side, 213 + 7
    // = 220 and 547 − 7 = 540.
    EXPECT_EQ(opaqueRow(image, 12), std::make_pair(qreal(220), qreal(540)));
    // White ink only beside the housing: left of 227 + 53 and right of 480.
    auto inkIn = [&](qreal from, qreal to) {
        // Samples lie half a point apart, so the count is of samples, not points. The rows from 2
        // to 22 keep clear of the shape's upper and lower edge.
        int lit = 0;
        for (qreal x = from; x < to; x += 0.5)
            for (qreal y = 2; y < 22; y += 0.5)
                lit += pixelAt(image, {x, y}).value() > 128;
        return lit;
    };
    EXPECT_GT(inkIn(227, 280), 10) << "symbol";
    EXPECT_EQ(inkIn(280, 480), 0) << "nothing over the housing";
    EXPECT_GT(inkIn(480, 533), 10) << "time";
}

TEST_F(NotchClosedViewPicture, EachAccessoryDrawsBesideTheHousing)
{
    MusicContent::registerViews(launcher);
    NotchContent::setAccessory(NotchContent::Accessory::unlockGlyphs, [](NotchViewModel &, bool leading) {
        return new Marker(leading ? Qt::white : Qt::cyan, {12, 12});
    });
    NotchContent::setAccessory(NotchContent::Accessory::stockTicker, [](NotchViewModel &, bool leading) {
        return new Marker(leading ? Qt::yellow : Qt::green, {60, 10});
    });
    struct Case
    {
        const char *name;
        std::function<void()> arrange;
        // Both sides together, on top of 200 for the housing and 14 for the flares: the battery's
        // 96 gives a shape 310 wide.
        qreal extraWidth;
    };
    const Case cases[] {
        {"notch-closed-battery", [&] { lowBattery(9); }, 96},
        {"notch-closed-charging",
            [&] {
                BatteryMonitor::shared().setPresent(true);
                BatteryMonitor::shared().setPercentage(64);
                BatteryMonitor::shared().setCharging(true);
                vm->setDropTarget(false);
                // The callback is called by hand as if the power source had changed. It brings up
                // a peek, which has to go before the closed pill can be pictured.
                BatteryMonitor::shared().onPowerSourceChange()(true); // the charging glimpse
                vm->dismissPeekForTesting();
                clock().runDue();
            },
            96},
        {"notch-closed-music", [&] { playMusic(); }, 80},
        {"notch-closed-unlock",
            [&] {
                UnlockCoordinator::shared().setPhase(UnlockCoordinator::Phase::success);
                clock().runDue();
            },
            84},
        {"notch-closed-ticker",
            [&] {
                settings().setShowStocks(true);
                StocksController::shared().setQuotesForTesting(
                    {{QStringLiteral("AAPL"), quote(QStringLiteral("AAPL"))}});
                clock().runDue();
            },
            232},
    };
    for (const Case &c : cases) {
        remakeViewModel();
        c.arrange();
        makeRoot(760, 60);
        const QImage image = picture(QString::fromLatin1(c.name));
        EXPECT_EQ(vm->shapeSize(), QSizeF(214 + c.extraWidth, 24)) << c.name;
        // The strip's middle is 380. For the battery this is 380 − (100 + 48) = 232, and the right
        // edge mirrors it at 528.
        const qreal left = 380 - (100 + c.extraWidth / 2);
        EXPECT_EQ(opaqueRow(image, 12), std::make_pair(left, 760 - left)) << c.name;
        // Something lit on both sides of the housing, nothing over it.
        int leftInk = 0, middleInk = 0, rightInk = 0;
        for (qreal x = left + 7; x < 760 - left - 7; x += 0.5) {
            for (qreal y = 1; y < 23; y += 0.5) {
                // value() is the largest of the three channels, so a pure green or red marker
                // counts as fully lit just as white does.
                const bool lit = pixelAt(image, {x, y}).value() > 60;
                (x < 280 ? leftInk : x < 480 ? middleInk : rightInk) += lit;
            }
        }
        EXPECT_GT(leftInk, 0) << c.name;
        EXPECT_EQ(middleInk, 0) << c.name;
        EXPECT_GT(rightInk, 0) << c.name;
        // The root goes first, because the next round replaces the view model it was built on.
        root.reset();
    }
}
