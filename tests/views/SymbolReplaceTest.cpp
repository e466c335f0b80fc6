// The replace effect of a changing symbol: the old glyph shrinks and fades while the new one
// grows in, in place, on virtual time; an unchanged symbol and the render flag show at once;
// and the views that ask for the effect run it (also a peek whose payload changes while shown).
#include "MusicViewsFixture.h"
#include "NotchViewsFixture.h"
#include "services/BatteryMonitor.h"
#include "services/TimerController.h"
#include "support/VirtualScheduler.h"
#include "views/kit/ContentSlot.h"
#include "views/kit/NotchIconButtonStyle.h"
#include "views/kit/StyledButton.h"
#include "views/kit/SymbolReplaceTransition.h"
#include "views/kit/SymbolView.h"
#include "views/music/MusicDashboard.h"
#include "views/music/MusicWidget.h"
#include "views/notch/ClosedView.h"
#include "views/notch/CutoutRow.h"
#include "views/notch/PeekView.h"
#include "views/peeks/BatteryPeek.h"
#include "views/peeks/LevelPeek.h"
#include "views/peeks/PeekContent.h"

#include <QLabel>
#include <gtest/gtest.h>

namespace {

constexpr qreal kPointSize = 40;
// The whole replace, to the first frame after its end.
constexpr qint64 kWholeMs = SymbolReplaceTransition::kDurationMs + Animator::kFrameMs;
// The two glyphs are told apart by channel alone, so the old one is pure red and the new one pure
// green. A colour that mixed the two would confuse the counts in glyphsIn.
const QColor kOld = QColor(255, 0, 0);
const QColor kNew = QColor(0, 255, 0);

// What a picture of one red glyph and one green glyph over black shows.
struct Glyphs
{
    int oldPixels = 0;
    int newPixels = 0;
    int newWidth = 0; // of the box around the new glyph's pixels
};

// Gives each pixel to the glyph whose channel is the stronger one, so where the glyphs overlap the
// pixel counts once, and not at all when red and green are equal. The floor of 24 keeps faint
// edges out: (200, 60, 0) counts as old, (20, 0, 0) as background.
Glyphs glyphsIn(const QImage &picture)
{
    Glyphs glyphs;
    // Starting past both ends lets the first green pixel set both edges, and leaves right at -1
    // when there is none.
    int left = picture.width(), right = -1;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            const QColor c = picture.pixelColor(x, y);
            if (c.red() > 24 && c.red() > c.green())
                ++glyphs.oldPixels;
            if (c.green() > 24 && c.green() > c.red()) {
                ++glyphs.newPixels;
                left = qMin(left, x);
                right = qMax(right, x);
            }
        }
    }
    // Both edges are inside the box, hence the + 1: green from column 10 to column 14 is 5 wide.
    // Without green pixels the width is 0, not a negative number.
    glyphs.newWidth = right < 0 ? 0 : right - left + 1;
    return glyphs;
}

class SymbolReplace : public ::testing::Test
{
protected:
    // Widgets are settled after the clock has moved, so that a picture taken next shows the frame
    // the new time calls for.
    void advance(qint64 ms)
    {
        scheduler->advance(ms);
        settleWidgets();
    }

    // As a fixture member it is in place before the test body makes its views and goes away after
    // they are destroyed, so no view here outlives the scheduler that drives its animation.
    ScopedVirtualScheduler scheduler;
};

} // namespace

TEST_F(SymbolReplace, AChangedSymbolShrinksTheOldGlyphAwayWhileTheNewOneGrowsInPlace)
{
    SymbolView view(QStringLiteral("play.fill"), kPointSize, kOld);
    view.setReplaceTransition(true);
    // The red count of the resting glyph is the measure for "smaller" at the midway picture below.
    const Glyphs before = glyphsIn(renderToPng(view, "symbol-replace-before", Qt::black));
    EXPECT_GT(before.oldPixels, 0);
    EXPECT_EQ(before.newPixels, 0);

    view.setSymbol(QStringLiteral("pause.fill"), kNew);
    // A reference to the view's own transition, so the checks below follow one object from its
    // start to its end. Virtual time has not moved since the change, which is why progress is
    // exactly 0 here.
    const SymbolReplaceTransition &replace = *view.replaceTransition();
    EXPECT_TRUE(replace.isRunning());
    EXPECT_EQ(replace.outgoingSymbol(), QStringLiteral("play.fill"));
    EXPECT_EQ(replace.progress(), 0);

    // A third of the way in, both glyphs must be on the picture together: red still there but less
    // than before, green already there but not yet at full size.
    advance(SymbolReplaceTransition::kDurationMs / 3);
    EXPECT_GT(replace.progress(), 0);
    EXPECT_LT(replace.progress(), 1);
    const Glyphs midway = glyphsIn(renderToPng(view, "symbol-replace-midway", Qt::black));
    EXPECT_GT(midway.oldPixels, 0) << "the old glyph is still fading out";
    EXPECT_LT(midway.oldPixels, before.oldPixels) << "and smaller";
    EXPECT_GT(midway.newPixels, 0) << "the new glyph is growing in";

    // A whole duration and a frame on top of the third already gone passes the end with time to
    // spare, so the finished state does not hang on rounding.
    advance(kWholeMs);
    EXPECT_FALSE(replace.isRunning());
    // A finished replace forgets the old symbol; an empty name means there is no glyph left to
    // draw on its way out.
    EXPECT_EQ(replace.outgoingSymbol(), QString());
    const Glyphs after = glyphsIn(renderToPng(view, "symbol-replace-after", Qt::black));
    EXPECT_EQ(after.oldPixels, 0);
    EXPECT_GT(after.newPixels, midway.newPixels);
    EXPECT_GT(after.newWidth, midway.newWidth) << "grown to its full size";
}

// Works on the transition alone, without a view, so the clock is advanced directly and there are
// no widgets to settle.
TEST_F(SymbolReplace, ChangingBackMidwayReversesFromWhereItStands)
{
    SymbolReplaceTransition replace;
    replace.setSymbol(QStringLiteral("play.fill"));
    EXPECT_FALSE(replace.isRunning()) << "the first symbol simply shows";
    replace.setSymbol(QStringLiteral("pause.fill"));
    scheduler->advance(SymbolReplaceTransition::kDurationMs / 3);
    // Kept before turning back, because the next setSymbol changes the progress.
    const qreal p = replace.progress();

    // Going back to the glyph that is leaving swaps the two roles instead of starting at 0. With p
    // = 0.3, play.fill was 0.3 of the way out and becomes 0.7 of the way in, while pause.fill
    // turns from 0.3 in to 0.7 out.
    replace.setSymbol(QStringLiteral("play.fill"));
    EXPECT_EQ(replace.outgoingSymbol(), QStringLiteral("pause.fill"));
    EXPECT_DOUBLE_EQ(replace.progress(), 1 - p);
    // Each glyph keeps the size and opacity it had.
    EXPECT_DOUBLE_EQ(
        SymbolReplaceTransition::incomingLook(1 - p).scale, SymbolReplaceTransition::outgoingLook(p).scale);
    // The check above follows the scale of the glyph that returns, this one the opacity of the
    // glyph that now leaves. Both hold only while the outgoing look mirrors the incoming one, so a
    // change to one curve needs the same change to the other.
    EXPECT_DOUBLE_EQ(
        SymbolReplaceTransition::outgoingLook(1 - p).opacity, SymbolReplaceTransition::incomingLook(p).opacity);
    scheduler->advance(kWholeMs);
    EXPECT_FALSE(replace.isRunning());
    EXPECT_EQ(replace.symbol(), QStringLiteral("play.fill"));
}

TEST_F(SymbolReplace, AnUnchangedSymbolRedrawsAtOnce)
{
    // A new colour or text with the same symbol, and a first symbol, never animate.
    SymbolView view(QString(), kPointSize, kOld);
    // Switched on before the first symbol arrives, so that the missing animation is down to there
    // being no earlier symbol and not to the effect being off.
    view.setReplaceTransition(true);
    view.setSymbol(QStringLiteral("play.fill"), kOld);
    EXPECT_FALSE(view.replaceTransition()->isRunning()) << "from no symbol";
    view.setSymbol(QStringLiteral("play.fill"), kNew);
    EXPECT_FALSE(view.replaceTransition()->isRunning());
    // No time has passed since the recolouring, so a single red pixel left here would mean the old
    // colour was still being drawn.
    const Glyphs shown = glyphsIn(renderToPng(view, "symbol-replace-recoloured", Qt::black));
    EXPECT_EQ(shown.oldPixels, 0);
    EXPECT_GT(shown.newPixels, 0);

    // The same rule for a button, where the colour travels inside the label: a label that differs
    // in colour but not in symbol must not start a replace.
    StyledButton button(ButtonLabel::ofSymbol(QStringLiteral("shuffle"), 11, kOld),
        std::make_unique<NotchIconButtonStyle>(22, NotchIconButtonStyle::kDefaultPressedScale));
    button.setReplaceTransition(true);
    button.setLabel(ButtonLabel::ofSymbol(QStringLiteral("shuffle"), 11, kNew));
    EXPECT_FALSE(button.replaceTransition()->isRunning());
    // First from a symbol to a text, then from one text to another. The check stands after both
    // steps with the clock unmoved between them.
    ButtonLabel text = ButtonLabel::ofText(QStringLiteral("Play"));
    button.setLabel(text);
    text.text = QStringLiteral("Pause");
    button.setLabel(text);
    EXPECT_FALSE(button.replaceTransition()->isRunning()) << "a text label has no symbol to replace";

    // Without the effect switched on nothing animates either.
    SymbolView plain(QStringLiteral("play.fill"), kPointSize, kOld);
    // Without the switch there is no transition object at all, so replaceTransition() has to be
    // tested for null before it is used on a view that may not have asked for the effect.
    plain.setSymbol(QStringLiteral("pause.fill"), kNew);
    EXPECT_EQ(plain.replaceTransition(), nullptr);
}

TEST_F(SymbolReplace, RenderModeShowsTheEndAtOnce)
{
    // Declared before the views, so it is still in force when they are destroyed at the end of the
    // test.
    ScopedRenderMode render;
    SymbolView view(QStringLiteral("play.fill"), kPointSize, kOld);
    view.setReplaceTransition(true);
    view.setSymbol(QStringLiteral("pause.fill"), kNew);
    // The transition object exists in render mode too, but it is already at its end: the picture
    // below is taken without advancing the clock and must hold the new glyph alone.
    EXPECT_FALSE(view.replaceTransition()->isRunning());
    const Glyphs shown = glyphsIn(renderToPng(view, "symbol-replace-render", Qt::black));
    EXPECT_EQ(shown.oldPixels, 0);
    EXPECT_GT(shown.newPixels, 0);

    StyledButton button(ButtonLabel::ofSymbol(QStringLiteral("play.fill"), 16, kOld),
        std::make_unique<NotchIconButtonStyle>(28, NotchIconButtonStyle::kDefaultPressedScale));
    button.setReplaceTransition(true);
    button.setLabel(ButtonLabel::ofSymbol(QStringLiteral("pause.fill"), 16, kNew));
    EXPECT_FALSE(button.replaceTransition()->isRunning());
    EXPECT_EQ(glyphsIn(renderToPng(button, "symbol-replace-render-button", Qt::black)).oldPixels, 0);
}

namespace {

// GoogleTest names a suite after its fixture class, so an empty subclass gives these tests their
// own suite on the shared music fixture.
class SymbolReplaceInMusic : public MusicViewsFixture
{
};

} // namespace

TEST_F(SymbolReplaceInMusic, PlayAndPauseMorphIntoEachOtherInTheWidgetAndTheDashboard)
{
    // Playback is on before the views are built, so both buttons start with pause.fill and the
    // change below runs from pause to play.
    playFixture(true);
    auto widget = std::make_unique<MusicWidget>(*vm, *launcher, 165);
    widget->resize(300, 110);
    auto dashboard = std::make_unique<MusicDashboard>(*vm, *launcher, MusicDashboard::kInset);
    dashboard->resize(640, 260);
    showOffscreen(*widget);
    showOffscreen(*dashboard);
    const QList<StyledButton *> buttons {widget->playPauseButton(), dashboard->playPauseButton()};
    for (StyledButton *button : buttons) {
        // Asserted, not just expected, since the next line would dereference a null pointer if a
        // view had not asked for the effect.
        ASSERT_TRUE(button->replaceTransition());
        EXPECT_FALSE(button->replaceTransition()->isRunning()) << "the first state simply shows";
    }

    // One change at the player has to reach both views. The outgoing symbol checked below shows
    // that each button started its replace from pause.fill and did not just swap the glyph.
    media().setPlaying(false);
    settle();
    for (StyledButton *button : buttons) {
        EXPECT_EQ(button->label().symbol, QStringLiteral("play.fill"));
        EXPECT_EQ(button->replaceTransition()->outgoingSymbol(), QStringLiteral("pause.fill"));
    }
    advance(SymbolReplaceTransition::kDurationMs / 3);
    renderToPng(*widget->playPauseButton(), "music-widget-play-replace-midway", Qt::black);
    for (StyledButton *button : buttons)
        EXPECT_TRUE(button->replaceTransition()->isRunning());
    advance(kWholeMs);
    for (StyledButton *button : buttons)
        EXPECT_FALSE(button->replaceTransition()->isRunning());
}

namespace {

class SymbolReplaceInPeeks : public MusicViewsFixture
{
protected:
    // The peeks are registered before a test builds its PeekView, and the destructor takes the
    // registrations back so they do not carry over into later tests of the same process.
    SymbolReplaceInPeeks() { PeekContent::registerPeeks(); }
    ~SymbolReplaceInPeeks() override { NotchContent::resetForTesting(); }
};

} // namespace

TEST_F(SymbolReplaceInPeeks, ANewPayloadWhileShownUpdatesThePeekInPlace)
{
    // Each case keeps the kind of activity and changes its payload. The second leaves the level at
    // 0.5 and mutes it, so the symbol must follow the mute flag too, and the third changes nothing
    // but the charging flag.
    const struct
    {
        LiveActivity first;
        LiveActivity next;
        QString from;
        QString to;
    } cases[] = {
        {LiveActivity::volume(0.2f, false), LiveActivity::volume(0.8f, false), "speaker.wave.1.fill",
            "speaker.wave.3.fill"},
        {LiveActivity::volume(0.5f, false), LiveActivity::volume(0.5f, true), "speaker.wave.2.fill",
            "speaker.slash.fill"},
        {LiveActivity::battery(50, false), LiveActivity::battery(50, true), BatteryMonitor::symbol(50, false),
            BatteryMonitor::symbol(50, true)},
    };
    for (const auto &c : cases) {
        vm->setActivity(c.first);
        PeekView peek(*vm);
        peek.resize(vm->contentSize(NotchStatus::peek).toSize());
        showOffscreen(peek);
        // A QPointer turns null when its widget is deleted. If the peek built a new view, the
        // comparison below would fail instead of matching a reused address.
        QPointer<QWidget> shown = peek.content();
        ASSERT_TRUE(shown);

        vm->setActivity(c.next);
        settle();
        ASSERT_EQ(peek.content(), shown.data()) << "the same view takes the new payload";
        auto *symbol = c.next.kind == LiveActivity::Kind::volume ? qobject_cast<LevelPeek *>(shown)->symbolView()
                                                                 : qobject_cast<BatteryPeek *>(shown)->symbolView();
        EXPECT_EQ(symbol->symbol(), c.to);
        EXPECT_EQ(symbol->replaceTransition()->outgoingSymbol(), c.from);
        advance(kWholeMs);
        EXPECT_FALSE(symbol->replaceTransition()->isRunning());
    }

    // The rest of the peek follows the payload too.
    vm->setActivity(LiveActivity::battery(50, false));
    PeekView battery(*vm);
    // The payload changes before the peek was ever sized or shown, and text and colour are read
    // straight away, so the update may not wait for a layout.
    vm->setActivity(LiveActivity::battery(15, false));
    auto *view = qobject_cast<BatteryPeek *>(battery.content());
    ASSERT_TRUE(view);
    EXPECT_EQ(view->levelLabel()->text(), QStringLiteral("15%"));
    EXPECT_EQ(view->symbolView()->color(), BatteryPeek::color(15, false));
    // A longer text still ends flush with the row's right edge once it is laid out again.
    battery.resize(vm->contentSize(NotchStatus::peek).toSize());
    showOffscreen(battery);
    vm->setActivity(LiveActivity::battery(100, false));
    settle();
    const QLabel *label = view->levelLabel();
    EXPECT_EQ(label->text(), QStringLiteral("100%"));
    EXPECT_EQ(label->width(), label->sizeHint().width());
    // QRect::right() is the last column inside the rectangle, so + 1 gives the edge: a label at x
    // 60 that is 40 wide has right 99 and ends at 100.
    EXPECT_EQ(label->geometry().right() + 1, view->row()->width()) << "placed again, not clipped";
    // A change of kind replaces the content, so view and label from above must not be used from
    // here on.
    vm->setActivity(LiveActivity::volume(0.5f, false));
    ASSERT_TRUE(qobject_cast<LevelPeek *>(battery.content())) << "another activity builds its own view";
    vm->setActivity(LiveActivity::volume(0.25f, false));
    EXPECT_DOUBLE_EQ(qobject_cast<LevelPeek *>(battery.content())->shownFill(), LevelPeek::fillWidth(0.25f, false));
}

namespace {

class SymbolReplaceInClosedNotch : public NotchViewsFixture
{
};

} // namespace

TEST_F(SymbolReplaceInClosedNotch, TheBatteryPillReplacesItsSymbol)
{
    makeRoot();
    BatteryMonitor &battery = BatteryMonitor::shared();
    battery.setPresent(true);
    battery.setPluggedIn(false);
    battery.setPercentage(15);
    clock().runDue();
    auto *closed = qobject_cast<ClosedView *>(root->slot().content());
    ASSERT_TRUE(closed);
    auto *symbol = qobject_cast<SymbolView *>(closed->row().leading());
    // qobject_cast gives null for another type of widget, so this covers both the type of the
    // leading view and its having the effect.
    ASSERT_TRUE(symbol && symbol->replaceTransition());
    EXPECT_FALSE(symbol->replaceTransition()->isRunning()) << "the pill's first symbol simply shows";

    // The two levels must map to different symbols, otherwise no replace would start and the
    // outgoing symbol below would be empty.
    battery.setPercentage(10);
    clock().runDue();
    // The pill has to keep its view; a rebuilt one would show the new symbol as its first and have
    // nothing to replace.
    ASSERT_EQ(closed->row().leading(), symbol);
    EXPECT_EQ(symbol->symbol(), BatteryMonitor::symbol(10, false));
    EXPECT_EQ(symbol->replaceTransition()->outgoingSymbol(), BatteryMonitor::symbol(15, false));
}

TEST_F(SymbolReplaceInClosedNotch, TheTimerPillReplacesItsSymbolWhenThePauseComes)
{
    settings().setShowTimer(true);
    TimerController &timer = TimerController::shared();
    // Halfway through a running countdown, and set before the root is made, so the pill's first
    // symbol is timer and the pause is the first change it sees.
    timer.setTotal(60);
    timer.setRemaining(30);
    timer.setRunning(true);
    clock().runDue();
    makeRoot();
    auto *closed = qobject_cast<ClosedView *>(root->slot().content());
    ASSERT_TRUE(closed);
    auto *symbol = qobject_cast<SymbolView *>(closed->row().leading());
    ASSERT_TRUE(symbol && symbol->replaceTransition());

    timer.setRunning(false);
    clock().runDue();
    ASSERT_EQ(closed->row().leading(), symbol);
    EXPECT_EQ(symbol->symbol(), QStringLiteral("pause.fill"));
    EXPECT_EQ(symbol->replaceTransition()->outgoingSymbol(), QStringLiteral("timer"));
}
