#include "helper/SessionEnd.h"

#include "core/Log.h"
#include "core/Polling.h"
#include "platform/QtCommandLine.h"

#include <QDBusConnection>
#include <QSocketNotifier>
#include <cstdlib>
#include <xcb/xcb.h>

SessionEnd::SessionEnd(Scheduler &scheduler, QObject *parent)
    : QObject(parent)
    , m_scheduler(scheduler)
    , m_timer(scheduler)
{
}

SessionEnd::~SessionEnd()
{
    m_notifier.reset();
    if (m_display)
        xcb_disconnect(m_display);
}

QString SessionEnd::nothingToServe()
{
    const QtCommandLine::XDisplayProbe display({QStringLiteral("quillbeam-helper")});
    // A display that took the connection and never answered holds every later connection to it
    // for good, D-Bus's automatic start of a session bus among them: no login to serve there.
    if (display.isSilent())
        return display.whyNot();
    if (display.whyNot().isEmpty() || QDBusConnection::sessionBus().isConnected())
        return {};
    return QStringLiteral("no X display (%1) and no session bus").arg(display.whyNot());
}

void SessionEnd::start()
{
    m_busConnected = QDBusConnection::sessionBus().isConnected();
    if (m_busConnected)
        Log::info(QStringLiteral("ends with the session bus"));
    reachDisplay();
    Polling::every(m_timer, m_scheduler, kCheckIntervalMs, [this] { check(); });
}

void SessionEnd::reachDisplay()
{
    // A helper started before its display is up waits for it; only a display once reached can end.
    if (m_displayReached || qEnvironmentVariableIsEmpty("DISPLAY") || qEnvironmentVariableIsSet("WAYLAND_DISPLAY"))
        return;
    // Within the probe's bound: a display that takes the connection and never answers ends the
    // helper as it would at the start, rather than hold its main thread for good.
    QtCommandLine::XDisplayProbe display({QStringLiteral("quillbeam-helper")});
    if (display.isSilent())
        return end(display.whyNot());
    xcb_connection_t *connection = display.take();
    if (!connection)
        return;
    m_display = connection;
    m_displayReached = true;
    Log::info(QStringLiteral("ends with display %1").arg(qEnvironmentVariable("DISPLAY")));
    m_notifier = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(m_display), QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, [this] {
        // Whatever arrives is dropped; a closed socket shows as the connection's error.
        while (xcb_generic_event_t *event = xcb_poll_for_event(m_display))
            std::free(event);
        check();
    });
}

void SessionEnd::check()
{
    if (m_displayReached && xcb_connection_has_error(m_display))
        return end(QStringLiteral("display %1 closed").arg(qEnvironmentVariable("DISPLAY")));
    if (m_busConnected && !QDBusConnection::sessionBus().isConnected())
        return end(QStringLiteral("the session bus is gone"));
    reachDisplay();
}

void SessionEnd::end(const QString &why)
{
    if (m_ended)
        return;
    m_ended = true;
    m_timer.cancel();
    if (m_notifier)
        m_notifier->setEnabled(false);
    emit ended(why);
}
