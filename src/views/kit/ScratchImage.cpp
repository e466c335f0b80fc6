#include "views/kit/ScratchImage.h"

namespace {

// Growth in steps, so a growing shape reallocates a few times per animation, not each frame.
constexpr int kStepPx = 64;

int roundedUp(int pixels)
{
    return (pixels + kStepPx - 1) / kStepPx * kStepPx;
}

} // namespace

QImage ScratchImage::take(QSize size, qreal devicePixelRatio, bool cleared)
{
    if (size.isEmpty())
        return QImage();
    const QSize have = m_buffer.size();
    const bool fits = have.width() >= size.width() && have.height() >= size.height();
    const bool farTooLarge = qint64(have.width()) * have.height() > 4 * qint64(size.width()) * size.height();
    if (!fits || farTooLarge)
        m_buffer = QImage(roundedUp(size.width()), roundedUp(size.height()), QImage::Format_ARGB32_Premultiplied);
    QImage view(
        m_buffer.bits(), size.width(), size.height(), m_buffer.bytesPerLine(), QImage::Format_ARGB32_Premultiplied);
    view.setDevicePixelRatio(devicePixelRatio);
    // Only the part this frame uses is cleared.
    if (cleared)
        view.fill(Qt::transparent);
    return view;
}
