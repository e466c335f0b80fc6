// Other applications by their desktop-entry id (the MPRIS DesktopEntry, our bundle
// identifier on Linux): bring one up and show its icon.
#pragma once

#include <QImage>
#include <QString>
#include <memory>

class AppLauncher
{
public:
    virtual ~AppLauncher() = default;

    // Starts the application (or lets the running one come forward, as it does when started
    // again); false when there is no such application or it could not be started.
    virtual bool open(const QString &applicationId) = 0;
    // The application's icon at about `pixelSize`; null when it has none or is unknown.
    virtual QImage icon(const QString &applicationId, int pixelSize) = 0;

    static std::unique_ptr<AppLauncher> createSystem();
};
