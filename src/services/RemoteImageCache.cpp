/*
 * Serves pictures already held and fetches the rest: load marks an address as in flight, the
 * loader's callback clears the mark and hands a usable picture to store, which shrinks it, files
 * it and drops the oldest.
 */
#include "services/RemoteImageCache.h"

#include "core/RenderMode.h"

#include <QPointer>

QImage RemoteImageCache::image(const std::optional<QUrl> &url) const
{
    if (!url)
        return {};
    return m_images.value(*url);
}

void RemoteImageCache::load(const std::optional<QUrl> &url)
{
    if (!url || m_images.contains(*url) || m_inFlight.contains(*url) || RenderMode::isActive)
        return;
    m_inFlight.insert(*url);
    QPointer<RemoteImageCache> weak(this);
    m_loader.load(*url, [weak, url = *url](const QImage &image) {
        if (!weak)
            return;
        // Cleared before the null test, so a failed download can be asked for again.
        weak->m_inFlight.remove(url);
        if (!image.isNull())
            weak->store(url, image);
    });
}

void RemoteImageCache::store(const QUrl &url, const QImage &image)
{
    QImage kept = image;
    // A 1024 by 512 picture becomes 256 by 128; smaller ones are not enlarged.
    if (kept.width() > kMaxSidePx || kept.height() > kMaxSidePx)
        kept = kept.scaled(kMaxSidePx, kMaxSidePx, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    Q_EMIT willChange();
    m_images.insert(url, kept);
    m_order.push_back(url);
    while (qsizetype(m_order.size()) > kMaxImages) {
        m_images.remove(m_order.front());
        m_order.pop_front();
    }
    Q_EMIT imagesChanged();
}
