// org.freedesktop.FileManager1.ShowItems selects the file where a file manager offers it;
// otherwise the folder is opened with the desktop's handler for folders.
#include "platform/FileManager.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QFileInfo>

namespace {

constexpr auto kService = "org.freedesktop.FileManager1";

// Tries the D-Bus service first and falls through to opening the folder whenever a step of that
// fails.
class FreedesktopFileManager final : public FileManager
{
public:
    bool showInFolder(const QUrl &file) override
    {
        QDBusConnection bus = QDBusConnection::sessionBus();
        const QString service = QString::fromLatin1(kService);
        if (bus.isConnected() && bus.interface()) {
            const QStringList activatable = bus.interface()->activatableServiceNames();
            // A service that is not running still counts if the bus can start it on demand.
            if (bus.interface()->isServiceRegistered(service) || activatable.contains(service)) {
                QDBusMessage call = QDBusMessage::createMethodCall(
                    service, QStringLiteral("/org/freedesktop/FileManager1"), service, QStringLiteral("ShowItems"));
                call << QStringList {file.toString(QUrl::FullyEncoded)} << QString();
                // send() only queues the message and waits for no answer, so true means the
                // request went out, not that a window appeared.
                if (bus.send(call))
                    return true;
            }
        }
        // absolutePath() drops the file's name: /home/a/b.png opens /home/a.
        return QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(file.toLocalFile()).absolutePath()));
    }
};

} // namespace

std::unique_ptr<FileManager> FileManager::createSystem()
{
    return std::make_unique<FreedesktopFileManager>();
}
