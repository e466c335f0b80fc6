// The screens as the notch windows need them, and a signal when any of them changes.
#pragma once

#include "core/ScreenDescription.h"

#include <QList>
#include <QObject>
#include <QRect>
#include <QString>
#include <memory>
#include <optional>

class QScreen;

struct NotchScreen
{
    // Stable while the screen stays connected; absent when the system names none.
    std::optional<quint32> displayId;
    QString name;
    // Qt's top-left, y-down global space.
    QRect geometry;
    // The geometry minus panels and docks.
    QRect availableGeometry;
    // Height of a camera housing at the top edge; no Linux screen reports one.
    qreal safeAreaTopInset = 0;
    // Which of the display's separate screens it is on (an X screen, with coordinates of its
    // own: its windows are made there and the pointer is read there); 0 is the first.
    int desktop = 0;

    bool operator==(const NotchScreen &) const = default;
};

class ScreenSource : public QObject
{
    Q_OBJECT

public:
    ~ScreenSource() override = default;

    // In the system's order.
    virtual QList<NotchScreen> screens() const = 0;
    // The main screen; nothing when there is no screen.
    virtual std::optional<NotchScreen> primary() const = 0;
    // Qt's screen for `screen`, for a window that must be made on it; nothing when unknown.
    virtual QScreen *qtScreen(const NotchScreen &screen) const
    {
        (void)screen;
        return nullptr;
    }

    static std::unique_ptr<ScreenSource> createSystem();

    // The screen as the notch geometry sees it: bottom-left, y-up, flipped at the primary
    // screen's bottom, a panel along the top edge taken for the desktop's top bar.
    static ScreenDescription description(const NotchScreen &screen, const std::optional<NotchScreen> &primary);

    // Where the bottom-left, y-up global space has y = 0: the primary screen's bottom edge.
    qreal bottomLeftOrigin() const
    {
        const std::optional<NotchScreen> main = primary();
        return main ? main->geometry.y() + main->geometry.height() : 0;
    }

Q_SIGNALS:
    // A screen came, went, or changed its geometry, work area or the primary screen moved.
    void changed();
};
