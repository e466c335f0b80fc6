#include "window/StatusItem.h"

#include "platform/Platform.h"
#include "platform/TrayShade.h"

#include <QAction>
#include <QCursor>
#include <QEvent>
#include <QGuiApplication>
#include <QIcon>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTimer>

namespace {

// Tray icons get no tinting on Linux: the shape is drawn light on a dark tray, dark on a
// light one.
const QColor kLightInk(0xe6, 0xe6, 0xe6);
const QColor kDarkInk(0x1e, 0x1e, 0x1e);
// A tray embeds a new icon a moment after it is shown; its place and pixels are known then.
constexpr int kEmbedSettleMs = 1500;

} // namespace

StatusItem::StatusItem(Actions actions, QObject *parent)
    : QObject(parent)
    , m_actions(std::move(actions))
    , m_menu(new QMenu)
    , m_icon(new QSystemTrayIcon(this))
{
    struct Row
    {
        const char *title;
        std::function<void()> Actions::*action;
        QKeySequence keys;
        std::function<QString()> Actions::*unavailable = nullptr;
    };
    const Row rows[] = {
        {"Open Nook", &Actions::openNook, {}},
        {"Open Files Tray", &Actions::openTray, {}},
        {nullptr, nullptr, {}},
        {kKeepAwakeTitle, &Actions::toggleKeepAwake, {}},
        {nullptr, nullptr, {}},
        {"Settings\u2026", &Actions::openSettings, QKeySequence(Qt::CTRL | Qt::Key_Comma)},
        {"What's New", &Actions::openWelcome, {}},
        {"Show Welcome Tour", &Actions::replayOnboarding, {}, &Actions::replayOnboardingUnavailable},
        {"Permissions\u2026", &Actions::openPermissions, {}, &Actions::openPermissionsUnavailable},
        {"Check for Updates\u2026", &Actions::checkForUpdates, {}, &Actions::checkForUpdatesUnavailable},
        {nullptr, nullptr, {}},
        {"Quit Quillbeam", &Actions::quit, QKeySequence(Qt::CTRL | Qt::Key_Q)},
    };
    // The reasons of disabled entries show as tooltips (where the tray draws the menu itself).
    m_menu->setToolTipsVisible(true);
    for (const Row &row : rows) {
        if (!row.title) {
            m_menu->addSeparator();
            continue;
        }
        QAction *action = m_menu->addAction(QString::fromUtf8(row.title));
        action->setShortcut(row.keys);
        if (row.unavailable)
            m_availability << Availability {action, row.unavailable};
        const auto member = row.action;
        connect(action, &QAction::triggered, this, [this, member] {
            if (const auto &run = m_actions.*member)
                run();
        });
    }
    entry(QString::fromLatin1(kKeepAwakeTitle))->setCheckable(true);
    connect(m_menu, &QMenu::aboutToShow, this, &StatusItem::menuWillOpen);
    // The panel may have changed its colours since (a theme, a wallpaper behind a clear panel).
    connect(m_menu, &QMenu::aboutToShow, this, &StatusItem::paintIcon);
    menuWillOpen();

    paintIcon();
    // The tray's colours change with the desktop's theme, and with the tray: another one may
    // take over, or the same one name other colours. A new tray embeds the icon a moment later.
    qApp->installEventFilter(this);
    Platform::shared().get<TrayShade>().watch([this] {
        paintIcon();
        QTimer::singleShot(kEmbedSettleMs, this, &StatusItem::paintIcon);
    });
    m_icon->setToolTip(QStringLiteral("Quillbeam"));
    m_icon->setContextMenu(m_menu);
    // A left click opens the same menu as a right click: the icon has no other action.
    connect(m_icon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger)
            m_menu->popup(QCursor::pos());
    });
    m_icon->show();
    QTimer::singleShot(kEmbedSettleMs, this, &StatusItem::paintIcon);
}

QColor StatusItem::inkFor(const QPalette &palette)
{
    return palette.color(QPalette::Window).lightnessF() < 0.5 ? kLightInk : kDarkInk;
}

QColor StatusItem::inkFor(const TrayLook &tray, const QPalette &palette)
{
    return tray.ink(kLightInk, kDarkInk).value_or(inkFor(palette));
}

void StatusItem::paintIcon()
{
    // The icon's place in X's pixels, where the tray tells it (an XEmbed tray does).
    const QRect geometry = m_icon->geometry();
    const QScreen *screen = QGuiApplication::screenAt(geometry.center());
    const qreal ratio = screen ? screen->devicePixelRatio() : 1.0;
    const QRect area(geometry.topLeft() * ratio, geometry.size() * ratio);
    const QColor ink = inkFor(Platform::shared().get<TrayShade>().look(area), QGuiApplication::palette());
    if (ink == m_ink)
        return;
    m_ink = ink;
    QIcon icon;
    for (qreal ratio : {1.0, 2.0})
        icon.addPixmap(QPixmap::fromImage(image(ratio, ink)));
    icon.setIsMask(true);
    m_icon->setIcon(icon);
}

bool StatusItem::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == qApp && event->type() == QEvent::ApplicationPaletteChange)
        paintIcon();
    return QObject::eventFilter(watched, event);
}

StatusItem::~StatusItem()
{
    Platform::shared().get<TrayShade>().watch({});
    m_icon->hide();
    delete m_menu;
}

QAction *StatusItem::entry(const QString &title) const
{
    for (QAction *action : m_menu->actions()) {
        if (action->text() == title)
            return action;
    }
    return nullptr;
}

void StatusItem::menuWillOpen()
{
    if (QAction *keepAwake = entry(QString::fromLatin1(kKeepAwakeTitle)))
        keepAwake->setChecked(m_actions.keepAwakeActive && m_actions.keepAwakeActive());
    for (const Availability &row : m_availability) {
        const auto &reason = m_actions.*row.reason;
        const QString why = reason ? reason() : QString();
        row.entry->setEnabled(why.isEmpty());
        row.entry->setToolTip(why);
    }
}

QImage StatusItem::image(qreal devicePixelRatio, const QColor &color)
{
    QImage image(QSize(kImageWidthPt, kImageHeightPt) * devicePixelRatio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(devicePixelRatio);
    image.fill(Qt::transparent);

    // Body 16 × 8 pt below a 2.5 pt top margin; y grows downwards.
    const QRectF body(0.5, 2.5, kImageWidthPt - 1, kImageHeightPt - 5);
    const qreal a = 0.26 * body.height();
    const qreal b = 0.42 * body.height();
    QPainterPath path;
    path.moveTo(body.left(), body.top());
    path.quadTo(body.left() + a, body.top(), body.left() + a, body.top() + a);
    path.lineTo(body.left() + a, body.bottom() - b);
    path.quadTo(body.left() + a, body.bottom(), body.left() + a + b, body.bottom());
    path.lineTo(body.right() - a - b, body.bottom());
    path.quadTo(body.right() - a, body.bottom(), body.right() - a, body.bottom() - b);
    path.lineTo(body.right() - a, body.top() + a);
    path.quadTo(body.right() - a, body.top(), body.right(), body.top());
    path.closeSubpath();
    path.setFillRule(Qt::WindingFill);

    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(path, color);
    return image;
}
