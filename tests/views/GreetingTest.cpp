// The handwritten greeting and the animation player.
#include "ViewTesting.h"
#include "support/VirtualScheduler.h"
#include "views/kit/AnimationPlayer.h"
#include "views/kit/HelloAnimation.h"
#include "views/kit/HelloScript.h"
#include "views/kit/HelloScriptView.h"

#include <QFile>
#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>

// Checks the greeting in two forms: a word kept as one path in design units, fitted, trimmed by
// length and drawn by a view that writes it over time, and an animation file played frame by
// frame. Virtual time drives both, so each advance leads to a known fraction or frame. Geometry is
// checked by numbers first, then by sampling pixels of rendered pictures.
TEST(HelloScript, BoundsCoverTheCurvesWithAnEighteenPointMargin)
{
    const QRectF &b = HelloScript::bounds();
    // The path starts at x 24, and 24 - 18 = 6. On the right, 6 + 695.10 - 18 = 683.10, where the
    // path ends.
    EXPECT_NEAR(b.x(), 6, 0.01);
    EXPECT_NEAR(b.y(), 23.95, 0.01);
    EXPECT_NEAR(b.width(), 695.10, 0.01);
    EXPECT_NEAR(b.height(), 291.77, 0.01);
    // The same object each time, not an equal copy, so callers may hold the reference.
    EXPECT_EQ(&HelloScript::bounds(), &b);
}

TEST(HelloScript, TheOEndsWhereTheFlourishBegins)
{
    const QPainterPath path = HelloScript::designPath();
    const QPointF end = path.currentPosition();
    EXPECT_NEAR(end.x(), 631.101167 + 52, 1e-5);
    EXPECT_NEAR(end.y(), 210, 1e-9);
    EXPECT_EQ(path.elementAt(0), QPointF(24, 256));
}

TEST(HelloScript, FitsARectangleOfItsAspectExactly)
{
    const QRectF &b = HelloScript::bounds();
    // Half size at the same aspect, so one scale of 0.5 fills both directions and all four edges
    // must meet.
    const QRectF target(10, 20, b.width() / 2, b.height() / 2);
    const QRectF fitted = HelloScript::fitting(target).mapRect(b);
    EXPECT_NEAR(fitted.left(), target.left(), 1e-9);
    EXPECT_NEAR(fitted.top(), target.top(), 1e-9);
    EXPECT_NEAR(fitted.width(), target.width(), 1e-9);
    EXPECT_NEAR(fitted.height(), target.height(), 1e-9);
}

TEST(HelloScript, TrimsByLengthFromTheStartPoint)
{
    const QRectF &b = HelloScript::bounds();
    EXPECT_TRUE(HelloScript::trimmed(b, 0).isEmpty());
    // Trimming into the bounds themselves keeps design units, which is why the first point can be
    // compared with (24, 256) below.
    const QPolygonF whole = HelloScript::trimmed(b, 1), half = HelloScript::trimmed(b, 0.5);
    auto length = [](const QPolygonF &line) {
        qreal total = 0;
        for (int i = 1; i < line.size(); ++i)
            total += std::hypot(line[i].x() - line[i - 1].x(), line[i].y() - line[i - 1].y());
        return total;
    };
    // Holds only if the cut is measured along the line; halving the number of points or curves
    // would miss it.
    EXPECT_NEAR(length(half), length(whole) / 2, 1e-6);
    EXPECT_EQ(half.first(), QPointF(24, 256));
    EXPECT_LT(half.last().x(), whole.last().x());
}

TEST(HelloScriptView, FitsTheWordToTheWidthOfASquareFrame)
{
    HelloScriptView view(1.0, Qt::white);
    view.resize(300, 300);
    const QRectF word = view.wordRect();
    EXPECT_DOUBLE_EQ(word.width(), 300);
    // 300 × 291.77 / 695.10 is about 125.9, which leaves some 87 points free above and below the
    // word.
    EXPECT_NEAR(word.height(), 125.9, 0.2);
    EXPECT_NEAR(word.center().y(), 150, 1e-9);
    EXPECT_NEAR(word.width() * HelloScriptView::kStrokeRatio, 8.1, 1e-9);
    const QImage image = renderToPng(view, QStringLiteral("hello-script"), Qt::black);
    // The start point (24, 256) in design units, fitted.
    const QPointF start = HelloScript::fitting(word).map(QPointF(24, 256));
    // The stroke is 8.1 points wide here, so a point 1 beside its start is well within the ink.
    EXPECT_GT(pixelAt(image, start + QPointF(1, 0)).red(), 200);
}

TEST(HelloScriptView, ProgressZeroDrawsNothing)
{
    HelloScriptView view(0.0, Qt::white);
    view.resize(300, 150);
    const QImage image = renderToPng(view, QStringLiteral("hello-script-empty"));
    // Every third pixel is enough: a stroke at this width, or even a lone dot of it, is about 8
    // points across and cannot slip between samples.
    for (int y = 0; y < image.height(); y += 3) {
        for (int x = 0; x < image.width(); x += 3)
            ASSERT_EQ(image.pixelColor(x, y).alpha(), 0);
    }
}

TEST(HelloScriptView, WritesItselfOnceInOnePointNineSeconds)
{
    ScopedVirtualScheduler scheduler;
    HelloScriptView view(std::nullopt, Qt::white);
    view.resize(300, 150);
    showOffscreen(view);
    EXPECT_EQ(view.drawnFraction(), 0);
    scheduler->advance(190);
    EXPECT_NEAR(view.drawnFraction(), HelloScriptView::writingAt(0.19 - 0.014), 0.02);
    scheduler->advance(800);
    // At 0.99 s the steady part has run for 0.8 s: 0.06 + 0.580 × 0.8 is about 0.52.
    EXPECT_NEAR(view.drawnFraction(), 0.06 + (0.86 / 1.482) * 0.8, 0.02);
    // 1990 ms in all, 90 past the end of the writing.
    scheduler->advance(1000);
    EXPECT_EQ(view.drawnFraction(), 1);
    EXPECT_FALSE(scheduler->hasPending()) << "it does not repeat";
    // Showing the view again must not start the writing over.
    view.hide();
    view.show();
    EXPECT_EQ(view.drawnFraction(), 1);
}

TEST(HelloScriptView, TheTrackEasesInRunsSteadilyAndEasesOut)
{
    EXPECT_EQ(HelloScriptView::writingAt(0), 0);
    // The first 0.19 s writes 6%, the next 1.482 s writes 86%, and the last 0.228 s the remaining
    // 8%, so the middle runs fastest, at about 0.58 of the word a second.
    EXPECT_NEAR(HelloScriptView::writingAt(0.19), 0.06, 1e-12);
    EXPECT_NEAR(HelloScriptView::writingAt(0.19 + 1.482), 0.92, 1e-12);
    EXPECT_EQ(HelloScriptView::writingAt(1.9), 1);
    double previous = 0;
    for (double t = 0; t <= 1.9; t += 0.01) {
        const double value = HelloScriptView::writingAt(t);
        // Ink once drawn never retreats; the tiny slack only absorbs rounding.
        EXPECT_GE(value, previous - 1e-12);
        previous = value;
    }
}

TEST(HelloScriptView, UnderTheRenderFlagTheWordIsFinishedAtOnce)
{
    // Set before the view is made; the word is then whole without being shown and without any time
    // passing.
    ScopedRenderMode render;
    ScopedVirtualScheduler scheduler;
    HelloScriptView view(std::nullopt, Qt::white);
    EXPECT_EQ(view.drawnFraction(), 1);
    EXPECT_FALSE(scheduler->hasPending());
}

namespace {

// A 100 × 100 animation at 60 frames a second, 3 s long: a red square filling it.
QString writeSquareAnimation(const QTemporaryDir &dir)
{
    const QString path = dir.filePath(QStringLiteral("square.json"));
    QFile file(path);
    // EXPECT rather than ASSERT, since a fatal assertion cannot be used in a function that returns
    // a value.
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    // The rectangle is centred on the layer's origin and the layer is moved to (50, 50), so it
    // covers 0 to 100 both ways. The file is closed, and so fully written, when the function
    // returns.
    file.write(R"({"v":"5.7.4","fr":60,"ip":0,"op":180,"w":100,"h":100,"nm":"square","ddd":0,"assets":[],
"layers":[{"ddd":0,"ind":1,"ty":4,"nm":"box","sr":1,"ks":{"o":{"a":0,"k":100},"r":{"a":0,"k":0},
"p":{"a":0,"k":[50,50,0]},"a":{"a":0,"k":[0,0,0]},"s":{"a":0,"k":[100,100,100]}},"ao":0,
"shapes":[{"ty":"rc","nm":"r","d":1,"s":{"a":0,"k":[100,100]},"p":{"a":0,"k":[0,0]},"r":{"a":0,"k":0}},
{"ty":"fl","nm":"f","c":{"a":0,"k":[1,0,0,1]},"o":{"a":0,"k":100},"r":1}],"ip":0,"op":180,"st":0,"bm":0}]})");
    return path;
}

} // namespace

TEST(AnimationPlayer, ARangePlaysOnceAndHoldsItsLastFrame)
{
    ScopedVirtualScheduler scheduler;
    const std::optional<QString> hello = HelloAnimation::path();
    ASSERT_TRUE(hello) << "the greeting ships with the program";
    // Loop is asked for on purpose: a range overrides it, and the player still stops at the
    // range's end.
    AnimationPlayer player(
        *hello, AnimationPlayer::LoopMode::Loop, 1, AnimationPlayer::Range {0, HelloAnimation::kGreetingSeconds});
    ASSERT_TRUE(player.hasAnimation());
    EXPECT_EQ(player.frameRate(), 60);
    scheduler->advance(1000);
    EXPECT_NEAR(player.currentFrame(), 60, 1.5);
    scheduler->advance(5000);
    // 6 s have passed, but the range ends at frame 156, which is 2.6 s at 60 frames a second.
    EXPECT_DOUBLE_EQ(player.currentFrame(), 156);
    EXPECT_FALSE(player.isPlaying());
    player.resize(360, 160);
    const QImage image = renderToPng(player, QStringLiteral("hello-animation"), Qt::black);
    int lit = 0;
    for (int y = 0; y < image.height(); y += 2) {
        for (int x = 0; x < image.width(); x += 2)
            lit += image.pixelColor(x, y).red() > 128;
    }
    EXPECT_GT(lit, 500) << "the written word";
}

TEST(AnimationPlayer, LoopsTheWholeAnimationWithoutARange)
{
    ScopedVirtualScheduler scheduler;
    // Declared before the player, so the folder and its file outlast it.
    QTemporaryDir dir;
    AnimationPlayer player(writeSquareAnimation(dir), AnimationPlayer::LoopMode::Loop);
    scheduler->advance(3500);
    // 3.5 s is 210 frames; less the 180 of one round, that is frame 30, with some room for tick
    // timing.
    EXPECT_NEAR(player.currentFrame(), 30 - 1, 2) << "started over";
    EXPECT_TRUE(player.isPlaying());
}

TEST(AnimationPlayer, AspectFitsASquareAnimationCentred)
{
    ScopedVirtualScheduler scheduler;
    QTemporaryDir dir;
    AnimationPlayer player(writeSquareAnimation(dir));
    EXPECT_EQ(player.sizeHint(), QSize(100, 100));
    player.resize(200, 100);
    // The height limits the scale to 1, so the square stays 100 wide and (200 - 100) / 2 = 50
    // points are left on each side. The samples at 25 and 175 fall in those bands.
    EXPECT_EQ(player.contentRect(), QRectF(50, 0, 100, 100));
    const QImage image = renderToPng(player, QStringLiteral("animation-aspect-fit"));
    EXPECT_EQ(pixelAt(image, {25, 50}).alpha(), 0);
    EXPECT_TRUE(near(pixelAt(image, {100, 50}), Qt::red));
    EXPECT_EQ(pixelAt(image, {175, 50}).alpha(), 0);
}

TEST(AnimationPlayer, AnUnreadableFilePlaysNothing)
{
    ScopedVirtualScheduler scheduler;
    QTemporaryDir dir;
    QFile junk(dir.filePath(QStringLiteral("junk.json")));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("{ not an animation");
    junk.close();
    // Two ways to fail: a file that opens but does not parse, and one that is not there.
    for (const QString &path : {junk.fileName(), dir.filePath(QStringLiteral("missing.json"))}) {
        AnimationPlayer player(path, AnimationPlayer::LoopMode::PlayOnce, 1, AnimationPlayer::Range {0, 1});
        EXPECT_FALSE(player.hasAnimation());
        EXPECT_FALSE(player.isPlaying());
        player.resize(50, 50);
        // No pixel is checked; painting without an animation just has to get through.
        renderToPng(player, QStringLiteral("animation-missing"));
    }
}
