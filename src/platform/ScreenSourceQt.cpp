// ScreenSource over QScreen. X11 gives screens no number of their own; the display number is
// taken from the output's name (which RandR keeps while the output stays connected) and, past
// the first, the X screen it is on (each X screen names its outputs on its own).
#include "platform/ScreenSource.h"

#include "platform/X11Connection.h"

#include <QGuiApplication>
#include <QHash>
#include <QScreen>
#include <algorithm>

namespace {

// FNV-1a of the output name: the same name gives the same number in every run.
quint32 numberOf(const QString &name)
{
    quint32 hash = 2166136261u;
    for (const char c : name.toUtf8()) {
        hash ^= quint8(c);
        hash *= 16777619u;
    }
    return hash;
}

// The X screen a display name (":0.1") starts on.
int defaultDesktop()
{
    const QByteArray name = X11Connection::displayName();
    const qsizetype dot = name.lastIndexOf('.');
    if (dot < 0 || dot < name.lastIndexOf(':'))
        return 0;
    bool ok = false;
    const int number = name.mid(dot + 1).toInt(&ok);
    return ok ? number : 0;
}

// Qt makes one virtual desktop of each X screen, its screens each other's virtual siblings.
// The primary screen is on the display's default X screen; the other desktops follow in the
// order Qt made them, which is the X screens' order.
QHash<const QScreen *, int> desktops()
{
    const QList<QScreen *> all = QGuiApplication::screens();
    QList<QList<QScreen *>> groups;
    for (QScreen *screen : all) {
        auto group = std::find_if(groups.begin(), groups.end(),
            [&](const QList<QScreen *> &members) { return screen->virtualSiblings().contains(members.first()); });
        if (group == groups.end())
            groups.append({screen});
        else
            group->append(screen);
    }
    const int home = defaultDesktop();
    QHash<const QScreen *, int> result;
    int next = 0;
    for (const QList<QScreen *> &group : std::as_const(groups)) {
        int number = home;
        if (!group.contains(QGuiApplication::primaryScreen())) {
            if (next == home)
                ++next;
            number = next++;
        }
        for (const QScreen *screen : group)
            result.insert(screen, number);
    }
    return result;
}

NotchScreen describe(const QScreen &screen, int desktop)
{
    NotchScreen result;
    result.name = screen.name();
    result.desktop = desktop;
    if (!result.name.isEmpty())
        result.displayId = numberOf(desktop == 0 ? result.name : QString::number(desktop) + u'/' + result.name);
    result.geometry = screen.geometry();
    result.availableGeometry = screen.availableGeometry();
    return result;
}

class ScreenSourceQt final : public ScreenSource
{
public:
    ScreenSourceQt()
    {
        if (!qGuiApp)
            return;
        m_watching = true;
        // Connected first, so every other listener of `changed` already reads the new screens.
        connect(this, &ScreenSource::changed, this, [this] { m_cached.reset(); });
        connect(qGuiApp, &QGuiApplication::screenAdded, this, [this](QScreen *screen) {
            watch(screen);
            Q_EMIT changed();
        });
        connect(qGuiApp, &QGuiApplication::screenRemoved, this, &ScreenSource::changed);
        connect(qGuiApp, &QGuiApplication::primaryScreenChanged, this, &ScreenSource::changed);
        for (QScreen *screen : QGuiApplication::screens())
            watch(screen);
    }

    QList<NotchScreen> screens() const override { return current().screens; }

    std::optional<NotchScreen> primary() const override { return current().primary; }

    QScreen *qtScreen(const NotchScreen &wanted) const override
    {
        const Described &described = current();
        const qsizetype at = described.screens.indexOf(wanted);
        return at < 0 ? nullptr : described.qtScreens.at(at);
    }

private:
    struct Described
    {
        // Qt's own list, to tell a screen added or removed before its signal came.
        QList<QScreen *> qtScreens;
        QScreen *qtPrimary = nullptr;
        QList<NotchScreen> screens;
        std::optional<NotchScreen> primary;
    };

    // The pointer poll asks on every wake; the answer only changes with a signal from Qt.
    const Described &current() const
    {
        const QList<QScreen *> all = QGuiApplication::screens();
        QScreen *main = QGuiApplication::primaryScreen();
        // Without an application no signal tells of a change: nothing is kept then.
        if (m_watching && m_cached && m_cached->qtScreens == all && m_cached->qtPrimary == main)
            return *m_cached;
        Described described {all, main, {}, std::nullopt};
        const QHash<const QScreen *, int> desktop = desktops();
        for (const QScreen *screen : all)
            described.screens.append(describe(*screen, desktop.value(screen)));
        if (main)
            described.primary = describe(*main, desktop.value(main));
        m_cached = std::move(described);
        return *m_cached;
    }

    void watch(QScreen *screen)
    {
        connect(screen, &QScreen::geometryChanged, this, &ScreenSource::changed);
        connect(screen, &QScreen::availableGeometryChanged, this, &ScreenSource::changed);
    }

    bool m_watching = false;
    mutable std::optional<Described> m_cached;
};

} // namespace

std::unique_ptr<ScreenSource> ScreenSource::createSystem()
{
    return std::make_unique<ScreenSourceQt>();
}
