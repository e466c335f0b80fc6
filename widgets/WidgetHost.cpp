/*
 * Owns the placements and one window for each widget kind, and decides how the windows learn that
 * their files have changed. With a working bus connection, a signal that names a kind reloads that
 * kind's window; otherwise a change in the watched folder reloads all windows. The choice is made
 * once, in the constructor.
 */
#include "WidgetHost.h"

#include "WidgetDataStore.h"
#include "platform/WidgetCenterDBus.h"

#include <cstdio>

// The windows refer to m_placements, which is declared before them and so is destroyed after them.
WidgetHost::WidgetHost(QDBusConnection bus)
    : m_placements(WidgetPlacements::load())
{
    // Default places: a column near the top left, now playing first.
    QPoint place(40, 80);
    for (WidgetKind kind : WidgetKinds::kAll) {
        m_windows.push_back(std::make_unique<DesktopWidgetWindow>(kind, m_placements, place));
        // The second window's default place is (40, 80 + 170 + 20) = (40, 270).
        place.ry() += WidgetKinds::familySize(WidgetFamily::Small).height() + 20;
    }

    // A connected bus that refuses the subscription leads to the folder watch too.
    const bool listening = bus.isConnected()
        && bus.connect(QString(), QString::fromLatin1(DBusWidgetCenter::kPath),
            QString::fromLatin1(DBusWidgetCenter::kInterface), QString::fromLatin1(DBusWidgetCenter::kSignal), this,
            SLOT(reloadTimelines(QString)));
    if (!listening) {
        std::fprintf(stderr, "quillbeam-widgets: no session bus; watching the widget folder instead\n");
        // The program replaces files by renaming into the folder, which the folder's watch sees.
        WidgetDataStore::ensureDirectory();
        // The watcher cannot take a path that does not exist, so the folder is created first.
        m_watcher = std::make_unique<QFileSystemWatcher>(QStringList {WidgetDataStore::directory()});
        connect(m_watcher.get(), &QFileSystemWatcher::directoryChanged, this, [this] { reloadAll(); });
    }
}

WidgetHost::~WidgetHost() = default;

void WidgetHost::show()
{
    for (const auto &window : m_windows)
        window->show();
}

void WidgetHost::reloadTimelines(const QString &kind)
{
    // An unknown name gives no kind and reloads nothing.
    const auto wanted = WidgetKinds::kindFromName(kind);
    for (const auto &window : m_windows) {
        if (wanted && window->kind() == *wanted)
            window->reload();
    }
}

void WidgetHost::reloadAll()
{
    for (const auto &window : m_windows)
        window->reload();
}
