// The whole notch as the program puts it together: the views other areas register, drawn
// inside the notch's outline.
#include "NotchViewsFixture.h"
#include "services/MediaController.h"
#include "views/kit/ContentSlot.h"
#include "views/kit/StyledButton.h"
#include "views/music/MusicContent.h"
#include "views/music/MusicWidget.h"
#include "views/notch/NookBody.h"
#include "views/notch/PeekView.h"
#include "views/peeks/LevelPeek.h"
#include "views/peeks/PeekContent.h"

namespace {

class NotchComposition : public NotchViewsFixture
{
protected:
    // Members are built before this body runs, so the render mode is already set when the views
    // are registered, and both come before any root.
    NotchComposition()
    {
        MusicContent::registerViews(launcher);
        PeekContent::registerPeeks();
    }

    // Ends by running the clock, so a root made afterwards starts with the song already known to
    // the view model.
    void playSong()
    {
        Track song = track(QStringLiteral("Harbour Lights"));
        song.artist = QStringLiteral("The Quiet Tide");
        song.durationSeconds = 214;
        MediaController::shared().setTrack(song);
        MediaController::shared().setPlaying(true);
        clock().runDue();
    }

    // Pixels of row `y` (in points) between `from` and `to` brighter than the notch's black.
    static int litPixels(const QImage &image, qreal y, qreal from, qreal to)
    {
        int lit = 0;
        // Half-point steps with `to` left out: a span of 10 points gives 20 samples, so a count
        // above 10 means more than 5 points of ink.
        for (qreal x = from; x < to; x += 0.5)
            lit += pixelAt(image, {x, y}).value() > 60;
        return lit;
    }

    ScopedRenderMode m_render;
};

} // namespace

TEST_F(NotchComposition, TheOpenedNookShowsTheMusicWidgetInItsSection)
{
    playSong();
    vm->open();
    makeRoot(1280, 320);
    const QImage image = picture(QStringLiteral("notch-opened-nook-music"));
    auto *music = root->findChild<MusicWidget *>();
    ASSERT_TRUE(music);
    EXPECT_TRUE(music->isVisible());
    // The widget's position is carried into the root's coordinates, the ones in which the picture
    // is sampled.
    const QRect inStrip(music->mapTo(root.get(), QPoint(0, 0)), music->size());
    const qreal left = (1280 - vm->shapeSize().width()) / 2;
    EXPECT_GE(inStrip.left(), left) << "inside the outline";
    EXPECT_GT(litPixels(image, inStrip.center().y(), inStrip.left(), inStrip.right()), 10)
        << "the widget draws on the black";
}

TEST_F(NotchComposition, TheNookPaintsTheMusicTilesGlowPastTheTile)
{
    playSong();
    QImage art(64, 64, QImage::Format_RGB32);
    // A strong red makes the glow easy to tell from the black: the check below reads the red
    // channel alone.
    art.fill(QColor(230, 40, 40));
    MediaController::shared().setArtwork(art);
    Settings::shared().setAlbumArtTint(true);
    clock().runDue();
    vm->open();
    makeRoot(1280, 320);
    const QImage image = picture(QStringLiteral("notch-opened-nook-music-glow"));
    auto *music = root->findChild<MusicWidget *>();
    // Ruling out a tile without a glow first means that a dark pixel below can only be a failure
    // to paint it.
    ASSERT_TRUE(music && music->showsGlow());
    const QRect tile(music->mapTo(root.get(), QPoint(0, 0)), music->size());
    // Red left of and above the tile, where only the body can paint.
    for (const QPointF outside :
        {QPointF(tile.left() - 4, tile.center().y()), QPointF(tile.left() + 30, tile.top() - 4)})
        EXPECT_GT(pixelAt(image, outside).red(), 40) << outside.x() << "," << outside.y();
}

TEST_F(NotchComposition, ASectionWhoseAreaIsNotInThisVersionSaysSoInItsPlace)
{
    vm->open();
    makeRoot(1280, 320);
    const QImage image = picture(QStringLiteral("notch-opened-nook-not-built"));
    auto *nook = root->findChild<NookBody *>();
    ASSERT_TRUE(nook);
    for (const auto &[section, frame] : nook->sectionFrames()) {
        // Both sides are booleans, so this holds in two directions: music must have a widget and
        // each other section must have none.
        EXPECT_EQ(nook->widget(section) == nullptr, section != NookSection::music) << section.title().toStdString();
        // Symbol, name and note stacked in the middle of the section's frame.
        const QRectF inStrip = frame.translated(nook->mapTo(root.get(), QPoint(0, 0)));
        // Summed over all rows of the frame, since the place of the symbol and text within it is
        // not fixed here. Music goes through the same check with its own widget.
        int lit = 0;
        for (qreal y = inStrip.top(); y < inStrip.bottom(); y += 1)
            lit += litPixels(image, y, inStrip.left(), inStrip.right());
        EXPECT_GT(lit, 20) << section.title().toStdString();
    }
}

TEST_F(NotchComposition, AVolumeChangePeeksWithTheLevelPeekInsideTheWiderShape)
{
    // The activity is shown before the root is made, so the slot's first content is already the
    // peek.
    vm->showActivity(LiveActivity::volume(0.5f, false), 3);
    makeRoot(760, 120);
    const QImage image = picture(QStringLiteral("notch-peek-volume-level"));
    auto *peek = qobject_cast<PeekView *>(root->slot().content());
    ASSERT_TRUE(peek);
    ASSERT_TRUE(qobject_cast<LevelPeek *>(peek->content()));
    // The speaker left of the housing and the half-full bar right of it.
    EXPECT_GT(litPixels(image, 14, 164, 280), 0);
    EXPECT_GT(litPixels(image, 14, 480, 596), 0);
    // Sampled 20 points inside the housing's edges at 280 and 480, so a soft edge beside it does
    // not count.
    EXPECT_EQ(litPixels(image, 14, 300, 460), 0) << "nothing over the housing";
}
