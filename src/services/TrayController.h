// The files tray. The notch reads only the items-added hook, which turns into a peek.
#pragma once

#include "core/SharedInstance.h"

#include <QList>
#include <QObject>
#include <QUrl>
#include <functional>

class TrayController : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TrayController)

public:
    static TrayController &shared() { return SharedInstance<TrayController>::get(); }
    static void resetSharedForTesting() { SharedInstance<TrayController>::resetForTesting(); }

    // Single slot (the last assignment wins), called with the number of files added.
    const std::function<void(int)> &onItemsAdded() const { return m_onItemsAdded; }
    void setOnItemsAdded(std::function<void(int)> callback) { m_onItemsAdded = std::move(callback); }

    // Takes dropped files into the tray; the tray's store answers addRequested() with the
    // copying and then the items-added hook.
    void add(const QList<QUrl> &urls) { Q_EMIT addRequested(urls); }

Q_SIGNALS:
    void willChange();
    void addRequested(const QList<QUrl> &urls);

private:
    friend class SharedInstance<TrayController>;
    TrayController() = default;

    std::function<void(int)> m_onItemsAdded;
};
