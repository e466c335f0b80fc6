#include "window/SideWindows.h"

#include "core/Defaults.h"
#include "core/Log.h"
#include "platform/PanelWindowing.h"
#include "platform/Platform.h"
#include "services/Settings.h"
#include "views/settings/SettingsView.h"
#include "views/settings/widgets/WidgetCustomiser.h"
#include "window/SettingsPanelWindow.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>
#include <algorithm>

namespace {

// The windows are always dark.
QPalette darkPalette()
{
    QPalette palette;
    const QColor ground(0x1c, 0x1c, 0x1e);
    palette.setColor(QPalette::Window, ground);
    palette.setColor(QPalette::Base, ground.darker(120));
    palette.setColor(QPalette::WindowText, Qt::white);
    palette.setColor(QPalette::Text, Qt::white);
    palette.setColor(QPalette::ButtonText, Qt::white);
    palette.setColor(QPalette::Button, QColor(0x3a, 0x3a, 0x3c));
    return palette;
}

// A window Qt counts as shown whose native window is not mapped (not minimised: an iconic
// window is unmapped by the window manager and restored above).
bool isWithdrawn(QWidget &window)
{
    QWindow *handle = window.windowHandle();
    return window.isVisible() && handle && Platform::shared().get<PanelWindowing>().isNativeWindowWithdrawn(*handle);
}

void bringToFront(QWidget *window)
{
    // show() alone leaves a minimised (iconic) window where it is: it has to be restored.
    if (window->windowState() & Qt::WindowMinimized) {
        window->setWindowState((window->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    } else if (isWithdrawn(*window)) {
        // Another client unmapped it: Qt still counts it as shown, so show() alone would do
        // nothing. Hidden and shown again, it is mapped anew.
        window->hide();
    }
    window->show();
    window->raise();
    window->activateWindow();
}

// False for a window Qt failed to show, or one whose native window another client destroyed
// (Qt still counts that one as shown, so showing it again does nothing).
bool isShowable(QWidget &window)
{
    if (!window.isVisible())
        return false;
    QWindow *handle = window.windowHandle();
    return !handle || handle->isExposed() || !Platform::shared().get<PanelWindowing>().isNativeWindowGone(*handle);
}

// Centres the window in its screen's free area, first fitting a resizable window into it (a
// frame saved on a larger screen); the top-left corner is kept inside, so the title bar can
// always be reached, even for a fixed window taller than the screen.
void centre(QWidget *window)
{
    QScreen *screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect available = SettingsPanelWindow::usableArea(*screen);
    window->resize(window->size().boundedTo(available.size()));
    QRect frame = window->frameGeometry();
    frame.moveCenter(available.center());
    window->move(std::max(frame.left(), available.left()), std::max(frame.top(), available.top()));
}

// Shrinks a window whose frame (title bar included, known only once the window manager has
// framed it) is larger than its screen's free area, and moves it back inside; the content
// scrolls. A window that fits is left where the user put it.
void fitFrameIntoScreen(QWidget *window)
{
    QScreen *screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen || !window->isVisible() || window->isMinimized())
        return;
    const QRect available = SettingsPanelWindow::usableArea(*screen);
    const QRect frame = window->frameGeometry();
    const int tooWide = std::max(0, frame.width() - available.width());
    const int tooTall = std::max(0, frame.height() - available.height());
    if (tooWide == 0 && tooTall == 0)
        return;
    window->resize(window->width() - tooWide, window->height() - tooTall);
    const QRect fitted = window->frameGeometry();
    window->move(
        std::clamp(fitted.left(), available.left(), std::max(available.left(), available.right() - fitted.width() + 1)),
        std::clamp(fitted.top(), available.top(), std::max(available.top(), available.bottom() - fitted.height() + 1)));
}

QMargins frameMargins(const QWidget &window)
{
    const QRect frame = window.frameGeometry();
    const QRect client = window.geometry();
    return {client.left() - frame.left(), client.top() - frame.top(), frame.right() - client.right(),
        frame.bottom() - client.bottom()};
}

// Replaces the window's content with a fresh one.
QWidget *freshContent(QWidget *window)
{
    delete window->layout();
    const auto children = window->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly);
    for (QWidget *child : children)
        delete child;
    auto *layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *content = new QWidget(window);
    layout->addWidget(content);
    return content;
}

} // namespace

SideWindows::SideWindows(QObject *parent)
    : QObject(parent)
{
}

SideWindows::~SideWindows()
{
    delete m_welcome;
    if (m_settings) {
        // Its destruction still sends events, by then to a plain widget: the filter goes
        // first, so the frame a closing window would have saved is saved here.
        m_settings->removeEventFilter(this);
        if (m_settings->isVisible())
            saveSettingsFrame();
        delete m_settings;
    }
}

void SideWindows::showWelcome(
    WelcomeMode mode, const QList<ReleaseNotesEntry> &entries, std::function<void()> onDismiss)
{
    if (!m_welcome) {
        // Titled and closable, neither minimisable nor resizable.
        m_welcome = new QWidget(
            nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
        m_welcome->setObjectName(QStringLiteral("welcomeWindow"));
        m_welcome->setAttribute(Qt::WA_DeleteOnClose, false);
        m_welcome->setAutoFillBackground(true);
        m_welcome->setPalette(darkPalette());
        m_welcome->setFixedSize(kWelcomeWidthPt, kWelcomeHeightPt);
        centre(m_welcome);
    }
    m_welcome->setWindowTitle(
        mode == WelcomeMode::onboarding ? QStringLiteral("Welcome to Quillbeam") : QStringLiteral("What's New"));
    QWidget *content = freshContent(m_welcome);
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new WelcomeView(mode, entries, std::move(onDismiss), WelcomeView::kFooterHeightPt, content));
    bringToFront(m_welcome);
}

WelcomeView *SideWindows::welcomeView() const
{
    return m_welcome ? m_welcome->findChild<WelcomeView *>() : nullptr;
}

void SideWindows::closeWelcome()
{
    if (m_welcome)
        m_welcome->close();
}

void SideWindows::showSettings(std::optional<SettingsPane> pane, std::optional<NookSection> widget)
{
    if (widget)
        pane = SettingsPane::widgets;
    if (!m_settings)
        makeSettingsWindow(pane.value_or(SettingsPane::general), std::nullopt);
    else if (pane)
        m_settings->showPane(*pane);
    bringToFront(m_settings);
    if (!isShowable(*m_settings)) {
        // Qt could not show it again (its native window was destroyed under it): a new window
        // takes its place, page and frame, or the settings would never open again in this run.
        const SettingsPane shown
            = m_settings->view() ? m_settings->view()->pane() : SettingsPane(SettingsPane::general);
        const QRect frame = m_settings->geometry();
        m_settings->removeEventFilter(this);
        m_settings->deleteLater();
        m_settings = nullptr;
        makeSettingsWindow(shown, frame);
        bringToFront(m_settings);
    }
    if (widget) {
        if (auto *page = m_settings->findChild<WidgetCustomiser *>())
            page->setSelection(*widget);
    }
}

void SideWindows::makeSettingsWindow(SettingsPane pane, const std::optional<QRect> &frame)
{
    auto *window = SettingsPanelWindow::make(pane);
    m_settings = window;
    if (frame) {
        window->setGeometry(*frame);
    } else {
        // The saved frame gives the size; the window then opens centred, fitted to the screen.
        if (const auto saved = savedFrame(QString::fromLatin1(kSettingsFrameName)))
            window->resize(saved->size());
        window->applyLimits();
        centre(window);
    }
    window->installEventFilter(this);
}

std::optional<SettingsPane> SideWindows::settingsPane() const
{
    if (!m_settings || !m_settings->view())
        return std::nullopt;
    return m_settings->view()->pane();
}

QString SideWindows::frameKey(const QString &name)
{
    return QStringLiteral("NSWindow Frame ") + name;
}

std::optional<QRect> SideWindows::savedFrame(const QString &name)
{
    // Stored as "x y width height".
    const auto text = Defaults::standard().stringValue(frameKey(name));
    if (!text)
        return std::nullopt;
    const QStringList parts = text->split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (parts.size() != 4)
        return std::nullopt;
    int numbers[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        numbers[i] = parts.at(i).toInt(&ok);
        if (!ok)
            return std::nullopt;
    }
    if (numbers[2] <= 0 || numbers[3] <= 0)
        return std::nullopt;
    return QRect(numbers[0], numbers[1], numbers[2], numbers[3]);
}

void SideWindows::saveSettingsFrame()
{
    if (!m_settings || Settings::persistenceSuspended())
        return;
    const QRect frame = m_settings->geometry();
    const QString text
        = QStringLiteral("%1 %2 %3 %4").arg(frame.x()).arg(frame.y()).arg(frame.width()).arg(frame.height());
    Defaults &defaults = Defaults::standard();
    if (defaults.stringValue(frameKey(QString::fromLatin1(kSettingsFrameName))) == text)
        return;
    if (!defaults.setValue(frameKey(QString::fromLatin1(kSettingsFrameName)), text))
        Log::failure(QStringLiteral("could not save the settings window's frame: %1").arg(defaults.lastError()));
}

bool SideWindows::eventFilter(QObject *watched, QEvent *event)
{
    // Saved when the window goes away rather than on every move, since each write syncs the file.
    if (watched == m_settings && event->type() == QEvent::Hide)
        saveSettingsFrame();
    // The title bar arrives after the window is shown, as a move or a resize with new frame
    // margins; a resize by the user later is the user's.
    if (watched == m_settings && event->type() == QEvent::Show)
        m_settingsMargins = frameMargins(*m_settings);
    if (watched == m_settings && (event->type() == QEvent::Move || event->type() == QEvent::Resize)
        && frameMargins(*m_settings) != m_settingsMargins) {
        m_settingsMargins = frameMargins(*m_settings);
        // Its smallest size first, so a screen smaller than it still takes the window whole.
        m_settings->applyLimits();
        fitFrameIntoScreen(m_settings);
    }
    return QObject::eventFilter(watched, event);
}
