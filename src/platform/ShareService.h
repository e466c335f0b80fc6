// Sending files to nearby devices. Linux desktops have no such service; the backend says
// so and the tray's Share pill and menu entry stay disabled.
#pragma once

#include <QList>
#include <QUrl>
#include <memory>

class ShareService
{
public:
    virtual ~ShareService() = default;

    // Whether the service exists here and takes these files.
    virtual bool canSend(const QList<QUrl> &files) const = 0;
    // Hands the files over; the service's own window takes it from there.
    virtual void send(const QList<QUrl> &files) = 0;

    static std::unique_ptr<ShareService> createSystem();
};
