// Opens permission pages in GNOME Settings or KDE System Settings, whichever belongs to
// the running desktop; a page the installed program lacks is reported, not faked.
#include "platform/PermissionPages.h"

#include <QProcess>
#include <QStandardPaths>

#include <algorithm>
#include <map>

namespace {

struct SettingsProgram
{
    QString executable;
    QString displayName;
    QString desktop; // as named in XDG_CURRENT_DESKTOP
    std::map<SettingsPage, QString> pages; // the program's one argument for each page
};

const std::vector<SettingsProgram> &settingsPrograms()
{
    static const std::map<SettingsPage, QString> kKdePages {
        {SettingsPage::Bluetooth, QStringLiteral("kcm_bluetooth")},
        {SettingsPage::Notifications, QStringLiteral("kcm_notifications")},
        {SettingsPage::Autostart, QStringLiteral("kcm_autostart")},
    };
    // Plasma 6 installs systemsettings, Plasma 5 systemsettings5; both take the same pages.
    static const std::vector<SettingsProgram> kPrograms {
        {QStringLiteral("gnome-control-center"), QStringLiteral("GNOME Settings"), QStringLiteral("GNOME"),
            {
                {SettingsPage::Camera, QStringLiteral("camera")},
                {SettingsPage::Location, QStringLiteral("location")},
                {SettingsPage::Bluetooth, QStringLiteral("bluetooth")},
                {SettingsPage::Notifications, QStringLiteral("notifications")},
            }},
        {QStringLiteral("systemsettings"), QStringLiteral("KDE System Settings"), QStringLiteral("KDE"), kKdePages},
        {QStringLiteral("systemsettings5"), QStringLiteral("KDE System Settings"), QStringLiteral("KDE"), kKdePages},
    };
    return kPrograms;
}

// The installed program that has the page, or the answer saying why there is none.
struct Lookup
{
    const SettingsProgram *program = nullptr;
    QString path;
    QString page;
    SettingsPageAnswer failure;
};

Lookup lookUp(SettingsPage page)
{
    const QStringList desktops = qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(QLatin1Char(':'));
    // The running desktop's own program first, else any that is installed.
    std::vector<const SettingsProgram *> candidates;
    for (const SettingsProgram &program : settingsPrograms())
        candidates.push_back(&program);
    std::stable_partition(candidates.begin(), candidates.end(), [&desktops](const SettingsProgram *program) {
        return desktops.contains(program->desktop, Qt::CaseInsensitive);
    });
    for (const SettingsProgram *program : candidates) {
        const QString path = QStandardPaths::findExecutable(program->executable);
        if (path.isEmpty())
            continue;
        const auto it = program->pages.find(page);
        if (it == program->pages.end())
            return {nullptr, {}, {},
                {false,
                    QStringLiteral("Not available on this system: %1 has no page for this.")
                        .arg(program->displayName)}};
        return {program, path, it->second, {}};
    }
    return {nullptr, {}, {},
        {false, QStringLiteral("Not available on this system: no desktop settings program is installed.")}};
}

class LinuxPermissionPages final : public PermissionPages
{
public:
    SettingsPageAnswer open(SettingsPage page) override
    {
        const Lookup found = lookUp(page);
        if (!found.program)
            return found.failure;
        if (!QProcess::startDetached(found.path, {found.page}))
            return {false, QStringLiteral("%1 could not be started.").arg(found.program->displayName)};
        return {true, {}};
    }

    bool canOpen(SettingsPage page) override { return lookUp(page).program != nullptr; }
};

} // namespace

std::unique_ptr<PermissionPages> PermissionPages::createSystem()
{
    return std::make_unique<LinuxPermissionPages>();
}
