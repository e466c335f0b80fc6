// The music takeover: texts, transport and mode buttons, the overflow menu, copy and back.
#include "views/music/MusicDashboard.h"
#include "MusicViewsFixture.h"
#include "views/kit/Marquee.h"
#include "views/kit/StyledButton.h"
#include "views/music/ProgressScrubber.h"

#include <QAccessible>
#include <QClipboard>
#include <QMenu>

namespace {

class MusicDashboardTest : public MusicViewsFixture
{
protected:
    // Opens the notch and the music takeover before building the view, because the view takes its
    // size from the opened notch. A test that wants a track from the start plays it before calling
    // this.
    std::unique_ptr<MusicDashboard> dashboard()
    {
        vm->setStatus(NotchStatus::opened);
        vm->openTakeover(NotchViewModel::Takeover::music);
        auto view = std::make_unique<MusicDashboard>(*vm, *launcher, MusicDashboard::kInset);
        view->resize(vm->contentSize(NotchStatus::opened).toSize());
        showOffscreen(*view);
        settle();
        return view;
    }
    // Marks disabled entries in their text, so one list comparison checks the wording, the order
    // and the enabled state together.
    static QStringList items(QMenu &menu)
    {
        QStringList texts;
        for (QAction *action : menu.actions())
            texts << action->text() + (action->isEnabled() ? "" : " (disabled)");
        return texts;
    }
};

} // namespace

// The tile puts the album in the place of a missing artist; the dashboard says "Nothing is
// playing" there even though a track is set, and keeps the album on its own line.
TEST_F(MusicDashboardTest, TextsComeFromTheTrackWithoutTheWidgetsFallbacks)
{
    const struct
    {
        const char *artist, *album;
        const char *artistLine, *albumLine;
    } cases[] = {
        {"A", "B", "A", "B"},
        {"A", "C", "A", ""}, // the album repeats the title
        {"", "B", "Nothing is playing", "B"},
    };
    for (const auto &c : cases) {
        playFixture(true, false, fixtureTrack("C", c.artist, c.album));
        auto view = dashboard();
        EXPECT_EQ(view->titleText(), "C");
        EXPECT_EQ(view->artistLine(), c.artistLine);
        EXPECT_EQ(view->albumLine(), c.albumLine);
        // An album line without text is also fully transparent, and one with text is fully opaque,
        // as soon as the view has settled.
        EXPECT_EQ(view->albumOpacity(), QString(c.albumLine).isEmpty() ? 0.0 : 1.0);
        EXPECT_EQ(view->marqueeKey(), fixtureTrack("C", c.artist, c.album).identity());
        // The title's marquee carries the same key as the view, which is the identity of the whole
        // track and not just its title.
        EXPECT_EQ(view->titleMarquee()->key(), view->marqueeKey());
    }
}

TEST_F(MusicDashboardTest, WithoutATrackTheTransportIsDisabledAndTheMenuOnlyOffersADisabledCopy)
{
    auto view = dashboard();
    EXPECT_EQ(view->titleText(), "Not playing");
    EXPECT_EQ(view->artistLine(), "Nothing is playing");
    EXPECT_EQ(view->albumLine(), "");
    EXPECT_EQ(view->marqueeKey(), "none");
    // All five buttons are off here, play and pause included, whereas the tile keeps play and
    // pause enabled without a track.
    for (StyledButton *button : {view->shuffleButton(), view->previousButton(), view->playPauseButton(),
             view->nextButton(), view->repeatButton()})
        EXPECT_FALSE(button->isEnabled());
    QMenu menu;
    view->fillMenu(menu);
    EXPECT_EQ(items(menu), QStringList {"Copy Title and Artist (disabled)"});
}

TEST_F(MusicDashboardTest, ModeButtonsSayWhenThePlayerCannotShuffleOrRepeat)
{
    playUndrivable();
    auto view = dashboard();
    EXPECT_FALSE(view->shuffleButton()->isEnabled());
    EXPECT_EQ(view->shuffleButton()->toolTip(), "Shuffle is not available for this player");
    EXPECT_EQ(view->repeatButton()->toolTip(), "Repeat is not available for this player");
    EXPECT_EQ(view->shuffleButton()->accessibleName(), "Shuffle");
    EXPECT_TRUE(view->shuffleButton()->isCheckable());
    EXPECT_FALSE(view->shuffleButton()->isChecked());
    EXPECT_TRUE(view->playPauseButton()->isEnabled());
    EXPECT_EQ(view->playPauseButton()->toolTip(), "Pause");
    view->playPauseButton()->click();
    // The click does not send the key itself in a way the test may count yet; the scheduler's due
    // work comes first.
    scheduler->runDue();
    EXPECT_EQ(keys->keys.size(), 1) << "play/pause still works, through the media key";

    // The same view must follow the new item: its source can be scripted, so shuffle is enabled,
    // and it is paused, so the tooltip turns from "Pause" to "Play".
    media().applyPreview(fixtureTrack(), QImage(), false, 81); // a scripted player's item
    settle();
    EXPECT_TRUE(view->shuffleButton()->isEnabled());
    EXPECT_EQ(view->shuffleButton()->toolTip(), "Shuffle");
    EXPECT_EQ(view->playPauseButton()->toolTip(), "Play");
}

TEST_F(MusicDashboardTest, ModeButtonsAreCheckedWhileTheirModeIsOn)
{
    playFixture();
    auto view = dashboard();
    // Reads the state as assistive technology sees it and requires it to agree with the button,
    // then returns it for the caller's own check.
    const auto checked = [](StyledButton *button) {
        const QAccessible::State state = QAccessible::queryAccessibleInterface(button)->state();
        EXPECT_TRUE(state.checkable);
        EXPECT_EQ(bool(state.checked), button->isChecked());
        return button->isChecked();
    };
    EXPECT_FALSE(checked(view->shuffleButton()));
    EXPECT_FALSE(checked(view->repeatButton()));
    EXPECT_EQ(view->shuffleButton()->accessibleName(), "Shuffle");
    EXPECT_TRUE(view->shuffleButton()->accessibleDescription().isEmpty()) << "the state is not told in words";

    view->shuffleButton()->click();
    // The mode goes through the media controller and comes back to the button, so both are read
    // after the relay and the views' refreshes have run.
    settle();
    EXPECT_TRUE(media().shuffling());
    EXPECT_TRUE(checked(view->shuffleButton()));
    EXPECT_FALSE(checked(view->repeatButton()));
    view->shuffleButton()->click();
    settle();
    EXPECT_FALSE(checked(view->shuffleButton()));
}

TEST_F(MusicDashboardTest, CopyPutsTitleAndArtistOnTheClipboardAndTapsOnce)
{
    const struct
    {
        const char *artist;
        const char *text;
    } cases[] = {{"A", "C \u2014 A"}, {"", "C"}};
    for (const auto &c : cases) {
        playFixture(true, false, fixtureTrack("C", c.artist, "B"));
        auto view = dashboard();
        // The haptics fake is shared by the loop's cases, so earlier taps are dropped and the
        // count of 1 belongs to this copy alone.
        haptics->alignmentTapsAtMs.clear();
        view->copyTrack();
        EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromUtf8(c.text));
        EXPECT_EQ(haptics->alignmentTapsAtMs.size(), 1);
    }
}

TEST_F(MusicDashboardTest, TheMenuOpensThePlayerAndCopies)
{
    playFixture();
    // Set before the menu is filled, which then offers the player by name above the copy entry.
    launcher->installed = {"com.spotify.client"};
    auto view = dashboard();
    QMenu menu;
    view->fillMenu(menu);
    EXPECT_EQ(items(menu), (QStringList {"Open in Spotify", "Copy Title and Artist"}));
    // The actions are picked by position, which the list comparison just above has pinned down.
    menu.actions().at(0)->trigger();
    EXPECT_EQ(launcher->opened, QStringList {"com.spotify.client"});
    menu.actions().at(1)->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "Midnight City \u2014 M83");
}

TEST_F(MusicDashboardTest, BackReturnsToTheWidgetsAndShowingAsksForAFreshPosition)
{
    playFixture();
    int refreshes = 0;
    // Connected before the view is built, because showing it is what asks for the position. The
    // count is checked as at least 1, so further requests do no harm.
    QObject::connect(&media(), &MediaController::positionRefreshRequested, [&] { ++refreshes; });
    auto view = dashboard();
    EXPECT_GE(refreshes, 1);
    EXPECT_EQ(view->backButton()->toolTip(), "Back to the widgets");
    EXPECT_EQ(view->backButton()->accessibleName(), "Back");
    view->backButton()->click();
    EXPECT_EQ(vm->nookTakeover(), std::nullopt);
}

TEST_F(MusicDashboardTest, TheShadowFollowsThePlayStateWithAnEase)
{
    playFixture(true);
    auto view = dashboard();
    EXPECT_EQ(view->shadowOpacity(), MusicDashboard::kPlayingShadowOpacity);
    media().setPlaying(false);
    settle();
    // Half-way through, the opacity must still be above its paused value; after another full
    // duration, one and a half in all, it must be exactly there.
    advance(MusicDashboard::kShadowMs / 2);
    EXPECT_GT(view->shadowOpacity(), MusicDashboard::kPausedShadowOpacity);
    advance(MusicDashboard::kShadowMs);
    EXPECT_EQ(view->shadowOpacity(), MusicDashboard::kPausedShadowOpacity);
}

TEST_F(MusicDashboardTest, OffScreenTheOverflowIsAStaticGlyph)
{
    playFixture();
    {
        // The inner block destroys this view before the render flag is set, so the two kinds of
        // overflow control come from separately built dashboards.
        auto live = dashboard();
        EXPECT_TRUE(qobject_cast<StyledButton *>(live->overflowControl()));
    }
    ScopedRenderMode render;
    auto view = dashboard();
    EXPECT_FALSE(qobject_cast<QAbstractButton *>(view->overflowControl()));
    const QImage picture = renderToPng(*view, "music-dashboard", Qt::black);
    EXPECT_EQ(picture.size(), vm->contentSize(NotchStatus::opened).toSize() * 2);
    EXPECT_EQ(view->artworkRect(), QRectF(24, 32 + 10, 78, 78));
    // The art, and its accent shadow below it.
    EXPECT_GT(pixelAt(picture, view->artworkRect().center()).alpha(), 200);
    // The art is 78 points high, so 42 below its centre is 3 points under its lower edge. A colour
    // other than the black background there is the shadow.
    EXPECT_NE(pixelAt(picture, view->artworkRect().center() + QPointF(0, 42)), QColor(Qt::black));
}
