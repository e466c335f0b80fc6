#include "platform/LinuxLoginItem.h"

#include "core/Paths.h"
#include "platform/DesktopEntry.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

LinuxLoginItem::LinuxLoginItem(QString entryPath, QString programPath)
    : m_entryPath(std::move(entryPath))
    , m_programPath(std::move(programPath))
{
}

std::unique_ptr<LoginItem> LoginItem::createSystem()
{
    return std::make_unique<LinuxLoginItem>(Paths::configHome() + QStringLiteral("/autostart/quillbeam.desktop"),
        Paths::executableDir() + QStringLiteral("/quillbeam"));
}

bool LinuxLoginItem::isEnabled() const
{
    QFile file(m_entryPath);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // A hidden entry, or one switched off in the desktop's startup settings, does not start.
    return !DesktopEntry::isSwitchedOff(QString::fromUtf8(file.readAll()));
}

bool LinuxLoginItem::setEnabled(bool enabled, QString *error)
{
    auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return false;
    };

    if (!enabled) {
        if (QFile::exists(m_entryPath) && !QFile::remove(m_entryPath))
            return fail(QStringLiteral("cannot remove %1").arg(m_entryPath));
        return true;
    }

    const QFileInfo program(m_programPath);
    if (!program.isFile() || !program.isExecutable())
        return fail(QStringLiteral("the program is not installed at %1").arg(m_programPath));
    const std::optional<QString> exec = DesktopEntry::execArgument(program.absoluteFilePath());
    if (!exec)
        return fail(QStringLiteral("the program's path cannot be written in an autostart entry"));
    if (!Paths::ensureDir(QFileInfo(m_entryPath).absolutePath()))
        return fail(QStringLiteral("cannot create the folder of %1").arg(m_entryPath));

    const QString entry = QStringLiteral("[Desktop Entry]\n"
                                         "Type=Application\n"
                                         "Name=Quillbeam\n"
                                         "Exec=%1\n"
                                         "Terminal=false\n"
                                         "X-GNOME-Autostart-enabled=true\n")
                              .arg(*exec);
    // Written whole to a temporary file and renamed over the entry.
    QSaveFile file(m_entryPath);
    if (!file.open(QIODevice::WriteOnly) || file.write(entry.toUtf8()) < 0 || !file.commit())
        return fail(QStringLiteral("cannot write %1: %2").arg(m_entryPath, file.errorString()));
    return true;
}
