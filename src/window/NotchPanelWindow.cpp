#include "window/NotchPanelWindow.h"

#include "platform/Platform.h"
#include "platform/WindowMover.h"

#include <QMouseEvent>
#include <QWheelEvent>
#include <QWindow>

NotchPanelWindow::NotchPanelWindow(QScreen *screen)
    : QWidget(nullptr,
        Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus
            | Qt::NoDropShadowWindowHint)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    // The notch takes the keyboard only once clicked, so it is seldom the active window, and Qt
    // shows tooltips only in the active one: its controls explain themselves on hover alone.
    setAttribute(Qt::WA_AlwaysShowToolTips);
    setWindowTitle(QStringLiteral("Quillbeam notch"));
    if (screen)
        setScreen(screen);
    // The window's QWindow sees presses before any child does.
    winId();
    windowHandle()->installEventFilter(this);
}

void NotchPanelWindow::setContent(QWidget *content)
{
    delete m_content;
    m_content = content;
    if (!content)
        return;
    content->setParent(this);
    content->setGeometry(rect());
    content->show();
}

void NotchPanelWindow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_content)
        m_content->setGeometry(rect());
}

void NotchPanelWindow::setFocusable(bool focusable)
{
    if (m_focusable == focusable)
        return;
    m_focusable = focusable;
    if (focusable) {
        // Whoever has the keyboard as the notch opens gets it back when it closes.
        m_previousActive = Platform::shared().get<WindowMover>().activeWindow();
        if (m_previousActive == quint64(winId()))
            m_previousActive.reset();
    }
    // Asked of the window manager: Qt may not have seen the focus arrive on a tool window.
    const bool holdsKeyboard
        = !focusable && m_previousActive && Platform::shared().get<WindowMover>().activeWindow() == quint64(winId());
    // QWindow changes the hint in place on X11, without re-creating the window.
    windowHandle()->setFlag(Qt::WindowDoesNotAcceptFocus, !focusable);
    if (holdsKeyboard)
        Platform::shared().get<WindowMover>().activate(*m_previousActive);
    if (!focusable)
        m_previousActive.reset();
}

bool NotchPanelWindow::eventFilter(QObject *watched, QEvent *event)
{
    // A click into the opened notch gives it the keyboard, so its text fields can take input.
    if (watched == windowHandle() && event->type() == QEvent::MouseButtonPress && m_focusable && !isActiveWindow())
        activateWindow();
    return QWidget::eventFilter(watched, event);
}

void NotchPanelWindow::wheelEvent(QWheelEvent *event)
{
    SwipeRecognizer::Phase phase = SwipeRecognizer::Phase::none;
    switch (event->phase()) {
    case Qt::ScrollBegin:
        phase = SwipeRecognizer::Phase::began;
        break;
    case Qt::ScrollUpdate:
    case Qt::ScrollMomentum:
        phase = SwipeRecognizer::Phase::changed;
        break;
    case Qt::ScrollEnd:
        phase = SwipeRecognizer::Phase::ended;
        break;
    case Qt::NoScrollPhase:
        break;
    }
    const QPointF distance = SwipeRecognizer::wheelDistance(event->pixelDelta(), event->angleDelta());
    m_swipes.scroll(distance.x(), distance.y(), phase);
    event->accept();
}
