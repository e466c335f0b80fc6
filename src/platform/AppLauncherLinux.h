// Applications as the desktop knows them: `<id>.desktop` under applications/ of the XDG data
// folders, started with the argument list of their Exec line, never through a shell.
#pragma once

#include "platform/AppLauncher.h"

#include <QHash>
#include <QStringList>
#include <functional>
#include <optional>

class AppLauncherLinux final : public AppLauncher
{
public:
    struct Entry
    {
        QString path;
        QString name;
        QString icon;
        QStringList arguments;
    };

    // The desktop entry a running application says it has, by the id we know it by; empty
    // when it says nothing.
    using ReportedEntry = std::function<QString(const QString &applicationId)>;

    // `dataDirs` in order of precedence ($XDG_DATA_HOME first, then $XDG_DATA_DIRS).
    explicit AppLauncherLinux(QStringList dataDirs, ReportedEntry reportedEntry = {});

    bool open(const QString &applicationId) override;
    QImage icon(const QString &applicationId, int pixelSize) override;

    // The entry of the application: the one it reports, else the one the id names, else,
    // for a scripted player, one of the ids its packages install. For each id the first folder
    // that has it wins, sub-folders count with "-" for "/" as the rules say, and an id that
    // differs only in case is taken when no exact one exists. Hidden entries, entries without
    // a usable Exec and ids that are not plain names are refused.
    std::optional<Entry> find(const QString &applicationId) const;

    // $XDG_DATA_HOME, then each of $XDG_DATA_DIRS (default /usr/local/share:/usr/share).
    static QStringList standardDataDirs();

private:
    QStringList candidateIds(const QString &applicationId) const;
    std::optional<Entry> findExactly(const QString &desktopId) const;

    QStringList m_dataDirs;
    ReportedEntry m_reportedEntry;
    QHash<QString, QImage> m_icons;
};
