// Desktop-entry style files other programs leave: an application's or autostart entry (read
// as the launcher reads it), the default-application lists mimeapps.list and mimeinfo.cache,
// and the calendar folder's subscriptions.txt, all holding the same bytes.
#include "FuzzSetup.h"
#include "platform/CalendarStoreLinux.h"
#include "platform/DesktopEntry.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

// Truncating keeps the tail of a longer earlier input out of this one. The file closes on return,
// so its bytes are written out before the store reads them. If it cannot be opened, nothing is
// written.
void write(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(bytes);
}

} // namespace

// The whole block is a single macro argument, so a comma outside round brackets would split it and
// break the build. The static folder and store are made on the first input and reused for later
// ones, while the files are rewritten each time.
QB_FUZZ_TARGET({
    static QTemporaryDir folder;
    static CalendarStoreLinux &store = *[] {
        // The folder is static, so this lambda can use it without a capture.
        CalendarStoreLinux::Options options;
        options.folder = folder.filePath(QStringLiteral("calendars"));
        options.cacheFolder = folder.filePath(QStringLiteral("cache"));
        options.configDirs << folder.filePath(QStringLiteral("config"));
        options.dataDirs << folder.filePath(QStringLiteral("data"));
        // write() does not create parent folders, so they are made here, before the store is.
        // Making data/applications also makes data.
        for (const QString &path : {options.folder, options.cacheFolder, options.configDirs.first(),
                 options.dataDirs.first() + QStringLiteral("/applications")})
            (void)QDir().mkpath(path);
        return new CalendarStoreLinux(options);
    }();

    const QString text = QString::fromUtf8(input);
    const QString path = QStringLiteral("/usr/share/applications/fuzz.desktop");
    (void)DesktopEntry::isSwitchedOff(text);
    (void)DesktopEntry::value(text, QStringLiteral("Type"));
    const QString name = DesktopEntry::value(text, QStringLiteral("Name")).value_or(QStringLiteral("fuzz"));
    const QString icon = DesktopEntry::value(text, QStringLiteral("Icon")).value_or(QString());
    (void)DesktopEntry::execArguments(
        DesktopEntry::value(text, QStringLiteral("Exec")).value_or(QString()), icon, name, path);
    (void)DesktopEntry::execArguments(text, icon, name, path);

    write(folder.filePath(QStringLiteral("config/mimeapps.list")), input);
    write(folder.filePath(QStringLiteral("data/applications/mimeinfo.cache")), input);
    write(folder.filePath(QStringLiteral("calendars/subscriptions.txt")), input);
    (void)store.calendarApplication();
    (void)store.calendars();
})
