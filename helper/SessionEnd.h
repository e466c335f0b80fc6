// Ends the helper with the login it serves: when the X display it was started on closes, or
// the session bus it was started with goes. Without a user service manager nothing else stops
// it at logout, and the next login on that display would find the keys held by a stale helper.
#pragma once

#include "core/TaskSlot.h"

#include <QObject>
#include <QString>
#include <memory>

class QSocketNotifier;
struct xcb_connection_t;

class SessionEnd : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY(SessionEnd)

public:
    static constexpr qint64 kCheckIntervalMs = 2000;

    explicit SessionEnd(Scheduler &scheduler = Scheduler::shared(), QObject *parent = nullptr);
    ~SessionEnd() override;

    // Why there is no login to serve, in words: no X display to reach (to take the keys on) and
    // no session bus (whose end would be the login's), so nothing would ever end the helper.
    // Empty when there is one or the other. A display that takes the connection and never
    // answers counts as a reason on its own, bus or no bus.
    static QString nothingToServe();

    // Watches the display named by DISPLAY once it was reached, and the session bus when it was
    // connected at the start; a closed display is seen at once, a bus that went at the next check.
    void start();

signals:
    // Once, with what ended.
    void ended(const QString &why);

private:
    void check();
    void reachDisplay();
    void end(const QString &why);

    // A connection of its own that asks nothing: it only tells when the server closes.
    xcb_connection_t *m_display = nullptr;
    std::unique_ptr<QSocketNotifier> m_notifier;
    bool m_displayReached = false;
    bool m_busConnected = false;
    bool m_ended = false;
    Scheduler &m_scheduler;
    TaskSlot m_timer;
};
