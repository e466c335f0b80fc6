#include "platform/LinuxLoginItem.h"

#include "core/Paths.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {

QString valueOf(const QString &text, QLatin1String key)
{
    bool inMainGroup = false;
    for (const QString &rawLine : text.split(QLatin1Char('\n'))) {
        const QString line = rawLine.trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            inMainGroup = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        if (!inMainGroup)
            continue;
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals > 0 && line.left(equals).trimmed() == key)
            return line.mid(equals + 1).trimmed();
    }
    return {};
}

} // namespace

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

QString LinuxLoginItem::execValue(const QString &program)
{
    // A path with a line break or other control character has no form in an Exec line.
    for (const QChar c : program) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return {};
    }
    // Inside double quotes, ", `, $ and \ take a backslash; % is doubled as it would start a
    // field code. Then the whole value is a string value, whose own escape doubles \ again.
    QString quoted = QStringLiteral("\"");
    for (const QChar c : program) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        if (c == QLatin1Char('%'))
            quoted += QLatin1Char('%');
        quoted += c;
    }
    quoted += QLatin1Char('"');
    return quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
}

bool LinuxLoginItem::isEnabled() const
{
    QFile file(m_entryPath);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QString text = QString::fromUtf8(file.readAll());
    // A hidden entry, or one switched off in the desktop's session settings, does not start.
    return valueOf(text, QLatin1String("Hidden")) != QLatin1String("true")
        && valueOf(text, QLatin1String("X-GNOME-Autostart-enabled")) != QLatin1String("false");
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
    const QString exec = execValue(program.absoluteFilePath());
    if (exec.isEmpty())
        return fail(QStringLiteral("the program's path cannot be written in an autostart entry"));
    if (!Paths::ensureDir(QFileInfo(m_entryPath).absolutePath()))
        return fail(QStringLiteral("cannot create the folder of %1").arg(m_entryPath));

    const QString entry = QStringLiteral("[Desktop Entry]\n"
                                         "Type=Application\n"
                                         "Name=Quillbeam\n"
                                         "Exec=%1\n"
                                         "Terminal=false\n"
                                         "X-GNOME-Autostart-enabled=true\n")
                              .arg(exec);
    // Written whole to a temporary file and renamed over the entry.
    QSaveFile file(m_entryPath);
    if (!file.open(QIODevice::WriteOnly) || file.write(entry.toUtf8()) < 0 || !file.commit())
        return fail(QStringLiteral("cannot write %1: %2").arg(m_entryPath, file.errorString()));
    return true;
}
