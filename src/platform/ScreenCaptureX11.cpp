// The screen as the X server holds it: Qt's xcb backend reads the root window's area of the
// screen (GetImage), which any client of the display may do. Wayland offers no such read.
#include "platform/ScreenCapture.h"

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

namespace {

class X11ScreenCapture final : public ScreenCapture
{
public:
    Result<ScreenGrab, QString> grabScreenAt(QPointF point) override
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            return Result<ScreenGrab, QString>::failure(QStringLiteral("there is no X11 display to read"));
        QScreen *screen = QGuiApplication::screenAt(point.toPoint());
        if (!screen)
            screen = QGuiApplication::primaryScreen();
        if (!screen)
            return Result<ScreenGrab, QString>::failure(QStringLiteral("there is no screen"));
        const QPixmap pixmap = screen->grabWindow(0);
        if (pixmap.isNull())
            return Result<ScreenGrab, QString>::failure(QStringLiteral("the X server gave no picture of the screen"));
        ScreenGrab grab;
        grab.image = pixmap.toImage();
        grab.screenGeometry = screen->geometry();
        grab.devicePixelRatio = screen->devicePixelRatio();
        return Result<ScreenGrab, QString>::success(std::move(grab));
    }
};

} // namespace

std::unique_ptr<ScreenCapture> ScreenCapture::createSystem()
{
    return std::make_unique<X11ScreenCapture>();
}
