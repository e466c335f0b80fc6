// The peeks' content: battery, volume level, file drop and music, their building blocks,
// their registration and the hello step's button style.
#include "MusicViewsFixture.h"
#include "services/BatteryMonitor.h"
#include "support/FakeWallClock.h"
#include "views/kit/Ink.h"
#include "views/kit/Marquee.h"
#include "views/kit/StyledButton.h"
#include "views/kit/Symbol.h"
#include "views/kit/SymbolView.h"
#include "views/kit/Visualizer.h"
#include "views/notch/CutoutRow.h"
#include "views/notch/NotchContent.h"
#include "views/peeks/Artwork.h"
#include "views/peeks/BatteryPeek.h"
#include "views/peeks/FileDropPeek.h"
#include "views/peeks/HelloButtonStyle.h"
#include "views/peeks/LevelPeek.h"
#include "views/peeks/MusicPeek.h"
#include "views/peeks/PeekContent.h"
#include "views/peeks/SourceBadge.h"

namespace {

// These are compared with BatteryPeek::color for exact equality as well as with drawn pixels, so a
// colour that merely looks alike fails.
const QColor kRed = QColor::fromRgbF(1.0, 0.35, 0.3);
const QColor kGreen = QColor::fromRgbF(0.3, 0.85, 0.39);

// Each test builds a peek through peek(), checks its parts through their getters, then draws it
// with renderToPng and samples pixels. Positions are in points, and the expected picture sizes
// count two pixels per point.
class PeekViewsTest : public MusicViewsFixture
{
protected:
    // Registration has to come before peek(), which gets its widget from NotchContent::makePeek.
    // The destructor resets NotchContent so that one test's registrations do not carry over into
    // the next.
    PeekViewsTest() { PeekContent::registerPeeks(); }
    ~PeekViewsTest() override { NotchContent::resetForTesting(); }

    // The registered peek for `activity`, at the size the view model gives that peek.
    std::unique_ptr<QWidget> peek(const LiveActivity &activity)
    {
        // The activity is set first because contentSize below is given only the status, and the
        // size wanted is the one for this activity.
        vm->setActivity(activity);
        std::unique_ptr<QWidget> view(NotchContent::makePeek(*vm, activity));
        if (view) {
            view->resize(vm->contentSize(NotchStatus::peek).toSize());
            showOffscreen(*view);
        }
        return view;
    }

    // Whether any pixel of the picture's rectangle (in points) is near `color`.
    static bool shows(const QImage &picture, const QRectF &area, const QColor &color)
    {
        // Points become pixels by doubling: {10, 0, 75, 32} covers x 20 to 169 and y 0 to 63.
        // Cutting the area to the picture keeps pixelColor inside the image, and an area wholly
        // outside gives false. One matching pixel is enough, so true proves presence, while false
        // means that no pixel in the area matches.
        const QRect pixels = QRectF(area.topLeft() * 2, area.size() * 2).toRect() & picture.rect();
        for (int y = pixels.top(); y <= pixels.bottom(); ++y) {
            for (int x = pixels.left(); x <= pixels.right(); ++x) {
                if (near(picture.pixelColor(x, y), color, 12))
                    return true;
            }
        }
        return false;
    }
};

} // namespace

// The cases stand on both sides of the limit: 20 is still red and 21 is white. Charging is decided
// before the low level, so 5 percent on power is green.
TEST_F(PeekViewsTest, BatteryIsRedAtTwentyPercentGreenWhileChargingAndPrimaryOtherwise)
{
    const struct
    {
        int level;
        bool charging;
        QColor color;
        const char *picture;
    } cases[] = {
        {20, false, kRed, "battery-peek-20"},
        {21, false, Qt::white, "battery-peek-21"},
        {5, true, kGreen, "battery-peek-5-charging"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(BatteryPeek::color(c.level, c.charging), c.color) << c.level;
        auto view = peek(LiveActivity::battery(c.level, c.charging));
        ASSERT_TRUE(qobject_cast<BatteryPeek *>(view.get()));
        auto *row = static_cast<BatteryPeek *>(view.get())->row();
        EXPECT_EQ(static_cast<SymbolView *>(row->leading())->symbol(), BatteryMonitor::symbol(c.level, c.charging));
        const QImage picture = renderToPng(*view, c.picture, Qt::black);
        // The peek is 350 by 36 points, hence 700 by 72 pixels.
        EXPECT_EQ(picture.size(), QSize(200 + 150, 32 + 4) * 2);
        // Both sides in the battery colour, beside the camera housing (x 85…285 of 350).
        EXPECT_TRUE(shows(picture, {10, 0, 75, 32}, c.color)) << c.level;
        EXPECT_TRUE(shows(picture, {285, 0, 55, 32}, c.color)) << c.level;
        EXPECT_FALSE(shows(picture, {90, 0, 190, 32}, c.color)) << "the housing stays clear";
    }
    EXPECT_EQ(BatteryMonitor::symbol(5, true), "battery.100percent.bolt");
    EXPECT_EQ(BatteryPeek::text(85), "85%");
}

TEST_F(PeekViewsTest, LevelSymbolFollowsThresholdsAndTheFillNeverGoesBelowFourPoints)
{
    const struct
    {
        float level;
        bool muted;
        const char *symbol;
        qreal fill;
    } cases[] = {
        {0.34f, false, "speaker.wave.2.fill", 0.34f * 96}, {0.67f, false, "speaker.wave.3.fill", 0.67f * 96},
        {0.2f, false, "speaker.wave.1.fill", 0.2f * 96}, {0.0f, false, "speaker.slash.fill", 4},
        {std::numeric_limits<float>::quiet_NaN(), false, "speaker.slash.fill", 4},
        {0.8f, true, "speaker.slash.fill", 4}, {0.5f, false, "speaker.wave.2.fill", 48},
        {1.2f, false, "speaker.wave.3.fill", 1.2f * 96}, // not held at the bar's end
    };
    for (const auto &c : cases) {
        EXPECT_EQ(LevelPeek::symbol(c.level, c.muted), c.symbol) << c.level;
        // For a level that is not a number only the symbol is checked, so the 4 in that row is
        // never compared.
        if (!std::isnan(c.level)) {
            EXPECT_NEAR(LevelPeek::fillWidth(c.level, c.muted), c.fill, 1e-4) << c.level;
        }
    }
}

TEST_F(PeekViewsTest, LevelAtHalfFillsHalfTheBar)
{
    auto view = peek(LiveActivity::volume(0.5f, false));
    ASSERT_TRUE(qobject_cast<LevelPeek *>(view.get()));
    const QImage picture = renderToPng(*view, "level-peek-0.5", Qt::black);
    EXPECT_EQ(picture.size(), QSize(200 + 232, 32 + 4) * 2);
    // The bar hugs the row's right edge, 12 in from the peek's.
    const qreal barLeft = 432 - 12 - 96;
    // The middle of the 32-point row. The bar starts at x = 324 and half of its 96 points is 48,
    // so the samples at 46 and 50 lie two points to either side of the fill's end.
    const qreal y = 16;
    EXPECT_TRUE(near(pixelAt(picture, {barLeft + 24, y}), Qt::white, 12));
    EXPECT_TRUE(near(pixelAt(picture, {barLeft + 46, y}), Qt::white, 12));
    EXPECT_TRUE(near(pixelAt(picture, {barLeft + 50, y}), Ink::groove(), 12));
    EXPECT_TRUE(near(pixelAt(picture, {barLeft + 90, y}), Ink::groove(), 12));
}

TEST_F(PeekViewsTest, ALevelAboveOneFillsPastTheEndOfTheBar)
{
    // The bar spans x 324 to 420. At 1.2 the fill is 115.2 wide and would reach 439.2, beyond the
    // peek's edge at 432, so the samples at 422, 425 and 430 are all lit. At 1.0 it stops at 420
    // and all three stay unlit.
    const qreal barLeft = 432 - 12 - 96;
    const qreal y = 16;
    const struct
    {
        float level;
        bool pastTheEnd;
        const char *picture;
    } cases[] = {{1.2f, true, "level-peek-1.2"}, {1.0f, false, "level-peek-1.0"}};
    for (const auto &c : cases) {
        auto view = peek(LiveActivity::volume(c.level, false));
        ASSERT_TRUE(qobject_cast<LevelPeek *>(view.get()));
        const QImage picture = renderToPng(*view, c.picture, Qt::black);
        EXPECT_TRUE(near(pixelAt(picture, {barLeft + 90, y}), Qt::white, 12)) << c.level;
        // Past x = 96 of the bar, into the padding up to the peek's edge.
        for (qreal past : {98.0, 101.0, 106.0})
            EXPECT_EQ(near(pixelAt(picture, {barLeft + past, y}), Qt::white, 12), c.pastTheEnd)
                << c.level << " at " << past;
    }
}

TEST_F(PeekViewsTest, FileDropCountsFiles)
{
    const struct
    {
        int count;
        const char *text;
    } cases[] = {{1, "1 file"}, {0, "0 files"}, {3, "3 files"}};
    // Only 1 takes the singular; 0 is written with the plural.
    for (const auto &c : cases)
        EXPECT_EQ(FileDropPeek::text(c.count), c.text);
    auto view = peek(LiveActivity::fileDrop(3));
    ASSERT_TRUE(qobject_cast<FileDropPeek *>(view.get()));
    const QImage picture = renderToPng(*view, "file-drop-peek", Qt::black);
    EXPECT_EQ(picture.size(), QSize(200 + 160, 32 + 30) * 2);
    EXPECT_TRUE(shows(picture, {12, 0, 60, 32}, QColor::fromRgbF(0.2, 0.55, 1.0)));
    EXPECT_TRUE(shows(picture, {290, 0, 58, 32}, Qt::white));
}

TEST_F(PeekViewsTest, MusicShowsArtAndBarsBesideTheHousingAndTheTrackBelow)
{
    // The wall clock is pinned before playback starts and before the peek exists, so neither sees
    // the machine's own time.
    ScopedWallClock clock(QDateTime(QDate(2026, 3, 14), QTime(9, 26, 53), Qt::UTC), &*scheduler);
    playFixture();
    auto view = peek(LiveActivity::of(LiveActivity::Kind::music));
    auto *music = qobject_cast<MusicPeek *>(view.get());
    ASSERT_TRUE(music);
    EXPECT_EQ(music->artwork()->size(), QSize(24, 24)) << "the notch height less 8";
    EXPECT_EQ(music->artwork()->mapTo(view.get(), QPoint(0, 0)), QPoint(6, 4))
        << "at the row's left edge, centred in the 32-point row";
    EXPECT_EQ(music->artwork()->cornerRadius(), 8);
    EXPECT_TRUE(music->visualizer()->isActive());
    EXPECT_EQ(music->marqueeKey(), fixtureTrack().identity());
    EXPECT_EQ(music->marquee()->key(), music->marqueeKey());
    EXPECT_TRUE(music->showsArtist());
    const QImage picture = renderToPng(*view, "music-peek", Qt::black);
    EXPECT_EQ(picture.size(), QSize(200 + 232, 32 + 44) * 2);
    EXPECT_GT(pixelAt(picture, music->artwork()->mapTo(view.get(), QPoint(12, 12))).alpha(), 200);
    // Playing from its first frame: the bars stand at different heights, not as flat dots.
    const Visualizer &bars = *music->visualizer();
    // The canvas can be smaller than its widget and is centred in it, so half the spare width and
    // height is added to the widget's position.
    const QPointF canvas = QPointF(bars.mapTo(view.get(), QPoint(0, 0)))
        + QPointF(bars.width() - bars.canvasSize().width(), bars.height() - bars.canvasSize().height()) / 2;
    QList<int> heights;
    for (int i = 0; i < MusicPeek::kBarCount; ++i) {
        // Bars repeat every kBarWidth + kGap points; 1.5 points further in, the sampled column
        // falls inside the bar and not on its left edge.
        const int x = int((canvas.x() + (Visualizer::kBarWidth + Visualizer::kGap) * i + 1.5) * kPictureScale);
        int lit = 0;
        for (int y = 0; y < 32 * kPictureScale; ++y)
            lit += picture.pixelColor(x, y).lightness() > 60 ? 1 : 0;
        heights << lit;
    }
    // The tallest and shortest bars must differ by more than two points. Equal dots would give a
    // difference near zero. The failure text reads four heights, so kBarCount must not drop below
    // 4.
    EXPECT_GT(*std::max_element(heights.begin(), heights.end()) - *std::min_element(heights.begin(), heights.end()),
        2 * kPictureScale)
        << "bar heights in pixels: " << heights[0] << " " << heights[1] << " " << heights[2] << " " << heights[3];

    media().setPlaying(false);
    // The peek learns of the pause through the controller, so the change is left to settle before
    // the visualizer is read.
    settle();
    EXPECT_FALSE(music->visualizer()->isActive());
}

TEST_F(PeekViewsTest, MusicWithoutATrackOrArtistShowsWhatThereIs)
{
    // Nothing has been played yet, so this peek is built without a track. The same widget is kept
    // when playFixture starts one below, which shows that it updates in place.
    auto view = peek(LiveActivity::of(LiveActivity::Kind::music));
    auto *music = static_cast<MusicPeek *>(view.get());
    EXPECT_EQ(music->titleText(), "Not playing");
    EXPECT_FALSE(music->showsArtist());
    EXPECT_EQ(music->marqueeKey(), "none");
    playFixture(true, false, fixtureTrack("C", "", "B"));
    EXPECT_EQ(music->titleText(), "C");
    EXPECT_FALSE(music->showsArtist());
    EXPECT_EQ(music->marquee()->key(), fixtureTrack("C", "", "B").identity());
}

TEST(PeekCutoutRow, KeepsTheHousingFreeAndCentresFixedSizeSidesAtTheEdges)
{
    // Sides of a fixed size that give no size hint, as album art does.
    CutoutRow row(180);
    row.resize(400, 32);
    auto *left = new QWidget;
    auto *right = new QWidget;
    left->setFixedSize(24, 24);
    right->setFixedSize(20, 10);
    row.setLeading(left);
    row.setTrailing(right);
    // The sides share what the housing leaves: (400 − 180) / 2 = 110. Vertically each widget is
    // centred, (32 − 24) / 2 = 4 and (32 − 10) / 2 = 11, and the right one starts at 400 − 20 =
    // 380.
    EXPECT_EQ(row.sideWidth(), 110) << "the gap runs from 110 to 290";
    EXPECT_EQ(left->geometry(), QRect(0, 4, 24, 24));
    EXPECT_EQ(right->geometry(), QRect(380, 11, 20, 10));
}

TEST(PeekArtwork, PlaceholderNoteIsThreeTenthsOfTheShorterSideButAtLeastSeven)
{
    // Three tenths of 20 is 6, which is raised to 7. For 100 by 60 the shorter side counts, so the
    // result is 18 and not 30.
    EXPECT_EQ(Artwork::placeholderSymbolSize({20, 20}), 7);
    EXPECT_EQ(Artwork::placeholderSymbolSize({100, 60}), 18);
}

TEST(PeekArtwork, AWideImageFillsTheSquareAndIsCroppedAtTheSides)
{
    // Left third red, middle green, right third blue: a square tile shows only green.
    QImage wide(300, 100, QImage::Format_RGB32);
    wide.fill(Qt::green);
    QPainter painter(&wide);
    painter.fillRect(0, 0, 100, 100, Qt::red);
    painter.fillRect(200, 0, 100, 100, Qt::blue);
    // The painter is ended before the image is handed to the tile, so nothing is still drawing on
    // it when it is read.
    painter.end();
    Artwork tile(wide, 10);
    // Filling 60 by 60 scales the image by 0.6 to 180 by 60, and cropping 60 points from each side
    // removes exactly the red and blue thirds. Squeezed instead of cropped, the tile would show
    // red at x = 4 and blue at x = 56.
    tile.resize(60, 60);
    const QImage picture = renderToPng(tile, "artwork-cropped", Qt::black);
    for (const QPointF at : {QPointF(4, 30), QPointF(30, 30), QPointF(56, 30)})
        EXPECT_TRUE(near(pixelAt(picture, at), Qt::green, 20)) << at.x();
    EXPECT_TRUE(near(pixelAt(picture, {0.5, 0.5}), Qt::black, 10)) << "the corner is rounded off";

    Artwork placeholder(QImage(), 10);
    placeholder.resize(60, 60);
    const QImage empty = renderToPng(placeholder, "artwork-placeholder", Qt::black);
    // Sampled away from the middle, so that the tile's fill is measured and not the note.
    const QColor fill = pixelAt(empty, {10, 50});
    EXPECT_NEAR(fill.redF(), 0.09, 0.02) << "white at 9 % over black";
}

TEST_F(PeekViewsTest, SourceBadgeDrawsTheAppIconElseAGreyTileWithANote)
{
    Track track = fixtureTrack();
    // This badge is drawn before an icon is entered for the bundle ID below; in the other order it
    // would not show the fallback.
    SourceBadge fallback(track.source, 24, *launcher);
    const QImage tile = renderToPng(fallback, "source-badge-fallback", Qt::black);
    EXPECT_TRUE(near(pixelAt(tile, {4, 12}), QColor::fromRgbF(0.22, 0.22, 0.22), 8));
    EXPECT_TRUE(near(pixelAt(tile, {12, 13}), Qt::white, 60)) << "the note in the middle";
    EXPECT_NEAR(24 * SourceBadge::kCornerFraction, 6.72, 1e-9);

    QImage icon(48, 48, QImage::Format_ARGB32);
    icon.fill(Qt::yellow);
    launcher->icons.insert(track.source.bundleID, icon);
    SourceBadge withIcon(track.source, 24, *launcher);
    const QImage drawn = renderToPng(withIcon, "source-badge-icon", Qt::black);
    EXPECT_TRUE(near(pixelAt(drawn, {12, 12}), Qt::yellow, 8));
}

TEST_F(PeekViewsTest, HelloButtonShrinksAndDimsWhileHeldAndSpringsBack)
{
    ButtonLabel label = ButtonLabel::ofText("Get Started");
    label.symbol = "sparkles";
    auto style = std::make_unique<HelloButtonStyle>();
    // The button takes over the style in the move below, so this plain pointer is kept for reading
    // the scale and opacity. It is valid only while the button lives.
    HelloButtonStyle *hello = style.get();
    StyledButton button(label, std::move(style));
    showOffscreen(button);
    const QSizeF size = hello->sizeFor(label);
    EXPECT_GT(size.width(), 2 * HelloButtonStyle::kPaddingH + Symbol::side(12) + 5);
    press(button, true);
    // Long enough for the animation to come to rest; the small tolerance below allows for a spring
    // that only approaches its end value.
    advance(600);
    EXPECT_NEAR(hello->currentScale(), 0.96, 1e-3);
    EXPECT_NEAR(hello->currentOpacity(), 0.75, 1e-3);
    renderToPng(button, "hello-button-pressed", Qt::black);
    press(button, false);
    advance(600);
    EXPECT_NEAR(hello->currentScale(), 1.0, 1e-3);
    EXPECT_NEAR(hello->currentOpacity(), 1.0, 1e-3);
}
