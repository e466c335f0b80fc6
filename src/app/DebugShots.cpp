/*
 * Turns live screens and widgets into PNG files and plain text for debugging. Both captures hand
 * their image to one writer, which returns a path or a reason, and they log whichever came back.
 * The text side walks a widget tree recursively, or combines layout readings of the settings
 * window's parts into one report. No state is kept between calls, and since widgets and pixmaps
 * are touched directly, everything here belongs on the GUI thread.
 */
#include "app/DebugShots.h"

#include "core/DecimalText.h"
#include "core/GeometryText.h"
#include "core/Log.h"
#include "core/Paths.h"
#include "views/kit/LayoutFaults.h"
#include "views/kit/MaybeScroll.h"
#include "views/kit/SettingsPage.h"
#include "views/settings/SearchField.h"
#include "views/settings/SettingsView.h"
#include "window/SettingsPanelWindow.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QScrollArea>
#include <QGraphicsEffect>
#include <QGraphicsOpacityEffect>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QSaveFile>
#include <QScreen>
#include <QWidget>

namespace DebugShots {
namespace {

constexpr qreal kSettingsShotRatio = 2;

// Components are taken on Qt's 0 to 1 scale, not 0 to 255, in the order red, green, blue, alpha.
QString fixedColour(const QColor &colour)
{
    const QList<float> parts {colour.redF(), colour.greenF(), colour.blueF(), colour.alphaF()};
    QStringList texts;
    for (float part : parts)
        texts << DecimalText::fixed(double(part), 2);
    return texts.join(QLatin1Char(','));
}

QString widgetLine(const QWidget *widget, int depth)
{
    QString name = QString::fromLatin1(widget->metaObject()->className());
    // Keeps what follows the last "::", so "Ui::Panel" finds colons at 2 and is cut from 4, giving
    // "Panel"; a name without a scope stays whole.
    if (const qsizetype colons = name.lastIndexOf(QLatin1String("::")); colons >= 0)
        name = name.mid(colons + 2);
    QString line = QString(depth * 2, QLatin1Char(' ')) + name + QStringLiteral(" frame=")
        + GeometryText::rect(widget->geometry());
    if (widget->autoFillBackground())
        line += QStringLiteral(" bg=") + fixedColour(widget->palette().color(widget->backgroundRole()));
    const QGraphicsEffect *effect = widget->graphicsEffect();
    const auto *opacity = qobject_cast<const QGraphicsOpacityEffect *>(effect);
    // An effect of another kind still prints opacity 1 here, and its class name then follows under
    // filters.
    line += QStringLiteral(" opacity=") + GeometryText::number(opacity ? opacity->opacity() : 1.0);
    if (effect && !opacity)
        line += QStringLiteral(" filters=[%1]").arg(QString::fromLatin1(effect->metaObject()->className()));
    // isHidden() is about the widget's own state: a child that is invisible only because its
    // parent is hidden gets no mark, so look up the tree for one.
    if (widget->isHidden())
        line += QStringLiteral(" HIDDEN");
    return line;
}

} // namespace

// The caller must pass a valid error pointer, as every failure writes through it; on success it is
// left alone.
std::optional<QString> writePng(const QImage &image, const char *name, QString *error)
{
    const QString folder = Paths::temporaryDir();
    QString why;
    if (!Paths::ensurePrivateDir(folder, &why)) {
        *error = why;
        return std::nullopt;
    }
    QByteArray png;
    QBuffer buffer(&png);
    // Encoding goes to memory first, so a picture that cannot be encoded never touches a file
    // already at the path.
    if (image.isNull() || !buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG")) {
        *error = QStringLiteral("the picture could not be encoded");
        return std::nullopt;
    }
    const QString path = folder + QLatin1Char('/') + QLatin1String(name);
    QSaveFile file(path);
    // The order matters: permissions are narrowed before any byte is written. QSaveFile replaces
    // the target only in commit(), so a failure earlier in this chain leaves a previous picture as
    // it was.
    if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)
        || file.write(png) != png.size() || !file.commit()) {
        *error = file.errorString();
        return std::nullopt;
    }
    return path;
}

void captureTopStrip(QScreen *screen)
{
    if (!screen)
        return;
    QString error;
    std::optional<QString> path;
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) {
        // Wayland lets no client read the screen.
        error = QStringLiteral("not available on this system");
    } else {
        // Window 0 is the X11 root window: everything on this screen, the notch included.
        const QImage whole = screen->grabWindow(0).toImage();
        // The grabbed image is in device pixels, so the strip is scaled: 360 points at ratio 1.5
        // are 540 rows. The minimum keeps copy() from padding a shorter screen with blank rows.
        const int rows = std::min(whole.height(), int(kTopStripPt * screen->devicePixelRatio()));
        if (whole.isNull())
            error = QStringLiteral("the screen could not be read");
        else
            path = writePng(whole.copy(0, 0, whole.width(), rows), kScreenShotName, &error);
    }
    if (path)
        Log::info(QStringLiteral("screenshot written to %1").arg(*path));
    else
        Log::info(QStringLiteral("screenshot failed: %1").arg(error));
}

void captureSettings(QWidget *window)
{
    // A 400x300 window gets an 800x600 image; the ratio set next lets the window paint in its own
    // coordinates and still fill it.
    QImage image(window->size() * kSettingsShotRatio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(kSettingsShotRatio);
    // A new QImage holds uninitialised pixels, so areas the window does not paint would show
    // garbage without this fill.
    image.fill(Qt::transparent);
    window->render(&image);
    QString error;
    if (const std::optional<QString> path = writePng(image, kSettingsShotName, &error))
        Log::info(QStringLiteral("settings shot -> %1").arg(*path));
    else
        Log::info(QStringLiteral("settings shot failed: %1").arg(error));
}

QString viewTree(const QWidget *root, int depth)
{
    QStringList lines {widgetLine(root, depth)};
    for (const QObject *child : root->children()) {
        // Child windows such as dialogs are skipped because their geometry is not relative to this
        // parent. Each recursive call returns its whole subtree as one block, which keeps the
        // output depth first.
        if (const auto *widget = qobject_cast<const QWidget *>(child); widget && !widget->isWindow())
            lines << viewTree(widget, depth + 1);
    }
    return lines.join(QLatin1Char('\n'));
}

QString settingsLayout(QWidget *window)
{
    auto *settings = qobject_cast<SettingsPanelWindow *>(window);
    if (!settings || !settings->isVisible() || !settings->view())
        return QStringLiteral("no settings window");
    // Laid out as it will be drawn next.
    for (int pass = 0; pass < 3; ++pass)
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    // The sidebar and the page are read each on its own, as the Nook's sections are: what the
    // page draws behind its cards (its tinted glow) is no picture a control lies over.
    SettingsView *view = settings->view();
    // Climbs from the search field to the ancestor sitting directly in the view, which is the
    // whole sidebar. If the climb runs out of parents, the result is null and the loop below skips
    // it.
    QWidget *sidebar = view->searchField();
    while (sidebar && sidebar->parentWidget() != view)
        sidebar = sidebar->parentWidget();
    QWidget *page = view->page() && view->page()->scrollView()->scrollArea()
        ? static_cast<QWidget *>(view->page()->scrollView()->scrollArea())
        : view->page();
    QStringList faults;
    QStringList texts;
    for (QWidget *part : {sidebar, page}) {
        if (!part)
            continue;
        const LayoutFaults::Reading reading = LayoutFaults::read(*part);
        faults += reading.faults;
        texts += reading.texts;
    }
    // Checked on the whole window, and added before the count is taken: two faults from the parts
    // and one from here give "faults: 3".
    faults += LayoutFaults::unreachable(*settings);
    const QString pane = QStringLiteral("pane %1 %2x%3")
                             .arg(view->pane().rawValue())
                             .arg(settings->width())
                             .arg(settings->height());
    return (QStringList {pane, QStringLiteral("faults: %1").arg(faults.size())} + faults
        + QStringList {QStringLiteral("texts: ") + texts.join(QStringLiteral(" | "))})
        .join(QLatin1Char('\n'));
}

} // namespace DebugShots
