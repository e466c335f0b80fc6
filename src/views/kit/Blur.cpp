#include "views/kit/Blur.h"

#include "views/kit/PaintBands.h"
#include "views/kit/ScratchImage.h"

#include <QPaintDevice>
#include <QPainter>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// The text key that marks an image as a shadow.
const QString kShadowKey = QStringLiteral("shadow");

// A pixel's four 8-bit channels widened to 32-bit lanes, so a window's sums add and
// subtract whole pixels at once (in vector registers where the processor has them).
typedef qint32 Lanes __attribute__((vector_size(16)));
typedef float FloatLanes __attribute__((vector_size(16)));
typedef quint8 Bytes __attribute__((vector_size(4)));

inline Lanes lanes(quint32 pixel)
{
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    return Lanes(_mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(int(pixel)), zero), zero));
#else
    Bytes bytes;
    std::memcpy(&bytes, &pixel, sizeof pixel);
    return __builtin_convertvector(bytes, Lanes);
#endif
}

// Each lane's sum divided by the window, truncated. (sum + ½) / window lies at least
// ½ / window from a whole number, far beyond float's error for any window we use, so the
// float product truncates to the integer quotient exactly.
class Mean
{
public:
    explicit Mean(int window)
        : m_scale(FloatLanes {} + 1.0f / float(window))
    {
    }
    Lanes quotient(Lanes sums) const
    {
        return __builtin_convertvector((__builtin_convertvector(sums, FloatLanes) + 0.5f) * m_scale, Lanes);
    }
    quint32 of(Lanes sums) const
    {
        const Lanes whole = quotient(sums);
#if defined(__SSE2__)
        const __m128i words = _mm_packs_epi32(__m128i(whole), __m128i(whole));
        return quint32(_mm_cvtsi128_si32(_mm_packus_epi16(words, words)));
#else
        const Bytes bytes = __builtin_convertvector(whole, Bytes);
        quint32 pixel;
        std::memcpy(&pixel, &bytes, sizeof pixel);
        return pixel;
#endif
    }

private:
    FloatLanes m_scale;
};

// One box pass of width 2·r + 1 along rows, from `in` to `out` (both `width` × `height`,
// rows `stride` pixels apart); pixels outside the image count as transparent.
void boxRows(const quint32 *in, quint32 *out, int width, int height, qsizetype stride, int r, const Mean &mean)
{
    for (int y = 0; y < height; ++y) {
        const quint32 *line = in + y * stride;
        quint32 *target = out + y * stride;
        Lanes sums {};
        for (int i = 0; i <= r && i < width; ++i)
            sums += lanes(line[i]);
        for (int i = 0; i < width; ++i) {
            target[i] = mean.of(sums);
            if (i - r >= 0)
                sums -= lanes(line[i - r]);
            if (i + r + 1 < width)
                sums += lanes(line[i + r + 1]);
        }
    }
}

// `sums` += (or −=) the pixels of one row.
template<bool adding> void addRow(Lanes *sums, const quint32 *row, int width)
{
    int x = 0;
#if defined(__SSE2__)
    // Four pixels a load.
    const __m128i zero = _mm_setzero_si128();
    for (; x + 4 <= width; x += 4) {
        const __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i *>(row + x));
        const __m128i low = _mm_unpacklo_epi8(pixels, zero), high = _mm_unpackhi_epi8(pixels, zero);
        const Lanes four[4] = {Lanes(_mm_unpacklo_epi16(low, zero)), Lanes(_mm_unpackhi_epi16(low, zero)),
            Lanes(_mm_unpacklo_epi16(high, zero)), Lanes(_mm_unpackhi_epi16(high, zero))};
        for (int i = 0; i < 4; ++i)
            sums[x + i] = adding ? sums[x + i] + four[i] : sums[x + i] - four[i];
    }
#endif
    for (; x < width; ++x)
        sums[x] = adding ? sums[x] + lanes(row[x]) : sums[x] - lanes(row[x]);
}

// One row of means of `sums`.
void meanRow(const Lanes *sums, quint32 *row, int width, const Mean &mean)
{
    int x = 0;
#if defined(__SSE2__)
    for (; x + 4 <= width; x += 4) {
        const __m128i low = _mm_packs_epi32(__m128i(mean.quotient(sums[x])), __m128i(mean.quotient(sums[x + 1])));
        const __m128i high = _mm_packs_epi32(__m128i(mean.quotient(sums[x + 2])), __m128i(mean.quotient(sums[x + 3])));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(row + x), _mm_packus_epi16(low, high));
    }
#endif
    for (; x < width; ++x)
        row[x] = mean.of(sums[x]);
}

// The same along columns, walking the rows in order with one window sum per column.
void boxColumns(const quint32 *in, quint32 *out, int width, int height, qsizetype stride, int r, const Mean &mean)
{
    std::vector<Lanes> sums(width, Lanes {});
    for (int y = 0; y <= r && y < height; ++y)
        addRow<true>(sums.data(), in + y * stride, width);
    for (int y = 0; y < height; ++y) {
        meanRow(sums.data(), out + y * stride, width, mean);
        if (y - r >= 0)
            addRow<false>(sums.data(), in + (y - r) * stride, width);
        if (y + r + 1 < height)
            addRow<true>(sums.data(), in + (y + r + 1) * stride, width);
    }
}

// The passes' second buffer, kept between calls: the panel's animation blurs every frame. Every
// pixel of it is written before it is read, so it is never cleared; far larger than the last
// need, it is given back, so a resting notch does not hold an opening's worth.
quint32 *scratch(size_t pixels)
{
    thread_local std::unique_ptr<quint32[]> buffer;
    thread_local size_t capacity = 0;
    if (pixels > capacity || pixels < capacity / 4) {
        buffer.reset(new quint32[pixels]);
        capacity = pixels;
    }
    return buffer.get();
}

// Half-width of the box whose three passes approach a Gaussian of `sigma`; 0 for no blur.
int boxRadius(qreal sigma)
{
    if (sigma <= 0.3)
        return 0;
    // (Windows stay far below where the float division could round wrong.)
    return std::clamp(int(std::lround((std::sqrt(4.0 * sigma * sigma + 1) - 1) / 2)), 1, 4095);
}

// One box pass of width 2·r + 1 along the rows of a plane of one byte a pixel (`width` ×
// `height`, rows `stride` bytes apart; `height` rounded up to four rows it may write), four
// rows at once in the lanes of one vector: each lane's sums and means are a channel's above.
void planeRows(const quint8 *in, quint8 *out, int width, int height, qsizetype stride, int r, const Mean &mean)
{
    for (int y = 0; y < height; y += 4) {
        const quint8 *l0 = in + y * stride, *l1 = l0 + stride, *l2 = l1 + stride, *l3 = l2 + stride;
        quint8 *t0 = out + y * stride, *t1 = t0 + stride, *t2 = t1 + stride, *t3 = t2 + stride;
        const auto at = [&](int i) { return Lanes {l0[i], l1[i], l2[i], l3[i]}; };
        Lanes sums {};
        for (int i = 0; i <= r && i < width; ++i)
            sums += at(i);
        for (int i = 0; i < width; ++i) {
            const Lanes means = mean.quotient(sums);
            t0[i] = quint8(means[0]), t1[i] = quint8(means[1]), t2[i] = quint8(means[2]), t3[i] = quint8(means[3]);
            if (i - r >= 0)
                sums -= at(i - r);
            if (i + r + 1 < width)
                sums += at(i + r + 1);
        }
    }
}

// A shadow's cover, blurred: `image` holds the shape in black, so its colour channels are 0 and
// stay 0 through the passes, and only its alpha is blurred, as a plane of bytes. The passes add
// and truncate as blurImage's do, so the alpha comes out the same, for a quarter of the work.
// Columns take four bytes in the lanes where blurImage takes a pixel's four channels.
void blurCover(QImage &image, int r)
{
    thread_local std::vector<quint32> planes;
    const int width = image.width();
    const int height = image.height();
    const qsizetype stride = (width + 3) / 4 * 4;
    const qsizetype rows = (height + 3) / 4 * 4;
    const size_t plane = size_t(stride * rows) / 4;
    if (planes.size() < 2 * plane || planes.size() > 8 * plane)
        planes.assign(2 * plane, 0);
    auto *cover = reinterpret_cast<quint8 *>(planes.data());
    auto *spare = reinterpret_cast<quint8 *>(planes.data() + plane);
    for (int y = 0; y < height; ++y) {
        const auto *in = reinterpret_cast<const quint32 *>(image.constScanLine(y));
        quint8 *line = cover + y * stride;
        for (int x = 0; x < width; ++x)
            line[x] = quint8(in[x] >> 24);
        std::fill(line + width, line + stride, quint8(0));
    }
    const Mean mean(2 * r + 1);
    for (int pass = 0; pass < 3; ++pass) {
        planeRows(cover, spare, width, height, stride, r, mean);
        boxColumns(reinterpret_cast<const quint32 *>(spare), reinterpret_cast<quint32 *>(cover), int(stride / 4),
            height, stride / 4, r, mean);
    }
    for (int y = 0; y < height; ++y) {
        auto *out = reinterpret_cast<quint32 *>(image.scanLine(y));
        const quint8 *line = cover + y * stride;
        for (int x = 0; x < width; ++x)
            out[x] = quint32(line[x]) << 24;
    }
}

// What Qt's SourceIn fill with `color` makes of each alpha of black: taken from Qt itself, so
// a shadow coloured from it has the pixels the fill gives.
const std::array<quint32, 256> &colouredCover(const QColor &color)
{
    thread_local std::array<quint32, 256> table {};
    thread_local QColor filled;
    thread_local bool made = false;
    if (!made || filled != color) {
        QImage ramp(256, 1, QImage::Format_ARGB32_Premultiplied);
        auto *pixels = reinterpret_cast<quint32 *>(ramp.scanLine(0));
        for (int a = 0; a < 256; ++a)
            pixels[a] = quint32(a) << 24;
        {
            QPainter p(&ramp);
            p.setCompositionMode(QPainter::CompositionMode_SourceIn);
            p.fillRect(ramp.rect(), color);
        }
        std::copy(pixels, pixels + 256, table.begin());
        filled = color;
        made = true;
    }
    return table;
}

// `shape` in black on a transparent image of `size`, its point `origin` on pixel (margin,
// margin) at `scale` pixels per point, blurred by `sigma` pixels and coloured.
// `image` is cleared already; it is made when null.
QImage castImage(const QPainterPath &shape, QSize size, QPointF origin, int margin, qreal scale, qreal sigma,
    const QColor &color, QImage image = QImage())
{
    if (image.isNull()) {
        image = QImage(size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
    }
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.translate(margin, margin);
        p.scale(scale, scale);
        p.translate(-origin);
        p.fillPath(shape, Qt::black);
    }
    if (const int r = boxRadius(sigma); r > 0)
        blurCover(image, r);
    const std::array<quint32, 256> &coloured = colouredCover(color);
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<quint32 *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            line[x] = coloured[line[x] >> 24];
    }
    return image;
}

// Where a straight stretch of a shape can be cut out of its shadow's image: `keep` is the
// pixel column (or row) that stands for the removed ones, `removed` how many they are.
struct Cut
{
    int keep = 0;
    int removed = 0;
};

// The cut along one axis: the pixels whose whole span lies in [plainFrom, plainTo] (image
// pixels) are plain; a blurred pixel only sees `support` pixels each side, so all but
// 2 · support + 1 plain pixels give nothing new. One pixel each side is left as a margin.
Cut cutFor(qreal plainFrom, qreal plainTo, int support)
{
    const int first = int(std::ceil(plainFrom)) + 1;
    const int end = int(std::floor(plainTo)) - 1;
    const int plain = end - first;
    const int needed = 2 * support + 1;
    if (plain <= needed)
        return {};
    return {first + support, plain - needed};
}

// `small` with its column cutX.keep repeated cutX.removed more times, and its row cutY.keep so.
QImage stretched(const QImage &small, Cut cutX, Cut cutY)
{
    QImage full(small.width() + cutX.removed, small.height() + cutY.removed, small.format());
    const int right = small.width() - cutX.keep - 1;
    const qsizetype rowBytes = full.width() * qsizetype(sizeof(quint32));
    for (int y = 0, target = 0; y < small.height(); ++y) {
        const auto *in = reinterpret_cast<const quint32 *>(small.constScanLine(y));
        auto *out = reinterpret_cast<quint32 *>(full.scanLine(target));
        std::copy(in, in + cutX.keep + 1, out);
        std::fill(out + cutX.keep + 1, out + cutX.keep + 1 + cutX.removed, in[cutX.keep]);
        std::copy(in + cutX.keep + 1, in + cutX.keep + 1 + right, out + cutX.keep + 1 + cutX.removed);
        ++target;
        if (y == cutY.keep) {
            for (int copy = 0; copy < cutY.removed; ++copy, ++target)
                std::memcpy(full.scanLine(target), out, rowBytes);
        }
    }
    return full;
}

// Three box passes of the given radii along rows and then columns each (a radius of 0 is no
// pass); each pass reads one buffer and writes the other, so the image ends where it started.
void boxPasses(QImage &image, const std::array<int, 3> &radii)
{
    auto *pixels = reinterpret_cast<quint32 *>(image.bits());
    const qsizetype stride = image.bytesPerLine() / 4;
    quint32 *spare = scratch(size_t(stride) * image.height());
    for (const int r : radii) {
        if (r == 0)
            continue;
        const Mean mean(2 * r + 1);
        boxRows(pixels, spare, image.width(), image.height(), stride, r, mean);
        boxColumns(spare, pixels, image.width(), image.height(), stride, r, mean);
    }
}

// Three box radii, in ascending order, whose passes together have about `variance` (a box of
// radius r has r (r + 1) / 3): the nearest mix of r and r + 1, so a growing blur changes in
// steps of two thirds of a radius, not of a whole one as three equal boxes do.
std::array<int, 3> radiiFor(qreal variance)
{
    int r = int(std::floor((std::sqrt(4 * variance + 1) - 1) / 2));
    while (r > 0 && r * (r + 1) > variance)
        --r;
    std::array<int, 3> best {r, r, r};
    qreal bestError = std::abs(variance - r * (r + 1));
    for (int wider = 1; wider <= 3; ++wider) {
        const qreal total = ((3 - wider) * r * (r + 1) + wider * (r + 1) * (r + 2)) / 3.0;
        if (std::abs(variance - total) < bestError) {
            bestError = std::abs(variance - total);
            for (int i = 0; i < 3; ++i)
                best[i] = i < 3 - wider ? r : r + 1;
        }
    }
    return best;
}

// `from` reduced `factor` times each way into `into` from pixel (margin, margin): each pixel
// the rounded mean of a factor × factor block, pixels beyond `from` counted as transparent.
void reduce(const QImage &from, int factor, QImage &into, int margin)
{
    const int shift = factor == 4 ? 4 : 2;
    const quint32 half = 1u << (shift - 1);
    const quint32 rounding = half | (half << 16);
    const int width = from.width();
    const int outWidth = (width + factor - 1) / factor;
    std::vector<quint32> rb(outWidth), ag(outWidth);
    for (int y = 0; y * factor < from.height(); ++y) {
        std::fill(rb.begin(), rb.end(), rounding);
        std::fill(ag.begin(), ag.end(), rounding);
        // Each 8-bit channel sits in a 16-bit field: 16 of them add up to at most 4080.
        for (int row = y * factor; row < qMin(from.height(), (y + 1) * factor); ++row) {
            const auto *in = reinterpret_cast<const quint32 *>(from.constScanLine(row));
            for (int x = 0, out = 0; x < width; x += factor, ++out) {
                for (int i = x; i < qMin(width, x + factor); ++i) {
                    rb[out] += in[i] & 0xff00ff;
                    ag[out] += (in[i] >> 8) & 0xff00ff;
                }
            }
        }
        auto *out = reinterpret_cast<quint32 *>(into.scanLine(y + margin)) + margin;
        for (int x = 0; x < outWidth; ++x)
            out[x] = ((rb[x] >> shift) & 0xff00ff) | (((ag[x] >> shift) & 0xff00ff) << 8);
    }
}
} // namespace

namespace Blur {

void blurImage(QImage &image, qreal sigma)
{
    const int r = boxRadius(sigma);
    if (r == 0 || image.isNull())
        return;
    if (image.format() != QImage::Format_ARGB32_Premultiplied)
        image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    boxPasses(image, {r, r, r});
}

Reduced blurredCopy(const QImage &source, qreal sigma, ScratchImage &scratch)
{
    Reduced result;
    if (source.isNull())
        return result;
    const QImage from = source.format() == QImage::Format_ARGB32_Premultiplied
        ? source
        : source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (leavesAsIs(sigma)) {
        result.image = from; // nothing to blur
        return result;
    }
    // A strong blur leaves no detail that a half or quarter of the pixels would miss: the
    // passes then cost a quarter or a sixteenth. What the reduction and the bilinear
    // enlargement after it blur by themselves is taken off the blur's own variance.
    const int reduction = sigma >= kQuarterFrom ? 4 : sigma >= kHalfFrom ? 2 : 1;
    const qreal added = reduction == 1 ? 0 : (3.0 * reduction * reduction - 1) / 12;
    // The variance the whole-size passes reach (their radius rounds), so both sizes look alike.
    const int r = boxRadius(sigma);
    const qreal variance = qMax<qreal>(0, r * (r + 1) - added) / (reduction * reduction);
    result.reduction = reduction;
    result.margin = reduction == 1 ? int(std::ceil(3 * sigma)) : int(std::ceil(3 * std::sqrt(variance))) + 1;
    const int margin = result.margin;
    const QSize inner((from.width() + reduction - 1) / reduction, (from.height() + reduction - 1) / reduction);
    result.image = scratch.take(inner + QSize(2 * margin, 2 * margin), 1);
    if (reduction == 1) {
        for (int y = 0; y < from.height(); ++y) {
            const auto *in = reinterpret_cast<const quint32 *>(from.constScanLine(y));
            std::copy(in, in + from.width(), reinterpret_cast<quint32 *>(result.image.scanLine(y + margin)) + margin);
        }
        blurImage(result.image, sigma);
        return result;
    }
    reduce(from, reduction, result.image, margin);
    if (const std::array<int, 3> radii = radiiFor(variance); radii[2] > 0)
        boxPasses(result.image, radii);
    return result;
}

bool leavesAsIs(qreal sigma)
{
    return boxRadius(sigma) == 0;
}

qreal deviceScale(const QPainter &painter)
{
    const QPaintDevice *device = painter.device();
    const qreal dpr = device ? device->devicePixelRatioF() : 1.0;
    const QTransform t = painter.combinedTransform();
    return dpr * std::sqrt(std::abs(t.determinant()));
}

qreal shadowReach(qreal radius, QPointF offset)
{
    return 3 * sigmaForRadius(radius) + qMax(std::abs(offset.x()), std::abs(offset.y())) + 1;
}

Shadow shadow(const QPainterPath &shape, const QColor &color, qreal radius, qreal scale)
{
    return stretchedShadow(shape, QRectF(), color, radius, scale);
}

Shadow stretchedShadow(const QPainterPath &shape, const QRectF &plain, const QColor &color, qreal radius, qreal scale)
{
    Shadow result;
    if (color.alpha() == 0 || shape.isEmpty())
        return result;
    scale = qMax<qreal>(1, scale);
    const qreal sigma = sigmaForRadius(radius) * scale;
    const int margin = int(std::ceil(3 * sigma)) + 1;
    const QRectF bounds = shape.boundingRect();
    const QSize size(
        int(std::ceil(bounds.width() * scale)) + 2 * margin, int(std::ceil(bounds.height() * scale)) + 2 * margin);
    const auto pixelX = [&](qreal x) { return margin + (x - bounds.left()) * scale; };
    const auto pixelY = [&](qreal y) { return margin + (y - bounds.top()) * scale; };
    const int support = 3 * boxRadius(sigma);
    const Cut cutX = plain.width() > 0 ? cutFor(pixelX(plain.left()), pixelX(plain.right()), support) : Cut();
    const Cut cutY = plain.height() > 0 ? cutFor(pixelY(plain.top()), pixelY(plain.bottom()), support) : Cut();

    QImage image;
    if (cutX.removed == 0 && cutY.removed == 0) {
        image = castImage(shape, size, bounds.topLeft(), margin, scale, sigma, color);
    } else {
        // The shape with its plain stretches shortened: every point past a cut moves back
        // by the pixels removed there.
        const qreal cutAtX = bounds.left() + (cutX.keep + 0.5 - margin) / scale;
        const qreal cutAtY = bounds.top() + (cutY.keep + 0.5 - margin) / scale;
        QPainterPath shorter = shape;
        for (int i = 0; i < shorter.elementCount(); ++i) {
            const QPainterPath::Element e = shorter.elementAt(i);
            shorter.setElementPositionAt(
                i, e.x > cutAtX ? e.x - cutX.removed / scale : e.x, e.y > cutAtY ? e.y - cutY.removed / scale : e.y);
        }
        // Only the stretched copy is kept: the corners are drawn in a scratch kept between frames.
        thread_local ScratchImage corners;
        const QSize smallSize = size - QSize(cutX.removed, cutY.removed);
        const QImage small
            = castImage(shorter, smallSize, bounds.topLeft(), margin, scale, sigma, color, corners.take(smallSize, 1));
        image = stretched(small, cutX, cutY);
    }
    image.setDevicePixelRatio(scale);
    image.setText(kShadowKey, QStringLiteral("1"));
    result.image = image;
    result.topLeft = bounds.topLeft() - QPointF(margin, margin) / scale;
    return result;
}

bool isShadow(const QImage &image)
{
    return !image.text(kShadowKey).isEmpty();
}

void paintShadow(QPainter &painter, const QPainterPath &shape, const QColor &color, qreal radius, QPointF offset)
{
    const Shadow cast = shadow(shape, color, radius, deviceScale(painter));
    if (!cast.image.isNull())
        painter.drawImage(cast.topLeft + offset, cast.image);
}

} // namespace Blur
