#include "window/NotchWindows.h"

#include "core/Log.h"
#include "platform/Platform.h"
#include "platform/Pointer.h"
#include "services/MediaController.h"
#include "services/Settings.h"

#include <QSet>

NotchWindows::NotchWindows(QObject *parent)
    : QObject(parent)
{
}

NotchWindows::~NotchWindows() = default;

void NotchWindows::followScreenChanges()
{
    connect(&Platform::shared().get<ScreenSource>(), &ScreenSource::changed, this, &NotchWindows::screensChanged,
        Qt::UniqueConnection);
}

QList<NotchScreen> NotchWindows::targetScreens() const
{
    const ScreenSource &source = Platform::shared().get<ScreenSource>();
    const QList<NotchScreen> screens = source.screens();
    if (Settings::shared().showOnAllScreens())
        return screens;
    for (const NotchScreen &screen : screens) {
        if (screen.safeAreaTopInset > 0)
            return {screen};
    }
    if (const std::optional<NotchScreen> primary = source.primary())
        return {*primary};
    return {};
}

void NotchWindows::rebuildWindows()
{
    for (const auto &controller : m_controllers)
        controller->retire();
    std::vector<std::unique_ptr<NotchWindowController>> built;
    for (const NotchScreen &screen : targetScreens()) {
        auto controller = std::make_unique<NotchWindowController>(screen);
        MediaController &media = controller->viewModel().media();
        connect(controller.get(), &NotchWindowController::trackSkipRequested, &media, [&media](bool next) {
            if (next)
                media.next();
            else
                media.previous();
        });
        built.push_back(std::move(controller));
    }
    m_controllers.swap(built);
    built.clear();
    applyWindowSharing();
    Log::trace(QStringLiteral("notch windows built on %1 screen(s)").arg(m_controllers.size()));
    Q_EMIT rebuilt();
}

void NotchWindows::syncWindowsToScreens()
{
    const QList<NotchScreen> targets = targetScreens();
    // A screen without a number counts as the empty value, on both sides.
    QSet<qint64> wanted;
    for (const NotchScreen &screen : targets)
        wanted.insert(screen.displayId ? qint64(*screen.displayId) : -1);
    QSet<qint64> held;
    for (const auto &controller : m_controllers)
        held.insert(controller->displayId() ? qint64(*controller->displayId()) : -1);
    if (wanted == held && m_controllers.size() == size_t(targets.size())) {
        for (const auto &controller : m_controllers)
            controller->reposition(); // does nothing for a screen that cannot be found
        return;
    }
    rebuildWindows();
}

void NotchWindows::screensChanged()
{
    syncWindowsToScreens();
    QPointer<NotchWindows> weak(this);
    m_screenSettleTask.schedule(kScreenSettleMs, [weak] {
        if (weak)
            weak->syncWindowsToScreens();
    });
}

void NotchWindows::applyWindowSharing()
{
    if (!Settings::shared().hideFromScreenRecording() || m_sharingWarned)
        return;
    m_sharingWarned = true;
    Log::info(QStringLiteral("hiding the notch from screen recordings is not available on this system"));
}

NotchViewModel *NotchWindows::onboardingViewModel() const
{
    for (const auto &controller : m_controllers) {
        const std::optional<NotchScreen> screen = controller->screen();
        if (screen && screen->safeAreaTopInset > 0)
            return &controller->viewModel();
    }
    return m_controllers.empty() ? nullptr : &m_controllers.front()->viewModel();
}

void NotchWindows::beginSnapFromHotkey()
{
    if (m_controllers.empty())
        return;
    Pointer &reader = Platform::shared().get<Pointer>();
    const QPointF pointer = reader.position();
    for (const auto &controller : m_controllers) {
        const std::optional<NotchScreen> screen = controller->screen();
        if (screen && screen->desktop == reader.desktop() && QRectF(screen->geometry).contains(pointer)) {
            controller->beginSnapFromHotkey();
            return;
        }
    }
    m_controllers.front()->beginSnapFromHotkey();
}
