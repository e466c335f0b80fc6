// What one frame of the Nook opening or closing spends on blurs: the panel's shadow made
// whole and made stretched from its corners (at the opened size, then a mid-spring one), and
// the blur of the content growing into its slot.
#include "views/kit/Blur.h"
#include "views/kit/NotchShape.h"

#include <QImage>
#include <benchmark/benchmark.h>

namespace {

struct Frame
{
    QRectF rect;
    NotchShape shape;
    qreal radius;
};

const Frame kFrames[] = {{{0, 0, 664, 196}, {14, 22}, 18}, {{0.37, 0, 431.26, 97.55}, {10.3, 19.1}, 15.2}};

} // namespace

static void PanelShadowWhole(benchmark::State &state)
{
    const Frame &frame = kFrames[state.range(0)];
    const QPainterPath outline = frame.shape.path(frame.rect);
    for (auto _ : state)
        benchmark::DoNotOptimize(Blur::shadow(outline, QColor::fromRgbF(0, 0, 0, 0.5), frame.radius, 1));
}
BENCHMARK(PanelShadowWhole)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

static void PanelShadowStretched(benchmark::State &state)
{
    const Frame &frame = kFrames[state.range(0)];
    const QPainterPath outline = frame.shape.path(frame.rect);
    const QRectF plain = frame.shape.plain(frame.rect);
    for (auto _ : state)
        benchmark::DoNotOptimize(
            Blur::stretchedShadow(outline, plain, QColor::fromRgbF(0, 0, 0, 0.5), frame.radius, 1));
}
BENCHMARK(PanelShadowStretched)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The opened content (about 640 × 170 points) blurred by 9 pixels, as it starts to grow in.
static void ContentBlur(benchmark::State &state)
{
    QImage content(700, 230, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < content.height(); ++y) {
        for (int x = 0; x < content.width(); ++x)
            content.setPixel(x, y, qRgba((x * 7) & 0xff, (y * 3) & 0xff, 0x40, 0xff));
    }
    for (auto _ : state) {
        QImage image = content.copy();
        Blur::blurImage(image, 9);
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(ContentBlur)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
