// ScreenSource over QScreen. X11 gives screens no number of their own; the display number is
// taken from the output's name (which RandR keeps while the output stays connected).
#include "platform/ScreenSource.h"

#include <QGuiApplication>
#include <QScreen>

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

NotchScreen describe(const QScreen &screen)
{
    NotchScreen result;
    result.name = screen.name();
    if (!result.name.isEmpty())
        result.displayId = numberOf(result.name);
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
        connect(qGuiApp, &QGuiApplication::screenAdded, this, [this](QScreen *screen) {
            watch(screen);
            Q_EMIT changed();
        });
        connect(qGuiApp, &QGuiApplication::screenRemoved, this, &ScreenSource::changed);
        connect(qGuiApp, &QGuiApplication::primaryScreenChanged, this, &ScreenSource::changed);
        for (QScreen *screen : QGuiApplication::screens())
            watch(screen);
    }

    QList<NotchScreen> screens() const override
    {
        QList<NotchScreen> result;
        for (const QScreen *screen : QGuiApplication::screens())
            result.append(describe(*screen));
        return result;
    }

    std::optional<NotchScreen> primary() const override
    {
        const QScreen *screen = QGuiApplication::primaryScreen();
        if (!screen)
            return std::nullopt;
        return describe(*screen);
    }

private:
    void watch(QScreen *screen)
    {
        connect(screen, &QScreen::geometryChanged, this, &ScreenSource::changed);
        connect(screen, &QScreen::availableGeometryChanged, this, &ScreenSource::changed);
    }
};

} // namespace

std::unique_ptr<ScreenSource> ScreenSource::createSystem()
{
    return std::make_unique<ScreenSourceQt>();
}
