// The accent colour of an album artwork: its average colour pushed towards a saturated,
// never dark tone.
#pragma once

#include <QColor>
#include <QImage>
#include <optional>

namespace ArtworkAccent {

// Nothing for an image without pixels.
std::optional<QColor> dominantAccent(const QImage &image);

} // namespace ArtworkAccent
