#include "views/kit/HoverTracking.h"

#include "views/kit/NookMenu.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <vector>

namespace {

struct Followed
{
    QPointer<QWidget> widget;
    std::function<void(bool)> hovering;
};

// One watcher for the program: it sees the windows' pointer events before anyone else and asks
// every followed widget again once the event loop is idle, so that a scroll or a relayout the
// event causes is already done.
class Watcher final : public QObject
{
public:
    static Watcher &shared()
    {
        static auto *watcher = new Watcher;
        return *watcher;
    }

    void add(QWidget &widget, std::function<void(bool)> hovering)
    {
        m_followed.push_back({&widget, std::move(hovering)});
        m_watched.insert(&widget);
        if (QWidget *holder = widget.parentWidget())
            m_watched.insert(holder);
        askSoon();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::MouseMove:
        case QEvent::Wheel:
        case QEvent::Leave:
        case QEvent::Enter:
        case QEvent::MouseButtonRelease:
            if (qobject_cast<QWindow *>(watched))
                askSoon();
            break;
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
            if (m_watched.contains(watched))
                askSoon();
            break;
        default:
            break;
        }
        return false;
    }

private:
    Watcher()
    {
        m_ask.setSingleShot(true);
        m_ask.setInterval(0);
        connect(&m_ask, &QTimer::timeout, this, [this] { ask(); });
        qApp->installEventFilter(this);
    }

    void askSoon()
    {
        if (!m_ask.isActive())
            m_ask.start();
    }

    void ask()
    {
        std::erase_if(m_followed, [](const Followed &followed) { return followed.widget.isNull(); });
        m_watched.clear();
        for (const Followed &entry : m_followed) {
            m_watched.insert(entry.widget.data());
            if (QWidget *holder = entry.widget->parentWidget())
                m_watched.insert(holder);
        }
        // Told in turn, so a callback that makes or drops rows does not disturb the walk.
        const std::vector<Followed> followed = m_followed;
        const QPoint pointer = QCursor::pos();
        for (const Followed &entry : followed) {
            QWidget *widget = entry.widget;
            // What its scroll views leave of it is asked only of a shown widget under the
            // pointer: a long list has many rows.
            if (widget)
                entry.hovering(widget->isVisible() && widget->rect().contains(widget->mapFromGlobal(pointer))
                    && NookMenu::pointerOver(*widget));
        }
    }

    std::vector<Followed> m_followed;
    // The followed widgets and what holds each (a list's column moves as it scrolls); a gone
    // widget's address stays until the next walk, where nothing is asked of it.
    QSet<const QObject *> m_watched;
    QTimer m_ask;
};

} // namespace

namespace HoverTracking {

void follow(QWidget &widget, std::function<void(bool)> hovering)
{
    Watcher::shared().add(widget, std::move(hovering));
}

} // namespace HoverTracking
