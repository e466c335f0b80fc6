#include "window/NotchWindowController.h"

#include "core/Coordinates.h"
#include "core/Debug.h"
#include "core/GeometryText.h"
#include "core/Log.h"
#include "core/Polling.h"
#include "core/Scheduler.h"
#include "model/OnboardingFlow.h"
#include "platform/PanelWindowing.h"
#include "platform/Platform.h"
#include "platform/Pointer.h"
#include "platform/ProcessMemory.h"
#include "services/Haptics.h"
#include "services/Settings.h"
#include "services/TrayController.h"
#include "services/WindowSnapController.h"
#include "views/kit/LayoutFaults.h"
#include "views/notch/NookBody.h"
#include "views/notch/NotchRootView.h"
#include "views/notch/OpenedView.h"
#include "window/NotchPanelWindow.h"
#include "window/NotchScreens.h"

#include <QApplication>
#include <QBackingStore>
#include <QImage>
#include <QPixmapCache>
#include <QStyle>
#include <QTransform>
#include <QWindow>
#include <cmath>

namespace {

using Coordinates::holds;
using Kind = LiveActivity::Kind;

// The measured notch plus the user's width and height adjustments.
NotchGeometry measuredGeometry(const ScreenDescription &screen)
{
    const Settings &settings = Settings::shared();
    return NotchGeometry::measure(screen, settings.notchWidthAdjustment(), settings.notchHeightAdjustment());
}

} // namespace

NotchWindowController::NotchWindowController(const NotchScreen &screen, QObject *parent)
    : QObject(parent)
    , m_displayId(screen.displayId)
    , m_windowing(Platform::shared().get<PanelWindowing>())
    , m_pointer(Platform::shared().get<Pointer>())
    , m_screens(Platform::shared().get<ScreenSource>())
{
    m_viewModel
        = std::make_unique<NotchViewModel>(measuredGeometry(ScreenSource::description(screen, m_screens.primary())));

    // A screen of another X screen has coordinates of its own: the window is made there.
    m_panel = new NotchPanelWindow(m_screens.qtScreen(screen));
    m_desktop = screen.desktop;
    m_panel->setContent(NotchScreens::makeRootView(*m_viewModel));
    QPointer<NotchWindowController> weak(this);
    m_panel->swipes().setOnSwipe([weak](SwipeDirection direction) {
        if (weak)
            weak->handleSwipe(direction);
    });
    m_panel->swipes().setOnSwipeProgress([weak](qreal progress) {
        if (weak)
            weak->handleSwipeProgress(progress);
    });

    reposition();
    m_panel->show();
    m_windowing.preparePanel(*m_panel->windowHandle());
    decideClip();
    // Without a compositor the strip's clear pixels show black: cut it to the notch from the
    // moment one stops, and give back the whole window once one has taken it over.
    connect(&m_windowing, &PanelWindowing::compositorChanged, this, &NotchWindowController::followCompositor);
    m_ignoresMouse = true;
    applyInputRegion();
    applyVisibleRegion();

    // The shape follows the view model; its changes land one turn after willChange.
    connect(m_viewModel.get(), &NotchViewModel::willChange, this, [weak] {
        Scheduler::shared().schedule(0, [weak] {
            if (!weak)
                return;
            // A resting poll does not follow the shape: the regions do it themselves.
            if (!weak->m_ignoresMouse)
                weak->applyInputRegion();
            weak->applyVisibleRegion();
        });
    });
    connect(m_viewModel.get(), &NotchViewModel::statusChanged, this, &NotchWindowController::followStatus);
    if (const auto *root = qobject_cast<const NotchRootView *>(m_panel->content()))
        root->panel().installEventFilter(this);
    // The pointer moving over the notch or leaving it reaches the window itself, whatever
    // device moved it: a poll resting over the opened Nook wakes on it.
    if (QWindow *window = m_panel->windowHandle())
        window->installEventFilter(this);
    startTracking();
    // The first frames drew the whole window; once the notch rests, its clear part goes back.
    m_trimSlot.schedule(kTrimAfterCloseMs, [this] { returnRestingMemory(); });
}

NotchWindowController::~NotchWindowController()
{
    m_pollTimer.cancel();
    if (m_resting) {
        m_pointer.cancelMotionNotice(this);
        m_pointer.dropAsked();
    }
    m_resting = false;
    if (QWindow *window = m_panel->windowHandle())
        window->removeEventFilter(this);
    delete m_panel.data(); // the root view reads the view model: it goes first
}

std::optional<NotchScreen> NotchWindowController::screen() const
{
    for (const NotchScreen &candidate : m_screens.screens()) {
        if (candidate.displayId == m_displayId)
            return candidate;
    }
    return std::nullopt;
}

QRect NotchWindowController::panelFrame(const NotchScreen &screen)
{
    const QRectF frame(screen.geometry);
    const qreal x = std::round(frame.center().x() - frame.width() * 0.5); // halves away from zero
    return QRect(int(x), int(std::round(frame.top())), int(frame.width()), int(kPanelHeightPt));
}

void NotchWindowController::reposition()
{
    const std::optional<NotchScreen> current = screen();
    if (!current)
        return;
    const std::optional<NotchScreen> primary = m_screens.primary();
    const ScreenDescription description = ScreenSource::description(*current, primary);
    const NotchGeometry geometry = measuredGeometry(description);
    m_viewModel->setGeometry(geometry);
    m_viewModel->setScreenWidth(description.frame.width());
    m_viewModel->setScreenHeight(description.frame.height());
    // Zones stay below the closed notch where no camera housing already holds that band.
    const double band = geometry.isPhysical ? 0 : geometry.notchHeight;
    m_viewModel->setScreenVisibleFrame(snapArea(description.visibleFrame, description.frame, band));
    m_panel->setGeometry(panelFrame(*current));
    m_panel->update();
    if (m_panel->isVisible())
        decideClip();
    m_visibleRegionApplied = false;
    applyInputRegion();
    applyVisibleRegion();
}

void NotchWindowController::decideClip()
{
    const bool running = m_windowing.compositorRunning();
    m_awaitingCompositor = running && !(m_panel->windowHandle() && m_windowing.isComposited(*m_panel->windowHandle()));
    m_clipsToOutline = !running || m_awaitingCompositor;
}

void NotchWindowController::followCompositor(bool running)
{
    if (running) {
        if (!m_clipsToOutline || m_awaitingCompositor)
            return;
        // A compositor announces itself before it draws the panel; given back its whole shape
        // before then, the strip would show black for a frame.
        Log::trace(QStringLiteral("a compositor started: the cut stays until it takes the panel over"));
        m_awaitingCompositor = true;
        dropClipOnceComposited();
        return;
    }
    m_awaitingCompositor = false;
    if (m_clipsToOutline)
        return;
    Log::trace(QStringLiteral("no compositor: the panel is cut to the notch"));
    m_clipsToOutline = true;
    m_visibleRegionApplied = false;
    applyVisibleRegion();
}

void NotchWindowController::dropClipOnceComposited()
{
    if (!m_awaitingCompositor || !m_panel->windowHandle() || !m_windowing.isComposited(*m_panel->windowHandle()))
        return;
    m_awaitingCompositor = false;
    Log::trace(QStringLiteral("the compositor took the panel over: it keeps its whole shape"));
    m_clipsToOutline = false;
    m_visibleRegionApplied = false;
    applyVisibleRegion();
}

void NotchWindowController::retire()
{
    m_pollTimer.cancel();
    if (m_resting) {
        m_pointer.cancelMotionNotice(this);
        m_pointer.dropAsked();
    }
    m_resting = false;
    m_panel->hide();
}

QRectF NotchWindowController::activeRectOnScreen() const
{
    const QRectF panel(m_panel->geometry());
    const QSizeF shape = m_viewModel->shapeSize();
    return QRectF(panel.x() + (panel.width() - shape.width()) / 2, panel.y(), shape.width(), shape.height());
}

QRectF NotchWindowController::hoverRectOnScreen() const
{
    return activeRectOnScreen().adjusted(-kHoverMarginPt, -kHoverMarginPt, kHoverMarginPt, kHoverMarginPt);
}

// Polling ------------------------------------------------------------------------------

void NotchWindowController::startTracking()
{
    QPointer<NotchWindowController> weak(this);
    m_pollTimer.scheduleRepeating(kPollIntervalMs, [weak] {
        if (weak)
            weak->pollFired();
    });
}

void NotchWindowController::pollFired()
{
    ++m_frame;
    if (!m_pointerIsFar || m_frame % kFarPollDivisor == 0 || m_pointer.anyButtonDown()) {
        tick();
        if (mayRest())
            rest();
    }
}

// Resting --------------------------------------------------------------------------------

bool NotchWindowController::mayRest() const
{
    // The snap picker follows the pointer, and a held button may be a drag: both need the poll.
    if (m_wasDragging || showsSnapPicker() || Scheduler::shared().nowMs() - m_stillSinceMs < kRestAfterStillMs)
        return false;
    // An opened panel the pointer is away from may still close on its own. With the pointer
    // over it, only a motion, a press or a menu can change anything, and the window hears
    // the pointer move or leave even from devices the pointer layer cannot hear.
    if (m_viewModel->status() == NotchStatus::opened)
        return m_isHovering && holds(hoverRectOnScreen(), m_lastPointer) && !holdsPopup()
            && !m_viewModel->isDropTarget() && !TrayController::shared().isDraggingOut();
    return m_pointerIsFar && !m_isHovering;
}

void NotchWindowController::rest()
{
    QPointer<NotchWindowController> weak(this);
    if (!m_pointer.noticeNextMotion(this, [weak] {
            if (weak)
                weak->wake(true);
        }))
        return;
    m_resting = true;
    Log::trace(QStringLiteral("the pointer poll rests"));
    Polling::every(m_pollTimer, Scheduler::shared(), kRestingPollMs, [weak] {
        if (weak)
            weak->restingPollFired();
    });
    askForNextBeat();
}

void NotchWindowController::restingPollFired()
{
    tick();
    if (!mayRest()) {
        wake(false);
        return;
    }
    askForNextBeat();
}

void NotchWindowController::askForNextBeat()
{
    // The next beat's reading is asked now, for the layer to have it answered just before the
    // beat: the beat then wakes once, not again for the answer.
    m_pointer.askBefore(m_pollTimer.dueMs() - Scheduler::shared().nowMs());
}

void NotchWindowController::wake(bool pollNow)
{
    if (!m_resting)
        return;
    m_resting = false;
    Log::trace(QStringLiteral("the pointer poll wakes"));
    m_pointer.cancelMotionNotice(this);
    m_pointer.dropAsked();
    m_stillSinceMs = Scheduler::shared().nowMs();
    startTracking();
    if (pollNow)
        tick(); // the motion may already have reached the notch
}

void NotchWindowController::tick()
{
    dropClipOnceComposited();
    poll();
    // After the poll's changes, so the regions fit the notch as it is now.
    if (!m_ignoresMouse)
        applyInputRegion();
    if (m_clipsToOutline)
        applyVisibleRegion();
}

void NotchWindowController::poll()
{
    const std::optional<NotchScreen> current = screen();
    if (!current)
        return;
    QPointF m = m_pointer.position();
    // On another X screen the same coordinates are another place: the pointer is far away.
    if (m_pointer.desktop() != m_desktop)
        m = kElsewhere;
    if (m != m_lastRead) {
        m_lastRead = m;
        m_stillSinceMs = Scheduler::shared().nowMs();
    }
    if (!holds(QRectF(current->geometry), m) && !m_isHovering)
        return;

    const QRectF hover = hoverRectOnScreen();
    const QPointF previous = m_lastPointer;
    m_lastPointer = m;
    bool inside = holds(hover, m);
    if (!inside)
        inside = m == previous ? m_isHovering : false; // a still pointer keeps its hover state
    // A row's menu may reach below the panel: while it is open the pointer is on its way to it.
    if (!inside)
        inside = holdsPopup();
    m_pointerIsFar = !holds(hover.adjusted(-kFarMarginPt, -kFarMarginPt, kFarMarginPt, kFarMarginPt), m);

    const bool down = m_pointer.anyButtonDown();
    const bool released = !down && m_wasDragging;
    // Held at the last poll too: a drag that came from elsewhere, not a press on the notch.
    const bool heldBefore = m_wasDragging;
    m_wasDragging = down;

    // Over the notch, or with a button held (something may be dropped on it), the panel
    // takes the pointer; elsewhere clicks pass through.
    NotchViewModel &vm = *m_viewModel;
    TrayController &tray = TrayController::shared();
    if (!down && tray.isDraggingOut()) {
        // The button came up: a file dragged out of the tray has landed somewhere.
        tray.endDragOut();
        if (!inside && vm.status() == NotchStatus::opened)
            vm.close(kDragOutCloseSeconds);
    }
    setIgnoresMouse(!down && !inside && !peekTakesClicks());

    if (showsSnapPicker()) {
        reportSnapCells();
        trackSnapPicker(m, released);
    } else {
        m_snapCellsReported = false;
        m_lastSnapCells.clear();
    }

    const qint64 now = Scheduler::shared().nowMs();
    if (inside) {
        m_lastInsideAtMs = now;
        if (vm.status() == NotchStatus::opened)
            m_visitedSinceOpened = true;
        if (m_isHovering)
            return;
        m_isHovering = true;
        Log::trace(QStringLiteral("pointer entered the notch"));
        vm.setHovering(true);
        if (!m_lastHoverHapticAtMs || now - *m_lastHoverHapticAtMs > kHoverHapticIntervalMs) {
            m_lastHoverHapticAtMs = now;
            Haptics::alignment();
        }
        if (!down) {
            // Over the snap picker the pointer is on its way to a zone: opening would take the
            // picker away before the click lands.
            if (!showsSnapPicker())
                vm.openAfterHoverDelay();
        } else if (vm.status() == NotchStatus::opened) {
            vm.openAfterHoverDelay();
        } else if (vm.settings().windowSnapping() && WindowSnapController::shared().draggedWindow()) {
            vm.setSnapHighlight(std::nullopt);
            showSnapPicker(kSnapDragPeekSeconds);
        } else if (heldBefore || vm.status() != NotchStatus::peek) {
            vm.open(NotchTab::tray, false);
        } else {
            // Pressed over a peek before a poll saw the pointer arrive: a click on the peek,
            // which its own control takes; nothing is being dragged in.
            Log::trace(QStringLiteral("a press on the peek is a click, not a drag"));
        }
        return;
    }

    if (m_isHovering)
        exitHover();
    const bool leftLongAgo = !m_lastInsideAtMs || now - *m_lastInsideAtMs > kLeftOpenCloseMs;
    if (vm.status() == NotchStatus::opened && !vm.isDropTarget() && !tray.isDraggingOut() && m_visitedSinceOpened
        && leftLongAgo)
        vm.close(0);
}

bool NotchWindowController::holdsPopup() const
{
    // A submenu's parent is its menu, the menu's a row of this panel.
    for (QWidget *widget = QApplication::activePopupWidget(); widget; widget = widget->parentWidget()) {
        if (widget == m_panel)
            return true;
    }
    return false;
}

bool NotchWindowController::showsSnapPicker() const
{
    return m_viewModel->activity().kind == Kind::windowSnap && m_viewModel->status() == NotchStatus::peek;
}

void NotchWindowController::exitHover()
{
    Log::trace(QStringLiteral("pointer left the notch"));
    m_isHovering = false;
    NotchViewModel &vm = *m_viewModel;
    if (vm.snapHighlight())
        vm.setSnapHighlight(std::nullopt);
    vm.setHovering(false);
    setIgnoresMouse(!peekTakesClicks());
    if (vm.isDropTarget() || TrayController::shared().isDraggingOut() || OnboardingFlow::shared().isRunning()
        || vm.hasStickyPeek())
        return;
    if (vm.artworkPreview())
        vm.endArtworkPreview();
    else
        vm.close(kHoverLeaveCloseSeconds);
}

void NotchWindowController::trackSnapPicker(const QPointF &mouse, bool released)
{
    // The picker reports its cells from the notch's top-left corner, y downward.
    const QRectF active = activeRectOnScreen();
    const QPointF local(mouse.x() - active.left(), mouse.y() - active.top());
    NotchViewModel &vm = *m_viewModel;
    const std::optional<SnapZoneRef> zone = vm.snapZone(local);
    if (zone != vm.snapHighlight()) {
        vm.setSnapHighlight(zone);
        if (zone)
            Haptics::alignment(); // one tick per zone; leaving the picker is silent
    }
    if (released && WindowSnapController::shared().draggedWindow())
        vm.endWindowSnap(zone.has_value());
}

void NotchWindowController::reportSnapCells()
{
    // For the debug log: where each picker cell is on screen, once per picker, when the cells
    // have stopped moving (the picker animates in).
    if (m_snapCellsReported || !Debug::isEnabled() || m_viewModel->snapZoneFrames().isEmpty())
        return;
    if (m_viewModel->snapZoneFrames() != m_lastSnapCells) {
        m_lastSnapCells = m_viewModel->snapZoneFrames();
        return;
    }
    m_snapCellsReported = true;
    const QPointF origin = activeRectOnScreen().topLeft();
    QStringList cells;
    for (auto it = m_viewModel->snapZoneFrames().cbegin(); it != m_viewModel->snapZoneFrames().cend(); ++it) {
        const QRectF cell = it.value().translated(origin);
        cells << QStringLiteral("%1/%2 at %3,%4 %5x%6")
                     .arg(toString(it.key().snapTemplate), it.key().zone.id)
                     .arg(cell.x())
                     .arg(cell.y())
                     .arg(cell.width())
                     .arg(cell.height());
    }
    cells.sort();
    Log::trace(QStringLiteral("snap picker cells: %1").arg(cells.join(QStringLiteral("; "))));
}

void NotchWindowController::beginSnapFromHotkey()
{
    if (!WindowSnapController::shared().captureFrontmostWindow())
        return;
    NotchViewModel &vm = *m_viewModel;
    if (vm.status() == NotchStatus::opened)
        return;
    vm.setSnapHighlight(std::nullopt);
    showSnapPicker(kSnapHotkeyPeekSeconds);
}

void NotchWindowController::showSnapPicker(double seconds)
{
    NotchViewModel &vm = *m_viewModel;
    vm.showActivity(LiveActivity::of(Kind::windowSnap), seconds);
    // A hover just before would open the panel over the picker once its delay ran out.
    if (showsSnapPicker())
        vm.cancelHoverOpen();
}

// Swipes -------------------------------------------------------------------------------

void NotchWindowController::handleSwipe(SwipeDirection direction)
{
    NotchViewModel &vm = *m_viewModel;
    const Settings &settings = vm.settings();
    if (!settings.gesturesEnabled())
        return;
    switch (direction) {
    case SwipeDirection::left:
    case SwipeDirection::right:
        if (!settings.horizontalGesture())
            return;
        // Unswapped, left is the next track; the setting exchanges the two.
        Q_EMIT trackSkipRequested((direction == SwipeDirection::left) != settings.invertHorizontalGesture());
        return;
    case SwipeDirection::up:
        if (settings.verticalGesture() && vm.status() != NotchStatus::closed) {
            Haptics::alignment();
            vm.close(0);
        }
        return;
    case SwipeDirection::down:
        if (settings.verticalGesture() && vm.status() != NotchStatus::opened)
            vm.open(std::nullopt, true);
        return;
    }
}

void NotchWindowController::handleSwipeProgress(qreal progress)
{
    if (m_viewModel->status() == NotchStatus::closed)
        m_viewModel->setGestureProgress(progress);
}

// The panel's regions ----------------------------------------------------------------

bool NotchWindowController::peekTakesClicks() const
{
    // A shown peek takes its clicks from its first moment: a press on its button before a poll
    // has seen the pointer arrive must not fall through to the window below.
    return m_viewModel->status() == NotchStatus::peek;
}

void NotchWindowController::setIgnoresMouse(bool ignores)
{
    if (m_ignoresMouse == ignores)
        return;
    m_ignoresMouse = ignores;
    applyInputRegion();
}

void NotchWindowController::applyInputRegion()
{
    QRect wanted;
    if (!m_ignoresMouse)
        wanted = hoverRectOnScreen().translated(-QPointF(m_panel->pos())).toAlignedRect();
    if (wanted == m_appliedInputRect && m_panel->isVisible())
        return;
    m_appliedInputRect = wanted;
    if (QWindow *window = m_panel->windowHandle())
        m_windowing.setInputRegion(*window, QRegion(wanted));
}

QPainterPath NotchWindowController::outline() const
{
    // The outline as drawn, mid-animation included; the view model's target before the root
    // view has laid it out.
    if (const auto *root = qobject_cast<const NotchRootView *>(m_panel->content())) {
        const NotchPanel &drawn = root->panel();
        if (drawn.look().width > 0) {
            // A downward pull draws the notch larger about its top centre.
            const QRectF shape = drawn.shapeRect();
            const QPointF anchor(shape.center().x(), shape.top());
            QTransform growth;
            growth.translate(anchor.x(), anchor.y());
            growth.scale(drawn.growth(), drawn.growth());
            growth.translate(-anchor.x(), -anchor.y());
            return growth.map(drawn.outline()).translated(drawn.mapTo(m_panel.data(), QPoint(0, 0)));
        }
    }
    const QSizeF shape = m_viewModel->shapeSize();
    const QRectF rect((m_panel->width() - shape.width()) / 2, 0, shape.width(), shape.height());
    return NotchScreens::outline(*m_viewModel, rect);
}

void NotchWindowController::applyVisibleRegion()
{
    std::optional<QRegion> wanted;
    if (m_clipsToOutline) {
        // A frame moves and resizes the drawn notch, and the view model announces it too: the
        // outline's pixels are worked out once for each outline.
        const QPainterPath path = outline();
        if (path != m_regionOutline) {
            m_regionOutline = path;
            m_outlineRegion = QRegion(path.toFillPolygon().toPolygon());
        }
        wanted = m_outlineRegion;
    }
    if (m_visibleRegionApplied && wanted == m_appliedVisibleRegion)
        return;
    m_appliedVisibleRegion = wanted;
    m_visibleRegionApplied = true;
    if (QWindow *window = m_panel->windowHandle())
        m_windowing.setVisibleRegion(*window, wanted);
}

bool NotchWindowController::eventFilter(QObject *watched, QEvent *event)
{
    if (watched->isWindowType()) {
        switch (event->type()) {
        case QEvent::MouseMove:
        case QEvent::MouseButtonPress:
        case QEvent::Enter:
        case QEvent::Leave:
        case QEvent::DragEnter:
        case QEvent::DragMove:
            wake(true);
            break;
        default:
            break;
        }
        return false;
    }
    // Each animation frame places the drawn notch anew; the visible region follows it.
    if (m_clipsToOutline && (event->type() == QEvent::Move || event->type() == QEvent::Resize))
        applyVisibleRegion();
    return QObject::eventFilter(watched, event);
}

void NotchWindowController::followStatus()
{
    // A panel opened by a key or a menu, or a snap picker, needs the poll at once.
    wake(false);
    const NotchStatus status = m_viewModel->status();
    if (status == NotchStatus::opened && m_lastStatus != NotchStatus::opened)
        m_visitedSinceOpened = false;
    if (status == NotchStatus::opened)
        m_trimSlot.cancel();
    else if (m_lastStatus == NotchStatus::opened)
        m_trimSlot.schedule(kTrimAfterCloseMs, [this] {
            QPixmapCache::clear();
            returnRestingMemory();
        });
    m_lastStatus = status;
    if (!m_isHovering && !m_pointer.anyButtonDown())
        setIgnoresMouse(!peekTakesClicks());
    // The opened notch holds text fields (to-dos, notes, timer); otherwise the panel never
    // takes the keyboard from the program the user works in.
    m_panel->setFocusable(status == NotchStatus::opened);
}

void NotchWindowController::returnRestingMemory()
{
    // The window is as large as the opened panel, but a resting notch draws only near its top:
    // the rest of the backing store is clear, and clear pixels are zeros.
    if (QBackingStore *store = m_panel ? m_panel->backingStore() : nullptr) {
        QPaintDevice *device = store->paintDevice();
        if (device && device->devType() == QInternal::Image) {
            const auto *image = static_cast<const QImage *>(device);
            ProcessMemory::returnZeroPages(image->constBits(), std::size_t(image->sizeInBytes()));
        }
    }
    ProcessMemory::returnFreePages();
}

// Reports ------------------------------------------------------------------------------

QString NotchWindowController::placementReport() const
{
    const QString number = m_displayId ? QString::number(*m_displayId) : QStringLiteral("?");
    const QRect panel = m_panel->geometry();
    const std::optional<NotchScreen> current = screen();
    if (!current)
        return QStringLiteral("display %1 gone; panel=%2").arg(number, GeometryText::rect(panel));
    const bool inPlace = panel == panelFrame(*current);
    return QStringLiteral("display %1 screen=%2 panel=%3 inPlace=%4")
        .arg(number, GeometryText::rect(current->geometry), GeometryText::rect(panel),
            inPlace ? QStringLiteral("yes") : QStringLiteral("NO"));
}

QList<std::pair<QString, QWidget *>> NotchWindowController::shownParts() const
{
    QList<std::pair<QString, QWidget *>> parts;
    if (!m_panel->content())
        return parts;
    // A dashboard over the Nook is read in its place, named after its section.
    const OpenedView *opened = m_panel->content()->findChild<OpenedView *>();
    const std::optional<NotchViewModel::Takeover> &takeover = m_viewModel->nookTakeover();
    if (opened && takeover && opened->takeover() && opened->takeover()->isVisible()) {
        parts.append(
            {NotchViewModel::sectionOf(*takeover).rawValue() + QStringLiteral("-dashboard"), opened->takeover()});
        return parts;
    }
    const NookBody *body = m_panel->content()->findChild<NookBody *>();
    if (!body || !body->isVisible())
        return parts;
    for (const auto &[section, frame] : body->sectionFrames()) {
        if (QWidget *widget = body->widget(section))
            parts.append({section.rawValue(), widget});
    }
    return parts;
}

QString NotchWindowController::layoutReport() const
{
    const QList<std::pair<QString, QWidget *>> parts = shownParts();
    if (parts.isEmpty())
        return QStringLiteral("no nook");
    QStringList faults, texts;
    for (const auto &[name, widget] : parts) {
        const LayoutFaults::Reading reading = LayoutFaults::read(*widget);
        for (const QString &fault : reading.faults)
            faults << name + QStringLiteral(": ") + fault;
        texts << QStringLiteral("texts %1: %2").arg(name, reading.texts.join(QStringLiteral(" | ")));
    }
    return (QStringList {QStringLiteral("faults: %1").arg(faults.size())} + faults + texts).join(QLatin1Char('\n'));
}

QString NotchWindowController::dumpViewTree() const
{
    QStringList lines {QStringLiteral("views:")};
    QStringList layers {QStringLiteral("layers:")};
    std::function<void(const QWidget *, int)> walk = [&](const QWidget *widget, int depth) {
        const QString indent(depth * 2, QLatin1Char(' '));
        const QString name = QString::fromLatin1(widget->metaObject()->className());
        lines << indent + name + QLatin1Char(' ') + GeometryText::rect(widget->geometry());
        const bool opaque = widget->testAttribute(Qt::WA_OpaquePaintEvent) || widget->autoFillBackground();
        layers << indent + name + QLatin1Char(' ') + GeometryText::rect(widget->geometry()) + QStringLiteral(" opaque=")
                + (opaque ? QStringLiteral("true") : QStringLiteral("false"));
        for (const QObject *child : widget->children()) {
            if (const auto *childWidget = qobject_cast<const QWidget *>(child))
                walk(childWidget, depth + 1);
        }
    };
    if (m_panel->content())
        walk(m_panel->content(), 1);
    lines += layers;
    const bool panelOpaque = !m_panel->testAttribute(Qt::WA_TranslucentBackground);
    lines << QStringLiteral("appearance=%1 opaque=%2")
                 .arg(QApplication::style() ? QApplication::style()->name() : QStringLiteral("none"),
                     panelOpaque ? QStringLiteral("true") : QStringLiteral("false"));
    return lines.join(QLatin1Char('\n'));
}
