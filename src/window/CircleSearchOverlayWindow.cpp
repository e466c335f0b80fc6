/*
 * Runs lasso sessions on one reused panel: clearScreen hides the program's windows and calls back
 * after a delay, show lays a new lasso view over the frozen image, and dismiss brings the windows
 * back and fades the panel. They share m_generation, whose changes make a keyboard grab or fade
 * end left from an earlier step do nothing.
 */
#include "window/CircleSearchOverlayWindow.h"

#include "views/circlesearch/LassoOverlayView.h"
#include "views/kit/Animator.h"

#include <QApplication>
#include <QTimer>

KeyableLassoPanel::KeyableLassoPanel()
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::BypassWindowManagerHint)
{
    setWindowTitle(QStringLiteral("Circle to Search"));
    setAttribute(Qt::WA_ShowWithoutActivating, false);
    setFocusPolicy(Qt::StrongFocus);
}

CircleSearchOverlayWindow::CircleSearchOverlayWindow()
    : m_fade(std::make_unique<Animator>(1))
{
}

CircleSearchOverlayWindow::~CircleSearchOverlayWindow()
{
    // The panel has no parent to delete it; the lasso view is its child and goes with it.
    delete m_panel.data();
}

LassoOverlayView *CircleSearchOverlayWindow::hosting() const
{
    return m_hosting.data();
}

void CircleSearchOverlayWindow::clearScreen(std::function<void()> cleared)
{
    // A lasso still fading from the last search goes at once.
    ++m_generation;
    if (m_panel && m_panel->isVisible()) {
        if (m_hosting)
            m_hosting->releaseKeyboard();
        m_panel->hide();
    }
    for (QWidget *window : QApplication::topLevelWidgets()) {
        // Windows already hidden are skipped, so a second call before dismiss lists none twice.
        if (window != m_panel && window->isVisible()) {
            m_hidden << window;
            window->hide();
        }
    }
    m_cleared.schedule(kClearedAfterMs, std::move(cleared));
}

void CircleSearchOverlayWindow::show(
    const ScreenGrab &frozen, std::function<void(std::optional<QRectF>)> onFinish, std::function<void()> onCancel)
{
    if (!m_panel)
        m_panel = new KeyableLassoPanel;
    // A fade still running from an earlier dismissal must not hide this showing.
    ++m_generation;
    m_fade->jumpTo(1);
    m_panel->setWindowOpacity(1);
    delete m_hosting.data();
    m_hosting = new LassoOverlayView(frozen.image, std::move(onFinish), std::move(onCancel), m_panel);
    m_panel->setGeometry(frozen.screenGeometry);
    m_hosting->setGeometry(QRect(QPoint(0, 0), frozen.screenGeometry.size()));
    m_hosting->show();
    m_panel->show();
    m_panel->raise();
    m_panel->activateWindow();
    m_hosting->setFocus();
    // The window manager is bypassed, so the keyboard is taken rather than given; the grab
    // needs the window mapped, which happens on a later turn.
    const QPointer<KeyableLassoPanel> panel(m_panel);
    // A panel that is fading out still counts as visible; only the changed number keeps a
    // dismissal made before that turn from being followed by a grab.
    const int generation = m_generation;
    QTimer::singleShot(0, m_panel.data(), [this, panel, generation] {
        if (panel && panel->isVisible() && generation == m_generation) {
            if (m_hosting)
                m_hosting->grabKeyboard();
        }
    });
}

void CircleSearchOverlayWindow::dismiss()
{
    m_cleared.cancel();
    // The list is emptied first, so a second dismissal shows nothing again; windows deleted
    // meanwhile read as null.
    for (const QPointer<QWidget> &window : std::exchange(m_hidden, {})) {
        if (window)
            window->show();
    }
    if (!m_panel || !m_panel->isVisible())
        return;
    // If this makes the number 5 and show runs during the fade, it becomes 6, and the finish
    // handler holding 5 leaves the panel up.
    const int generation = ++m_generation;
    if (m_hosting)
        m_hosting->releaseKeyboard();
    const QPointer<KeyableLassoPanel> panel(m_panel);
    m_fade->setOnFrame([this, panel] {
        if (panel)
            panel->setWindowOpacity(m_fade->value());
    });
    m_fade->setOnFinished([this, panel, generation] {
        if (panel && generation == m_generation)
            panel->hide();
    });
    m_fade->easeTo(0, Animator::easeIn(), kFadeMs);
}
