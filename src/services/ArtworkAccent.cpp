#include "services/ArtworkAccent.h"

#include <algorithm>

namespace ArtworkAccent {

std::optional<QColor> dominantAccent(const QImage &image)
{
    if (image.isNull() || image.width() <= 0 || image.height() <= 0)
        return std::nullopt;
    // The area average over premultiplied components, as a one-pixel render of the whole
    // image gives it: transparent pixels count as black.
    const QImage pixels = image.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    double sums[3] = {0, 0, 0};
    for (int y = 0; y < pixels.height(); ++y) {
        const uchar *row = pixels.constScanLine(y);
        for (int x = 0; x < pixels.width(); ++x) {
            for (int c = 0; c < 3; ++c)
                sums[c] += row[x * 4 + c];
        }
    }
    const double count = double(pixels.width()) * pixels.height();
    // The average is read back as 8-bit components.
    const auto component = [&](int c) { return std::clamp(int(std::lround(sums[c] / count)), 0, 255); };
    const QColor average = QColor::fromRgb(component(0), component(1), component(2));
    float hue = 0, saturation = 0, value = 0;
    average.getHsvF(&hue, &saturation, &value);
    // Grey has no hue; any hue gives the same colour at saturation 0.
    hue = std::max(hue, 0.0f);
    const float accentSaturation = std::min(1.9f * saturation, 1.0f);
    const float accentValue = std::max(std::min(1.5f * value, 1.0f), 0.55f);
    return QColor::fromHsvF(hue, accentSaturation, accentValue, 1.0f);
}

} // namespace ArtworkAccent
