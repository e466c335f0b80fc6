#include "platform/LinuxLoginItem.h"

#include "core/AppIdentity.h"
#include "core/InstallLayout.h"
#include "core/Paths.h"
#include "core/PrivateFile.h"
#include "core/StoredFile.h"
#include "platform/DesktopEntry.h"

#include <QFile>
#include <QFileInfo>

namespace {

// A desktop entry of a few lines; anything far larger is not one of ours.
constexpr qint64 kMaxEntryBytes = 64 * 1024;

} // namespace

LinuxLoginItem::LinuxLoginItem(QString entryPath, QString programPath)
    : m_entryPath(std::move(entryPath))
    , m_programPath(std::move(programPath))
{
}

std::unique_ptr<LoginItem> LoginItem::createSystem()
{
    return std::make_unique<LinuxLoginItem>(Paths::configHome() + QStringLiteral("/autostart/quillbeam.desktop"),
        InstallLayout::launchDir() + QStringLiteral("/quillbeam"));
}

bool LinuxLoginItem::isEnabled() const
{
    const std::optional<QByteArray> entry = StoredFile::take(m_entryPath, {kMaxEntryBytes});
    if (!entry)
        return false;
    const QString text = QString::fromUtf8(*entry);
    // A hidden entry, or one switched off in the desktop's startup settings, does not start.
    if (DesktopEntry::isSwitchedOff(text))
        return false;
    // An entry left by an older install may start a program that is no longer there, or
    // another copy: only an entry that starts this program counts, so switching on rewrites
    // any other.
    const std::optional<QStringList> arguments = DesktopEntry::execArguments(
        DesktopEntry::value(text, QStringLiteral("Exec")).value_or(QString()), QString(), QString(), m_entryPath);
    if (!arguments)
        return false;
    const QFileInfo started(arguments->first());
    const QFileInfo program(m_programPath);
    return started.isAbsolute() && started.exists() && program.exists()
        && started.canonicalFilePath() == program.canonicalFilePath();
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

    // Named and drawn as the installed menu entry is.
    const QString entry = QStringLiteral("[Desktop Entry]\n"
                                         "Type=Application\n"
                                         "Name=%2\n"
                                         "Comment=%3\n"
                                         "Icon=%4\n"
                                         "Exec=%1\n"
                                         "Terminal=false\n"
                                         "X-GNOME-Autostart-enabled=true\n")
                              .arg(*exec, QLatin1String(AppIdentity::kName), QLatin1String(AppIdentity::kComment),
                                  QLatin1String(AppIdentity::kIconName));
    QString why;
    if (!PrivateFile::place(m_entryPath, entry.toUtf8(), PrivateFile::Replace::Always, &why))
        return fail(QStringLiteral("cannot write %1: %2").arg(m_entryPath, why));
    return true;
}
