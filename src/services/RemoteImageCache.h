// The shared cache of downloaded team logos and pictures, keyed by address. The notch only relays its changes.
#pragma once

#include "core/SharedInstance.h"

#include <QObject>

class RemoteImageCache : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RemoteImageCache)

public:
    static RemoteImageCache &shared() { return SharedInstance<RemoteImageCache>::get(); }
    static void resetSharedForTesting() { SharedInstance<RemoteImageCache>::resetForTesting(); }

Q_SIGNALS:
    // Fires before any published state changes.
    void willChange();

private:
    friend class SharedInstance<RemoteImageCache>;
    RemoteImageCache() = default;
};
