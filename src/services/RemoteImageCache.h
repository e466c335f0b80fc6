// The shared cache of downloaded pictures (team logos), keyed by address: each address is
// downloaded at most once at a time through the artwork loader's rules (https, or http to
// this machine; every redirect hop checked; 4 MiB; 2xx only), kept at most 256 px a side, and
// the oldest of more than 1,024 pictures goes first. A failed address may be asked again.
// Nothing is fetched while the render flag is set. The notch relays its changes.
#pragma once

#include "core/SharedInstance.h"
#include "services/ArtworkLoader.h"

#include <QHash>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QUrl>
#include <deque>
#include <optional>

class RemoteImageCache : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RemoteImageCache)

public:
    static constexpr int kMaxSidePx = 256;
    static constexpr qsizetype kMaxImages = 1024;

    static RemoteImageCache &shared() { return SharedInstance<RemoteImageCache>::get(); }
    static void resetSharedForTesting() { SharedInstance<RemoteImageCache>::resetForTesting(); }

    // The stored picture; a null image when there is no address or none is stored yet.
    QImage image(const std::optional<QUrl> &url) const;
    // Starts the download unless the address is stored or in flight; returns at once.
    void load(const std::optional<QUrl> &url);
    bool isInFlight(const QUrl &url) const { return m_inFlight.contains(url); }
    qsizetype inFlightCount() const { return m_inFlight.size(); }
    qsizetype count() const { return m_images.size(); }

Q_SIGNALS:
    // Fires before any published state changes.
    void willChange();
    void imagesChanged();

private:
    friend class SharedInstance<RemoteImageCache>;
    RemoteImageCache() = default;

    void store(const QUrl &url, const QImage &image);

    ArtworkLoader m_loader;
    QHash<QUrl, QImage> m_images;
    std::deque<QUrl> m_order; // oldest first
    QSet<QUrl> m_inFlight;
};
