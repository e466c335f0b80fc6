// The playback bar: its clock texts, its position, seeking by click and drag, and its knob.
#include "MusicViewsFixture.h"
#include "support/PaintRecorder.h"
#include "views/kit/Ink.h"
#include "views/music/ProgressScrubber.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <functional>
#include <limits>

namespace {

using Style = ProgressScrubber::Style;

// Follows Qt's rules for mouse events: a move names no button of its own, and a release no longer
// counts its button as held. Moves report the left button as held even when no press came before.
// The event goes straight to the widget, so positions outside it arrive too, and it has been
// handled by the time this returns.
void mouse(QWidget &widget, QEvent::Type type, QPointF at)
{
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, at, widget.mapToGlobal(at), button, buttons, {});
    QApplication::sendEvent(&widget, &event);
}

// The tests drive a bar with mouse() and read the result in three places: the bar's own getters,
// the controller's scrubbing state and the requests the player received. Bars in one test share
// the controller, so a drag on one affects what the others show.
class ScrubberTest : public MusicViewsFixture
{
protected:
    // A bar `width` wide, shown off screen.
    std::unique_ptr<ProgressScrubber> bar(Style style, int width = 300)
    {
        auto scrubber = std::make_unique<ProgressScrubber>(media(), style);
        // The height comes from the bar's own size hint, so callers choose only the width.
        scrubber->resize(width, scrubber->sizeHint().height());
        showOffscreen(*scrubber);
        return scrubber;
    }
    QList<double> seeks() const
    {
        // The list grows over the whole test and other commands are filtered out, so an empty
        // result means no seek was sent, not that the player was left alone.
        QList<double> seconds;
        for (const PlayerRequest &request : players->requests) {
            if (request.command == PlayerRequest::Command::SetPosition)
                seconds << request.seconds;
        }
        return seconds;
    }
};

} // namespace

// Seconds are rounded before they are split into minutes, so 59.5 becomes 1:00 and not 0:60. There
// is no hours field: 3600 reads 60:00. Infinity and not-a-number read 0:00. The capped value
// splits as 153333333333333333 × 60 + 20 = 9.2e18.
TEST(ProgressScrubberClock, ReadsMinutesAndRoundedSeconds)
{
    const struct
    {
        double seconds;
        const char *text;
    } cases[] = {
        {65.4, "1:05"}, {59.5, "1:00"}, {3600, "60:00"}, {0.01, "0:00"},
        {std::numeric_limits<double>::infinity(), "0:00"}, {std::numeric_limits<double>::quiet_NaN(), "0:00"},
        {1e300, "153333333333333333:20"}, // held at 9.2e18 s, within a signed 64-bit count
    };
    for (const auto &c : cases)
        EXPECT_EQ(ProgressScrubber::clock(c.seconds), QString::fromLatin1(c.text)) << c.seconds;
}

// The takeover style counts down on its trailing side and keeps the minus sign even at zero.
TEST_F(ScrubberTest, WithoutATrackBothStylesShowZeroTimes)
{
    EXPECT_EQ(bar(Style::widget)->leadingText(), "0:00");
    EXPECT_EQ(bar(Style::widget)->trailingText(), "0:00");
    EXPECT_EQ(bar(Style::takeover)->leadingText(), "0:00");
    EXPECT_EQ(bar(Style::takeover)->trailingText(), "-0:00");
}

TEST_F(ScrubberTest, ElapsedBeyondTheDurationKeepsTheBarFull)
{
    playFixture();
    // The position of 500 s lies past the track's 243 s. The fraction is held at 1 and the time
    // left at zero, so the trailing text does not turn into a negative remainder.
    media().applyPreview(fixtureTrack(), QImage(), true, 500);
    auto scrubber = bar(Style::takeover);
    EXPECT_EQ(scrubber->fraction(), 1.0);
    EXPECT_EQ(scrubber->trailingText(), "-0:00");
    EXPECT_NEAR(scrubber->playedWidth(), scrubber->usableWidth() + 6.5, 1e-9);
}

TEST_F(ScrubberTest, PositionAndTimesFollowTheController)
{
    playFixture();
    auto widget = bar(Style::widget);
    auto takeover = bar(Style::takeover);
    // At 81 of 243 s a third has been played. The widget's trailing text is the full length, 4:03,
    // while the takeover's is what remains: 243 − 81 = 162 s, or 2:42.
    EXPECT_NEAR(widget->fraction(), 81.0 / 243, 1e-9);
    EXPECT_EQ(widget->leadingText(), "1:21");
    EXPECT_EQ(widget->trailingText(), "4:03");
    EXPECT_EQ(takeover->trailingText(), "-2:42");
    // The knob's centre sits on the end of the played part.
    EXPECT_NEAR(widget->knobRect().center().x() - widget->barFrame().left(), widget->playedWidth(), 1e-9);
}

TEST_F(ScrubberTest, ATickThatMovesNothingAPersonSeesRepaintsNothing)
{
    for (const Style style : {Style::widget, Style::takeover}) {
        SCOPED_TRACE(style == Style::widget ? "widget" : "takeover");
        playFixture();
        QWidget window;
        // The window is the parent and deletes the bar, so no one else may own it.
        auto *scrubber = new ProgressScrubber(media(), style, &window);
        scrubber->resize(300, scrubber->sizeHint().height());
        window.resize(320, 60);
        window.show();
        // The first paints must be over before the recorder starts, or they would count as
        // repaints caused by the signal.
        settleWidgets();
        PaintRecorder painted(*scrubber);
        // The same texts and the same played length, to a sixteenth of a pixel.
        Q_EMIT media().elapsedChanged();
        settleWidgets();
        EXPECT_TRUE(painted.regions.isEmpty());
        // A change anything else makes still repaints the whole bar.
        Q_EMIT media().isPlayingChanged();
        settleWidgets();
        // An assertion that stops the test here, because last() on an empty list is not allowed.
        ASSERT_FALSE(painted.regions.isEmpty());
        EXPECT_TRUE(painted.regions.last().contains(scrubber->rect()));
    }
}

TEST_F(ScrubberTest, SettingTheOpacityItAlreadyHasRepaintsNothing)
{
    playFixture();
    QWidget window;
    auto *scrubber = new ProgressScrubber(media(), Style::widget, &window);
    scrubber->resize(300, scrubber->sizeHint().height());
    window.resize(320, 60);
    window.show();
    settleWidgets();
    PaintRecorder painted(*scrubber);
    // A new bar already has opacity 1, so this call changes nothing. The later 0.4 shows that the
    // recorder would have caught a repaint.
    scrubber->setContentOpacity(1);
    settleWidgets();
    EXPECT_TRUE(painted.regions.isEmpty());
    scrubber->setContentOpacity(0.4);
    settleWidgets();
    ASSERT_FALSE(painted.regions.isEmpty());
    EXPECT_TRUE(painted.regions.last().contains(scrubber->rect()));
}

namespace {

// The bar's picture at `scale` pixels per point, on black.
QImage picture(ProgressScrubber &scrubber, qreal scale)
{
    // The image is sized in pixels, and the ratio set next lets the bar go on drawing in points.
    QImage image(scrubber.size() * scale, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    // A new QImage holds undefined memory. Without the fill, pixels the bar leaves untouched could
    // make two equal pictures compare as different.
    image.fill(Qt::black);
    scrubber.render(&image);
    return image;
}

} // namespace

TEST_F(ScrubberTest, AKnobMovedShrunkOrDrawnAtAnotherScaleLooksAsOnABarDrawnForTheFirstTime)
{
    playFixture();
    // A bar never drawn before: what it draws owes nothing to earlier pictures.
    auto unpainted = [this](Style style) {
        // Unlike bar(), this does not show the widget, so nothing has been drawn before picture()
        // renders it.
        auto scrubber = std::make_unique<ProgressScrubber>(media(), style);
        scrubber->resize(300, scrubber->sizeHint().height());
        return scrubber;
    };
    for (const Style style : {Style::widget, Style::takeover}) {
        for (const qreal scale : {1.0, 2.0}) {
            SCOPED_TRACE(testing::Message() << (style == Style::widget ? "widget" : "takeover") << " at " << scale);
            auto scrubber = bar(style);
            const QRectF frame = scrubber->barFrame();
            const QPointF start(frame.left() + frame.width() * 0.2, frame.center().y());
            // The extra 0.3 point puts the knob between whole pixels, where a picture reused from
            // the start position would differ most easily.
            const QPointF end(frame.left() + frame.width() * 0.7 + 0.3, frame.center().y());
            mouse(*scrubber, QEvent::MouseButtonPress, start);
            advance(ProgressScrubber::kHoverMs + 20);
            // The result is dropped on purpose: drawing at the start position gives the bar an
            // earlier picture that could leak into the next one.
            picture(*scrubber, scale);
            mouse(*scrubber, QEvent::MouseMove, end);
            auto dragged = unpainted(style);
            mouse(*dragged, QEvent::MouseButtonPress, end);
            advance(ProgressScrubber::kHoverMs + 20);
            EXPECT_EQ(picture(*scrubber, scale), picture(*dragged, scale)) << "grown, dragged elsewhere";
            // The comparison bar is released first, so its drag does not stay open on the shared
            // controller while the other bar is released and compared.
            mouse(*dragged, QEvent::MouseButtonRelease, end);

            mouse(*scrubber, QEvent::MouseButtonRelease, end);
            // A release leaves the pointer over the bar, so a leave event is needed before the
            // knob returns to its resting size.
            QEvent leave(QEvent::Leave);
            QApplication::sendEvent(scrubber.get(), &leave);
            advance(ProgressScrubber::kHoverMs + 20);
            EXPECT_EQ(picture(*scrubber, scale), picture(*unpainted(style), scale)) << "back at its resting size";
            // 3 − scale swaps the two scales: 1 becomes 2 and 2 becomes 1.
            picture(*scrubber, 3 - scale);
            EXPECT_EQ(picture(*scrubber, scale), picture(*unpainted(style), scale))
                << "after a picture at another scale";
        }
    }
}

TEST_F(ScrubberTest, AClickSeeksOnReleaseOnceAndTapsWhenHapticsAreOn)
{
    playFixture();
    auto scrubber = bar(Style::widget);
    const QRectF frame = scrubber->barFrame();
    mouse(*scrubber, QEvent::MouseButtonPress, {frame.left(), frame.center().y()});
    EXPECT_TRUE(media().isScrubbing());
    EXPECT_EQ(scrubber->dragFraction(), 0.0);
    EXPECT_TRUE(seeks().isEmpty()) << "nothing is sent while the button is down";
    mouse(*scrubber, QEvent::MouseButtonRelease, {frame.left(), frame.center().y()});
    EXPECT_FALSE(media().isScrubbing());
    // This checks that no value is held at all. During the press the value was 0.0, which still
    // counts as a drag in progress.
    EXPECT_FALSE(scrubber->dragFraction());
    EXPECT_EQ(seeks(), QList<double> {0.0});
    EXPECT_EQ(haptics->alignmentTapsAtMs.size(), 1);
}

TEST_F(ScrubberTest, ADragFollowsThePointerAndHoldsAtTheEnds)
{
    playFixture();
    auto scrubber = bar(Style::widget, 215);
    const qreal y = scrubber->barFrame().center().y();
    // The pointer's position is measured from half a knob in. With 200 usable points in this bar,
    // k / 2 + 50 gives 0.25 and k / 2 + 100 gives 0.5, while −40 and 500 are held at 0 and 1.
    const qreal k = ProgressScrubber::knobDiameter(Style::widget);
    mouse(*scrubber, QEvent::MouseButtonPress, {100, y});
    const struct
    {
        qreal x;
        double fraction;
    } moves[] = {{k / 2 + 50, 0.25}, {-40, 0}, {500, 1}, {k / 2 + 100, 0.5}};
    for (const auto &move : moves) {
        mouse(*scrubber, QEvent::MouseMove, {move.x, y});
        EXPECT_DOUBLE_EQ(*scrubber->dragFraction(), move.fraction) << move.x;
        EXPECT_DOUBLE_EQ(scrubber->fraction(), move.fraction) << "the bar follows the pointer, not the controller";
    }
    EXPECT_EQ(scrubber->leadingText(), ProgressScrubber::clock(0.5 * 243));
    mouse(*scrubber, QEvent::MouseButtonRelease, {k / 2 + 100, y});
    // The seek carries the exact 121.5 s, although the text rounds it to 2:02. The single entry
    // also shows that the moves in between sent nothing.
    EXPECT_EQ(seeks(), QList<double> {0.5 * 243});
}

TEST_F(ScrubberTest, ADragCutShortWithoutARelease_DropsTheSeekAndStopsScrubbing)
{
    // The notch can close under a held button: the bar is hidden or deleted and no release comes.
    const struct
    {
        const char *how;
        // Takes the owning pointer by reference so that the "deleted" case can reset it; the check
        // for null further down depends on this.
        std::function<void(std::unique_ptr<ProgressScrubber> &)> cut;
    } cases[] = {
        {"hidden with its window", [](auto &scrubber) { scrubber->window()->hide(); }},
        {"deleted", [](auto &scrubber) { scrubber.reset(); }},
        {"disabled", [](auto &scrubber) { scrubber->setEnabled(false); }},
    };
    for (const auto &c : cases) {
        playFixture();
        // Requests pile up across the cases, so they are cleared to let seeks() speak for this
        // case alone.
        players->requests.clear();
        QWidget window;
        window.resize(300, 40);
        // The bar has two owners, the parent window and this pointer. Declared after the window,
        // it is destroyed first and leaves its parent's list, so it is not deleted twice.
        auto scrubber = std::make_unique<ProgressScrubber>(media(), Style::widget, &window);
        scrubber->setGeometry(0, 0, 300, scrubber->sizeHint().height());
        showOffscreen(window);
        const QPointF at = scrubber->barFrame().center();
        mouse(*scrubber, QEvent::MouseButtonPress, at);
        ASSERT_TRUE(media().isScrubbing()) << c.how;
        c.cut(scrubber);
        EXPECT_FALSE(media().isScrubbing()) << c.how;
        if (scrubber) {
            EXPECT_FALSE(scrubber->dragFraction()) << c.how;
        }
        EXPECT_TRUE(seeks().isEmpty()) << c.how << ": only a release seeks";
        // Reported positions reach the controller again.
        playerAnswers(
            MediaSource::Spotify, answer(QStringLiteral("playing"), QStringLiteral("Midnight City"), 243000, 100));
        media().refreshPosition();
        settle();
        // The position of 100 s getting through proves that the controller has really left
        // scrubbing, beyond what its flag says.
        EXPECT_EQ(media().elapsed(), 100) << c.how;
    }
}

TEST_F(ScrubberTest, WithHapticFeedbackOffASeekDoesNotTap)
{
    playFixture();
    // Switched off before the click; the seek itself must still be sent, only without the tap.
    Settings::shared().setHapticFeedback(false);
    auto scrubber = bar(Style::takeover);
    const QPointF at = scrubber->barFrame().center();
    mouse(*scrubber, QEvent::MouseButtonPress, at);
    mouse(*scrubber, QEvent::MouseButtonRelease, at);
    EXPECT_EQ(seeks().size(), 1);
    EXPECT_TRUE(haptics->alignmentTapsAtMs.isEmpty());
}

TEST_F(ScrubberTest, ABarNarrowerThanTheKnobMapsEveryPositionToAnEnd)
{
    playFixture();
    auto scrubber = bar(Style::widget, 10);
    // The usable width is held at 1 and does not reach zero or go negative. Across that single
    // point, x = 7 falls before its start and x = 9 past its end, so the drag jumps from 0 to 1.
    EXPECT_EQ(scrubber->usableWidth(), 1);
    const qreal y = scrubber->barFrame().center().y();
    mouse(*scrubber, QEvent::MouseButtonPress, {7, y});
    EXPECT_EQ(*scrubber->dragFraction(), 0.0);
    mouse(*scrubber, QEvent::MouseMove, {9, y});
    EXPECT_EQ(*scrubber->dragFraction(), 1.0);
}

TEST_F(ScrubberTest, TheTakeoverKnobAppearsAndGrowsOnlyUnderThePointer)
{
    playFixture();
    auto widget = bar(Style::widget);
    auto takeover = bar(Style::takeover);
    EXPECT_EQ(widget->knobOpacity(), 1.0);
    EXPECT_EQ(takeover->knobOpacity(), 0.0);
    EXPECT_EQ(takeover->knobScale(), 1.0);
    // No press comes first, so the hover begins with the move alone. The widget style's knob is
    // already opaque at rest, which is why only the takeover bar is hovered here.
    mouse(*takeover, QEvent::MouseMove, takeover->barFrame().center());
    EXPECT_TRUE(takeover->isHovering());
    advance(ProgressScrubber::kHoverMs + 20);
    EXPECT_DOUBLE_EQ(takeover->knobOpacity(), 1.0);
    EXPECT_DOUBLE_EQ(takeover->knobScale(), ProgressScrubber::kHoverScale);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(takeover.get(), &leave);
    advance(ProgressScrubber::kHoverMs + 20);
    EXPECT_EQ(takeover->knobOpacity(), 0.0);
}

TEST_F(ScrubberTest, PicturesWhileDragging)
{
    playFixture();
    for (const Style style : {Style::widget, Style::takeover}) {
        auto scrubber = bar(style, 320);
        const QRectF frame = scrubber->barFrame();
        mouse(*scrubber, QEvent::MouseButtonPress, {frame.left() + frame.width() * 0.7, frame.center().y()});
        advance(ProgressScrubber::kHoverMs + 20);
        const QImage picture = renderToPng(
            *scrubber, style == Style::widget ? "scrubber-widget-dragging" : "scrubber-takeover-dragging", Qt::black);
        // Read after the growth has ended and while the button is still held, so it matches the
        // knob in the picture.
        const QRectF knob = scrubber->knobRect();
        EXPECT_TRUE(near(pixelAt(picture, knob.center()), Ink::primary(), 10)) << "the knob is drawn";
        // Past the knob the groove shows, before it the played part.
        const QPointF groove(frame.right() - 10, frame.center().y());
        EXPECT_TRUE(near(pixelAt(picture, groove), Ink::groove(), 10));
        const QPointF played(frame.left() + 20, frame.center().y());
        EXPECT_FALSE(near(pixelAt(picture, played), Ink::groove(), 10));
        // Ends the drag before the next style's bar is built on the same controller.
        mouse(*scrubber, QEvent::MouseButtonRelease, knob.center());
    }
}
