// Reading the music peek off a screenshot of a 1440-wide screen: the notch's black reaching a
// row, and the title's sharp white pixels left of the centre in the peek's second row.
#pragma once

#include <QImage>

namespace MusicPeekShot {

constexpr int kCentreX = 720;

inline bool blackAcross(const QImage &image, int y, int halfWidth)
{
    if (image.isNull())
        return false;
    for (int x = kCentreX - halfWidth; x <= kCentreX + halfWidth; ++x) {
        if ((image.pixel(x, y) & 0xffffff) != 0)
            return false;
    }
    return true;
}

inline int whiteInTitleRow(const QImage &shot)
{
    int white = 0;
    for (int y = 34; y < 56; ++y) {
        for (int x = kCentreX - 210; x < kCentreX; ++x)
            white += (shot.pixel(x, y) & 0xffffff) == 0xffffff ? 1 : 0;
    }
    return white;
}

} // namespace MusicPeekShot
