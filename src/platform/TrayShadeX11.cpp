// The tray on X11: an XEmbed tray names its icons' colour in _NET_SYSTEM_TRAY_COLORS; else the
// screen's pixels around the icon, or the panel strip that _NET_WORKAREA leaves out, tell
// dark from light; a StatusNotifierItem host's theme follows the desktop's colour scheme,
// which the settings portal tells. Each of them is watched: a tray manager announces itself
// with a MANAGER message to the root window, its colours change as a property of its
// window, and the portal signals a turned colour scheme.
#include "platform/TrayShade.h"

#include "platform/X11Connection.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QObject>
#include <QSocketNotifier>

namespace {

// How long the settings portal may take to answer; it is asked only when X tells nothing.
constexpr int kPortalTimeoutMs = 300;
// The ring sampled around the icon, in pixels.
constexpr int kRingPx = 2;
// Larger strips are not panels (a second screen's gap, a docked window).
constexpr int kPanelMaxThicknessPx = 200;

// Turns the portal's SettingChanged signal into a call, for the appearance settings only.
class PortalSchemeWatch final : public QObject
{
    Q_OBJECT

public:
    explicit PortalSchemeWatch(std::function<void()> changed)
        : m_changed(std::move(changed))
    {
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (bus.isConnected())
            bus.connect(QStringLiteral("org.freedesktop.portal.Desktop"),
                QStringLiteral("/org/freedesktop/portal/desktop"), QStringLiteral("org.freedesktop.portal.Settings"),
                QStringLiteral("SettingChanged"), this, SLOT(settingChanged(QString, QString, QDBusVariant)));
    }

private Q_SLOTS:
    void settingChanged(const QString &group, const QString &key, const QDBusVariant &)
    {
        if (group == QLatin1String("org.freedesktop.appearance") && key == QLatin1String("color-scheme"))
            m_changed();
    }

private:
    std::function<void()> m_changed;
};

class X11TrayShade final : public TrayShade
{
public:
    void watch(std::function<void()> changed) override
    {
        m_changed = std::move(changed);
        if (!m_changed)
            return;
        const auto notify = [this] {
            if (m_changed)
                m_changed();
        };
        if (!m_portal)
            m_portal = std::make_unique<PortalSchemeWatch>(notify);
        if (m_notifier || X11Connection::isWaylandSession() || !m_watch.ensure())
            return;
        xcb_connection_t *c = m_watch.get();
        // A new tray's MANAGER message goes to the root window with StructureNotify.
        const quint32 rootMask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        xcb_change_window_attributes(c, m_watch.root(), XCB_CW_EVENT_MASK, &rootMask);
        followTray();
        xcb_flush(c);
        m_notifier = std::make_unique<QSocketNotifier>(m_watch.fileDescriptor(), QSocketNotifier::Read);
        QObject::connect(m_notifier.get(), &QSocketNotifier::activated, m_notifier.get(), [this] { drain(); });
    }

    TrayLook look(const QRect &iconArea) override
    {
        TrayLook look;
        if (!X11Connection::isWaylandSession() && m_x.ensure()) {
            look.foreground = trayForeground();
            if (const std::optional<QRect> screen = rootGeometry()) {
                if (!iconArea.isEmpty())
                    look.aroundIcon
                        = meanColour(*screen, iconArea.adjusted(-kRingPx, -kRingPx, kRingPx, kRingPx), iconArea);
                if (!look.aroundIcon)
                    look.panel = panelColour(*screen);
            }
        }
        if (!look.foreground && !look.aroundIcon && !look.panel)
            look.prefersDark = portalPrefersDark();
        return look;
    }

private:
    // The window of the tray manager that owns the screen's tray selection, or none.
    static xcb_window_t trayWindow(X11Connection &x)
    {
        const QByteArray name = "_NET_SYSTEM_TRAY_S" + QByteArray::number(x.screenNumber());
        xcb_connection_t *c = x.get();
        xcb_get_selection_owner_reply_t *owner
            = xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, x.atom(name.constData())), nullptr);
        const xcb_window_t tray = owner ? owner->owner : xcb_window_t(XCB_NONE);
        std::free(owner);
        return tray;
    }

    // Property and destruction events of the tray manager's window, whichever it is now.
    void followTray()
    {
        m_tray = trayWindow(m_watch);
        if (m_tray == XCB_NONE)
            return;
        const quint32 mask = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        xcb_change_window_attributes(m_watch.get(), m_tray, XCB_CW_EVENT_MASK, &mask);
    }

    void drain()
    {
        xcb_connection_t *c = m_watch.get();
        bool changed = false;
        while (xcb_generic_event_t *event = xcb_poll_for_event(c)) {
            switch (event->response_type & 0x7f) {
            case XCB_CLIENT_MESSAGE: {
                const auto *message = reinterpret_cast<xcb_client_message_event_t *>(event);
                if (message->type == m_watch.atom("MANAGER")) {
                    followTray();
                    changed = true;
                }
                break;
            }
            case XCB_PROPERTY_NOTIFY: {
                const auto *property = reinterpret_cast<xcb_property_notify_event_t *>(event);
                changed = changed
                    || (property->window == m_tray && property->atom == m_watch.atom("_NET_SYSTEM_TRAY_COLORS"));
                break;
            }
            case XCB_DESTROY_NOTIFY:
                if (reinterpret_cast<xcb_destroy_notify_event_t *>(event)->window == m_tray) {
                    m_tray = XCB_NONE;
                    changed = true;
                }
                break;
            default:
                break;
            }
            std::free(event);
        }
        xcb_flush(c);
        if (changed && m_changed)
            m_changed();
    }

    std::optional<QColor> trayForeground()
    {
        const xcb_window_t tray = trayWindow(m_x);
        if (tray == XCB_NONE)
            return std::nullopt;
        const auto colours = m_x.cardinals(tray, "_NET_SYSTEM_TRAY_COLORS", XCB_ATOM_CARDINAL);
        return colours ? TrayLook::trayColour(*colours) : std::nullopt;
    }

    // The strip beside the work area that holds a panel: the top first, where trays mostly sit.
    std::optional<QColor> panelColour(const QRect &screen)
    {
        const auto area = m_x.cardinals(m_x.root(), "_NET_WORKAREA", XCB_ATOM_CARDINAL);
        if (!area)
            return std::nullopt;
        const std::optional<QRect> strip = TrayLook::panelStrip(screen, *area, kPanelMaxThicknessPx);
        return strip ? meanColour(screen, *strip, QRect()) : std::nullopt;
    }

    std::optional<QRect> rootGeometry()
    {
        xcb_connection_t *c = m_x.get();
        xcb_get_geometry_reply_t *geometry = xcb_get_geometry_reply(c, xcb_get_geometry(c, m_x.root()), nullptr);
        if (!geometry)
            return std::nullopt;
        const QRect rect(0, 0, geometry->width, geometry->height);
        std::free(geometry);
        return rect;
    }

    // The mean colour of the root window's pixels (`screen` is its area) in `wanted`, leaving
    // out `hole`.
    std::optional<QColor> meanColour(const QRect &screen, const QRect &wanted, const QRect &hole)
    {
        const QRect area = wanted.intersected(screen);
        if (area.isEmpty())
            return std::nullopt;
        xcb_connection_t *c = m_x.get();
        xcb_get_image_reply_t *image = xcb_get_image_reply(c,
            xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, m_x.root(), qint16(area.x()), qint16(area.y()),
                quint16(area.width()), quint16(area.height()), ~0u),
            nullptr);
        if (!image)
            return std::nullopt;
        std::optional<QColor> mean;
        // True-colour screens only: 32 bits a pixel, red, green and blue in the low 24, rows unpadded.
        const uchar *data = xcb_get_image_data(image);
        const bool trueColour = image->depth >= 24
            && xcb_get_image_data_length(image) == area.width() * area.height() * 4
            && xcb_get_setup(c)->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST;
        if (trueColour) {
            quint64 red = 0, green = 0, blue = 0, count = 0;
            for (int y = 0; y < area.height(); ++y) {
                for (int x = 0; x < area.width(); ++x) {
                    if (hole.contains(area.x() + x, area.y() + y))
                        continue;
                    const uchar *pixel = data + (y * area.width() + x) * 4;
                    blue += pixel[0];
                    green += pixel[1];
                    red += pixel[2];
                    ++count;
                }
            }
            if (count > 0)
                mean = QColor::fromRgb(int(red / count), int(green / count), int(blue / count));
        }
        std::free(image);
        return mean;
    }

    static std::optional<bool> portalPrefersDark()
    {
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected())
            return std::nullopt;
        QDBusMessage read = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.portal.Desktop"),
            QStringLiteral("/org/freedesktop/portal/desktop"), QStringLiteral("org.freedesktop.portal.Settings"),
            QStringLiteral("Read"));
        read.setArguments({QStringLiteral("org.freedesktop.appearance"), QStringLiteral("color-scheme")});
        const QDBusMessage answer = bus.call(read, QDBus::Block, kPortalTimeoutMs);
        if (answer.type() != QDBusMessage::ReplyMessage || answer.arguments().isEmpty())
            return std::nullopt;
        // A variant holding a variant holding 0 (no preference), 1 (dark) or 2 (light).
        QVariant value = answer.arguments().first();
        while (value.canConvert<QDBusVariant>() && value.userType() == qMetaTypeId<QDBusVariant>())
            value = value.value<QDBusVariant>().variant();
        bool ok = false;
        const uint scheme = value.toUInt(&ok);
        if (!ok || (scheme != 1 && scheme != 2))
            return std::nullopt;
        return scheme == 1;
    }

    X11Connection m_x;
    // A connection of its own for the events, so reading the tray's state never swallows one.
    X11Connection m_watch;
    xcb_window_t m_tray = XCB_NONE;
    std::unique_ptr<QSocketNotifier> m_notifier;
    std::unique_ptr<PortalSchemeWatch> m_portal;
    std::function<void()> m_changed;
};

} // namespace

std::unique_ptr<TrayShade> TrayShade::createSystem()
{
    return std::make_unique<X11TrayShade>();
}

#include "TrayShadeX11.moc"
