// The standard named colours the interface names (gray, red, orange, …), as sRGB values.
#pragma once

#include <QColor>

namespace SystemColour {

inline constexpr QRgb gray = qRgb(142, 142, 147);
inline constexpr QRgb red = qRgb(255, 59, 48);
inline constexpr QRgb orange = qRgb(255, 149, 0);
inline constexpr QRgb green = qRgb(52, 199, 89);
inline constexpr QRgb teal = qRgb(48, 176, 199);
inline constexpr QRgb cyan = qRgb(50, 173, 230);
inline constexpr QRgb blue = qRgb(0, 122, 255);
inline constexpr QRgb indigo = qRgb(88, 86, 214);
inline constexpr QRgb purple = qRgb(175, 82, 222);
inline constexpr QRgb pink = qRgb(255, 45, 85);

} // namespace SystemColour
