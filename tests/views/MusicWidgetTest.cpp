// The Nook's music tile: its sizes, texts, play-state look, mode buttons and clicks.
#include "views/music/MusicWidget.h"
#include "MusicViewsFixture.h"
#include "views/kit/Ink.h"
#include "views/kit/LayoutFaults.h"
#include "views/kit/StyledButton.h"
#include "views/music/ProgressScrubber.h"
#include "views/notch/SectionUnderlay.h"

namespace {

// Stands in for the Nook body around one tile: room on every side, and the sections'
// underlays painted under them as the body paints them.
class NookStandIn : public QWidget
{
protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        // A widget cannot paint outside its own rectangle, so the tile's glow has to be painted by
        // its parent. A parent paints before its children, which puts the glow beneath them.
        SectionUnderlay::paintChildren(painter, *this);
    }
};

// Light, grey pixels: text, as against the art's coloured glow.
bool isText(const QColor &pixel)
{
    // Takes the weakest and strongest channels: text needs the weakest above 60 and a spread under
    // 40. (200, 190, 195) passes, while a warm (232, 92, 64) has a spread of 168 and does not.
    const int low = qMin(pixel.red(), qMin(pixel.green(), pixel.blue()));
    const int high = qMax(pixel.red(), qMax(pixel.green(), pixel.blue()));
    return low > 60 && high - low < 40;
}

class MusicWidgetTest : public MusicViewsFixture
{
protected:
    // Builds a tile without a parent, shows it and lets the queued refreshes finish, so that its
    // layout and texts can be read at once.
    std::unique_ptr<MusicWidget> tile(QSize size)
    {
        auto widget = std::make_unique<MusicWidget>(*vm, *launcher, MusicWidget::kExtrasNeed);
        widget->resize(size);
        showOffscreen(*widget);
        settle();
        return widget;
    }
    // As Qt delivers it: press, release, double click, release.
    void doubleClick(QWidget &widget)
    {
        // Inside the art whatever the tile's size, as the art is at least 48 points on a side.
        const QPointF at(30, 30);
        click(widget, at);
        // The double-click event takes the place of the second press, so the widget sees two
        // releases but one ordinary press.
        QMouseEvent event(QEvent::MouseButtonDblClick, at, widget.mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, {});
        QApplication::sendEvent(&widget, &event);
        press(widget, false, at);
    }
};

} // namespace

TEST_F(MusicWidgetTest, ModeButtonsShowOnlyWhenTheTextColumnHasRoomForThem)
{
    playFixture();
    // The column is the width less the art and a gap of 12, and the mode buttons need 165 of it.
    // 287 - 110 - 12 is exactly 165 and shows them; 280 leaves 158 and does not. A 40-point tile
    // keeps 48 points of art, leaving 240. With the mode buttons the spacing falls from 18 to 8.
    const struct
    {
        QSize size;
        qreal side;
        bool extras;
        qreal spacing;
        const char *picture;
    } cases[] = {
        {{300, 110}, 110, true, 8, "music-widget-300x110-extras"}, {{280, 110}, 110, false, 18, "music-widget-280x110"},
        {{287, 110}, 110, true, 8, nullptr}, // a column of exactly 165
        {{300, 40}, 48, true, 8, nullptr}, // the art never goes below 48
    };
    for (const auto &c : cases) {
        auto widget = tile(c.size);
        EXPECT_EQ(widget->artworkSide(), c.side) << c.size.width();
        EXPECT_EQ(widget->showsExtras(), c.extras) << c.size.width();
        EXPECT_EQ(widget->transportSpacing(), c.spacing);
        EXPECT_EQ(widget->shuffleButton()->isVisible(), c.extras);
        EXPECT_EQ(widget->repeatButton()->isVisible(), c.extras);
        // The row is centred in the column, with the spacing between neighbours.
        const QRect previous = widget->previousButton()->geometry();
        const QRect play = widget->playPauseButton()->geometry();
        // QRect::right() is the last pixel inside the rectangle, left + width - 1, so one more has
        // to be taken off to get the gap.
        EXPECT_EQ(play.left() - previous.right() - 1, int(c.spacing));
        EXPECT_NEAR(play.center().x(), c.side + 12 + (c.size.width() - c.side - 12) / 2, 1.0);
        EXPECT_EQ(widget->scrubber()->geometry().left(), int(c.side + 12));
        // The samples below are placed for 110 points of art, which both cases with a picture
        // have; x = 122 is the column's left edge, 110 + 12.
        if (!c.picture)
            continue;
        const QImage picture = renderToPng(*widget, c.picture, Qt::black);
        EXPECT_EQ(picture.size(), c.size * 2);
        // Art at the left, then white title text at the top of the column.
        EXPECT_GT(pixelAt(picture, {55, 55}).alpha(), 200);
        int whiteInTitle = 0;
        // Counts along a single pixel row 9 points down. Asking for more than 4 near-white pixels
        // tells a drawn title from a stray bright one.
        for (int x = 122 * 2; x < 200 * 2; ++x)
            whiteInTitle += near(picture.pixelColor(x, 9 * 2), Qt::white, 20) ? 1 : 0;
        EXPECT_GT(whiteInTitle, 4);
    }
}

TEST_F(MusicWidgetTest, TheAlbumLineAndThenTheTimesGiveWayInALowTileAndNoTextComesNearTheKnob)
{
    playFixture(
        true, true, fixtureTrack("Midnight City", "M83", "Hurry Up, We're Dreaming (Deluxe Anniversary Edition)"));
    // Room around the tile for the glow, which the samples at the end look for 8 points outside
    // it.
    constexpr int kRoom = 60;
    // 90 is the row of the shortest Nook.
    const struct
    {
        int height;
        bool album;
        bool times;
        const char *picture;
    } cases[] = {{90, false, false, "music-widget-300x90"}, {110, false, true, "music-widget-300x110"},
        {130, true, true, "music-widget-300x130"}};
    for (const auto &c : cases) {
        NookStandIn nook;
        auto *widget = new MusicWidget(*vm, *launcher, MusicWidget::kExtrasNeed, &nook);
        widget->setGeometry(kRoom, kRoom, 300, c.height);
        nook.resize(300 + 2 * kRoom, c.height + 2 * kRoom);
        showOffscreen(nook);
        settle();
        EXPECT_EQ(widget->showsAlbumLine(), c.album) << c.height;
        EXPECT_EQ(widget->scrubber()->showsTimes(), c.times) << c.height;
        // The bar with its times ends where the transport begins, inside the tile.
        const QRect bar = widget->scrubber()->geometry();
        // The lowest 28 points of the tile belong to the transport, and the bar has to end above
        // them whether or not it shows its times.
        EXPECT_LE(bar.bottom(), c.height - 28) << c.height;
        const QImage picture = renderToPng(nook, c.picture, Qt::black);

        // Nothing of the texts within 2 points above the knob, across the whole column.
        const QRectF knob = widget->scrubber()->knobRect().translated(widget->scrubber()->mapTo(&nook, QPoint(0, 0)));
        const int columnLeft = (kRoom + widget->artworkSide() + MusicWidget::kColumnGap) * kPictureScale;
        // This count hides the colour-comparing helper of the same name for the rest of the loop
        // body, so that helper cannot be called here.
        int near = 0;
        for (int y = int((knob.top() - 2) * kPictureScale); y < int(knob.top() * kPictureScale); ++y) {
            // Runs to the right edge of the picture, past the tile itself, so text that spills out
            // of the column is counted too.
            for (int x = columnLeft; x < picture.width(); ++x)
                near += isText(picture.pixelColor(x, y)) ? 1 : 0;
        }
        EXPECT_EQ(near, 0) << c.height << ": text pixels within 2 pt of the knob";
        if (c.album) {
            int album = 0; // the album line is really drawn
            // The album line is looked for between 34 and 44 points below the tile's top, along
            // one column of pixels a little inside the text column.
            const qreal top = widget->mapTo(&nook, QPoint(0, 0)).y() + 34;
            for (int y = int(top * kPictureScale); y < int((top + 10) * kPictureScale); ++y)
                album += isText(picture.pixelColor(columnLeft + 10, y)) ? 1 : 0;
            EXPECT_GT(album, 0);
        }

        // The glow spreads past the tile on every side, not only into the gap by the text.
        EXPECT_TRUE(widget->showsGlow());
        // Level with the middle of the art, which starts at the tile's top left corner, so the
        // same value serves for x and for y.
        const qreal middle = kRoom + widget->artworkSide() / 2;
        for (const QPointF outside :
            {QPointF(kRoom - 8, middle), QPointF(middle, kRoom - 8), QPointF(middle, kRoom + c.height + 8)}) {
            const QColor glow = pixelAt(picture, outside);
            // The background is black, so the brightest channel measures the glow whatever its
            // hue.
            EXPECT_GT(qMax(glow.red(), qMax(glow.green(), glow.blue())), 30)
                << c.height << ": glow at " << outside.x() << "," << outside.y();
        }
    }
}

TEST_F(MusicWidgetTest, SubtitleAndAlbumLineAvoidRepeatingEachOther)
{
    // The subtitle is the artist, else the album, else the player's name. The album line is
    // dropped when it would repeat the title or the subtitle: in the second row the album has
    // already moved up into the subtitle, and in the last it equals the artist.
    const struct
    {
        const char *title, *artist, *album;
        const char *subtitle;
        std::optional<QString> albumLine;
    } cases[] = {
        {"C", "A", "B", "A", QString("B")},
        {"C", "", "B", "B", std::nullopt},
        {"C", "", "", "Spotify", std::nullopt},
        {"C", "A", "C", "A", std::nullopt},
        {"C", "A", "A", "A", std::nullopt},
    };
    for (const auto &c : cases) {
        const std::optional<Track> track = fixtureTrack(c.title, c.artist, c.album);
        EXPECT_EQ(MusicWidget::subtitle(track), c.subtitle) << c.artist << "/" << c.album;
        EXPECT_EQ(MusicWidget::albumLine(track), c.albumLine) << c.artist << "/" << c.album;
    }
    EXPECT_EQ(MusicWidget::title(std::nullopt), "Not playing");
    EXPECT_EQ(MusicWidget::subtitle(std::nullopt), "Nothing is playing");
    EXPECT_EQ(MusicWidget::albumLine(std::nullopt), std::nullopt);
}

TEST_F(MusicWidgetTest, WithoutATrackTheBarFadesButTheTransportStaysUsable)
{
    // Nothing has been played, so the tile shows its placeholder. Only the scrubber is disabled
    // here; play and pause can still be pressed.
    auto widget = tile({300, 110});
    EXPECT_FALSE(widget->showsBadge());
    EXPECT_FALSE(widget->showsGlow());
    EXPECT_FALSE(widget->scrubber()->isEnabled());
    EXPECT_TRUE(widget->playPauseButton()->isEnabled());
    EXPECT_EQ(widget->veilOpacity(), 0) << "a paused placeholder is not veiled";
    renderToPng(*widget, "music-widget-no-track", Qt::black);
}

TEST_F(MusicWidgetTest, PausingShrinksAndVeilsTheArtOnASpringAndDropsTheGlow)
{
    playFixture(true);
    auto widget = tile({300, 110});
    // A tile built while music plays starts at full scale, with no spring from the paused look.
    EXPECT_EQ(widget->artworkScale(), 1.0);
    EXPECT_TRUE(widget->showsGlow());
    EXPECT_EQ(widget->playPauseButton()->label().symbol, "pause.fill");

    media().setPlaying(false);
    settle();
    // The glow and the button's symbol change as soon as the views settle; the scale and the veil
    // take their time on the spring.
    EXPECT_FALSE(widget->showsGlow());
    EXPECT_EQ(widget->playPauseButton()->label().symbol, "play.fill");
    advance(100);
    // 100 ms in, the scale has to be strictly between its two ends, which shows that it moves and
    // does not jump. After 1600 ms it is at rest within 0.001.
    EXPECT_GT(widget->artworkScale(), MusicWidget::kPausedScale);
    EXPECT_LT(widget->artworkScale(), 1.0);
    advance(1500);
    EXPECT_NEAR(widget->artworkScale(), MusicWidget::kPausedScale, 1e-3);
    EXPECT_NEAR(widget->veilOpacity(), MusicWidget::kVeilOpacity, 1e-3);
    renderToPng(*widget, "music-widget-paused", Qt::black);

    media().setPlaying(true);
    // Playing again would bring the glow back, so with the tint switched off in the same step the
    // setting alone accounts for its absence.
    Settings::shared().setAlbumArtTint(false);
    settle();
    EXPECT_FALSE(widget->showsGlow()) << "the glow follows the album-art tint setting";
}

TEST_F(MusicWidgetTest, ModeButtonsAreDisabledWithAHelpWhenThePlayerCannotBeDriven)
{
    playUndrivable();
    auto widget = tile({300, 110});
    EXPECT_FALSE(widget->shuffleButton()->isEnabled());
    EXPECT_FALSE(widget->repeatButton()->isEnabled());
    EXPECT_EQ(widget->shuffleButton()->toolTip(), "Spotify cannot be shuffled from here");
    EXPECT_EQ(widget->repeatButton()->toolTip(), "Spotify cannot be set to repeat from here");
    // The button is also drawn fainter: its label's colour carries the disabled opacity.
    EXPECT_NEAR(widget->shuffleButton()->label().color.alphaF(), MusicWidget::kDisabledOpacity, 0.01);

    media().applyPreview(fixtureTrack(), QImage(), false, 81); // a scripted player's item
    settle();
    EXPECT_TRUE(widget->shuffleButton()->isEnabled());
    // An available mode has no tooltip on the tile, unlike on the dashboard, where the button says
    // "Shuffle".
    EXPECT_TRUE(widget->shuffleButton()->toolTip().isEmpty());
}

TEST_F(MusicWidgetTest, TransportButtonsDriveTheController)
{
    playFixture();
    auto widget = tile({300, 110});
    const struct
    {
        StyledButton *button;
        PlayerRequest::Command command;
    } cases[] = {
        {widget->previousButton(), PlayerRequest::Command::PreviousTrack},
        {widget->playPauseButton(), PlayerRequest::Command::PlayPause},
        {widget->nextButton(), PlayerRequest::Command::NextTrack},
        {widget->shuffleButton(), PlayerRequest::Command::SetShuffle},
        {widget->repeatButton(), PlayerRequest::Command::SetRepeat},
    };
    for (const auto &c : cases) {
        // Earlier requests, such as queries made while the tile was set up, are dropped so that
        // the first one left comes from this click.
        players->requests.clear();
        c.button->click();
        scheduler->runDue();
        // Stops the test on an empty list, because first() needs at least one element. Later
        // requests are allowed and not looked at.
        ASSERT_FALSE(players->requests.isEmpty());
        EXPECT_EQ(players->requests.first().command, c.command);
    }
}

TEST_F(MusicWidgetTest, AClickOpensTheDashboardOnlyWhileOpenedAndADoubleClickOpensThePlayer)
{
    playFixture();
    launcher->installed = {"com.spotify.client"};
    auto widget = tile({300, 110});

    click(*widget, {30, 30});
    // A single click is acted on after the time in which a second could still follow, so the wait
    // is needed even to show that nothing happens.
    advance(MusicWidget::doubleClickWaitMs());
    EXPECT_EQ(vm->nookTakeover(), std::nullopt) << "the panel is not opened";

    vm->setStatus(NotchStatus::opened);
    click(*widget, {30, 30});
    advance(MusicWidget::doubleClickWaitMs());
    EXPECT_EQ(vm->nookTakeover(), NotchViewModel::Takeover::music);

    // The earlier click left the dashboard open. It is closed first, so that finding no takeover
    // at the end says something about the double click.
    vm->closeTakeover();
    doubleClick(*widget);
    // Twice the wait lets a single-click action left pending by either half of the double click
    // come due. The launcher's list must then hold the player exactly once.
    advance(MusicWidget::doubleClickWaitMs() * 2);
    EXPECT_EQ(launcher->opened, QStringList {"com.spotify.client"});
    EXPECT_EQ(vm->nookTakeover(), std::nullopt) << "a double click does not open the dashboard";
}

TEST_F(MusicWidgetTest, ASqueezedTileKeepsItsButtonsOffTheArtAndItsTextsWholeOrEnded)
{
    // From the narrowest tile of a full Nook on a small screen to a roomy one: no text cut
    // without "…" or over another (the two times), no button over the art or another button.
    playFixture();
    for (const int width : {64, 90, 102, 130, 158, 200, 280, 360}) {
        for (const int height : {90, 130}) {
            // Adds the tile's size to the failures below, which otherwise would not say which of
            // the sixteen sizes went wrong.
            SCOPED_TRACE(QStringLiteral("%1×%2").arg(width).arg(height).toStdString());
            auto widget = tile(QSize(width, height));
            const LayoutFaults::Reading reading = LayoutFaults::read(*widget);
            EXPECT_TRUE(reading.faults.isEmpty()) << reading.faults.join(QLatin1Char('\n')).toStdString();
            EXPECT_FALSE(widget->playPauseButton()->isHidden()) << "play and pause always has a place";
            // The transport lies right of the art, wherever it fits.
            for (StyledButton *button : {widget->shuffleButton(), widget->previousButton(), widget->playPauseButton(),
                     widget->nextButton(), widget->repeatButton()}) {
                // A button without room is hidden and its position means nothing, so it is passed
                // over. isHidden() tells whether the button itself was hidden, whatever its
                // parents do.
                if (!button->isHidden()) {
                    EXPECT_GE(button->x(), widget->artworkSide());
                }
            }
        }
    }
}
