/*
 * Shows one widget as a card drawn from the entry it last read, and keeps its place and family in
 * the shared placements. reload fetches the entry and decides whether the one-second timer runs;
 * the timer only repaints, so the bar moves without the file being read again. A change of family
 * or a finished drag stores the placement and saves it. The window's outline is worked out again
 * when it is shown, when its family changes and when the compositor changes.
 */
#include "DesktopWidgetWindow.h"

#include "WidgetPainter.h"
#include "core/WallClock.h"
#include "platform/PanelWindowing.h"
#include "platform/Platform.h"
#include "views/kit/ContinuousShape.h"

#include <QActionGroup>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

// The placements are kept by reference, so they must outlive the window. defaultPosition counts
// only while no position is stored for this kind. The reload at the end fills the entry before the
// first paint.
DesktopWidgetWindow::DesktopWidgetWindow(WidgetKind kind, WidgetPlacements &placements, QPoint defaultPosition)
    : QWidget(
        nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnBottomHint | Qt::WindowDoesNotAcceptFocus)
    , m_kind(kind)
    , m_placements(placements)
    , m_family(placements.placement(kind).family)
{
    setAttribute(Qt::WA_TranslucentBackground);
    // A card on the desktop never takes the keyboard from the window the user works in.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setWindowTitle(WidgetKinds::displayName(kind));
    setFixedSize(WidgetKinds::familySize(m_family));
    move(placements.placement(kind).position.value_or(defaultPosition));
    m_tick.setInterval(1000);
    connect(&m_tick, &QTimer::timeout, this, qOverload<>(&QWidget::update));
    PanelWindowing &windowing = Platform::shared().get<PanelWindowing>();
    connect(&windowing, &PanelWindowing::compositorChanged, this, [this] { applyShape(); });
    reload();
}

void DesktopWidgetWindow::setFamily(WidgetFamily family)
{
    // Choosing the family already in use must not write the placements again.
    if (family == m_family)
        return;
    m_family = family;
    setFixedSize(WidgetKinds::familySize(family));
    // The outline is taken from rect(), so this has to come after the new size is set.
    applyShape();
    storePlacement();
    update();
}

void DesktopWidgetWindow::reload()
{
    const QDateTime now = WallClock::current();
    if (m_kind == WidgetKind::NowPlaying)
        m_nowPlaying = WidgetEntries::currentNowPlaying(now);
    else
        m_todos = WidgetEntries::currentTodos(now);
    // Only a playing track changes with time; a paused or empty card and the to-do card need no
    // repaint every second.
    if (isPlaying())
        m_tick.start();
    else
        m_tick.stop();
    update();
}

bool DesktopWidgetWindow::isPlaying() const
{
    return m_kind == WidgetKind::NowPlaying && m_nowPlaying.snapshot && m_nowPlaying.snapshot->isPlaying;
}

void DesktopWidgetWindow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // Source mode replaces the old pixels with transparent ones. Under SourceOver a transparent
    // fill would change nothing.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(rect(), Qt::transparent);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    WidgetPainter::paintCard(painter, rect());
    if (m_kind == WidgetKind::NowPlaying)
        WidgetPainter::paintNowPlaying(painter, rect(), m_family, m_nowPlaying, WallClock::current());
    else
        WidgetPainter::paintTodos(painter, rect(), m_family, m_todos);
}

void DesktopWidgetWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // windowHandle() is null until the native window has been created, which is why the panel is
    // prepared here and not in the constructor.
    if (QWindow *window = windowHandle())
        Platform::shared().get<PanelWindowing>().preparePanel(*window, PanelWindowing::Level::BelowOthers);
    applyShape();
}

void DesktopWidgetWindow::applyShape()
{
    QWindow *window = windowHandle();
    if (!window)
        return;
    PanelWindowing &windowing = Platform::shared().get<PanelWindowing>();
    // With a compositor the translucent corners already show the desktop, so no region is passed.
    if (windowing.compositorRunning()) {
        windowing.setVisibleRegion(*window, std::nullopt);
        return;
    }
    const QPainterPath card = ContinuousShape::roundedRect(QRectF(rect()), WidgetPainter::kCardRadius);
    windowing.setVisibleRegion(*window, QRegion(card.toFillPolygon().toPolygon()));
}

void DesktopWidgetWindow::mousePressEvent(QMouseEvent *event)
{
    // Keeps the distance from the window's corner to the pointer, so the grabbed point stays under
    // it. A press at (150, 130) on a window at (40, 80) gives (110, 50); a pointer at (200, 130)
    // then moves the window to (90, 80).
    if (event->button() == Qt::LeftButton)
        m_dragOffset = event->globalPosition().toPoint() - pos();
}

void DesktopWidgetWindow::mouseMoveEvent(QMouseEvent *event)
{
    if (m_dragOffset && (event->buttons() & Qt::LeftButton))
        move(event->globalPosition().toPoint() - *m_dragOffset);
}

void DesktopWidgetWindow::mouseReleaseEvent(QMouseEvent *event)
{
    // The placement is saved once, when the button is released, and not on every move. A plain
    // click without a move passes here as well.
    if (event->button() == Qt::LeftButton && m_dragOffset) {
        m_dragOffset.reset();
        storePlacement();
    }
}

void DesktopWidgetWindow::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu menu(this);
    QActionGroup group(&menu);
    for (WidgetFamily family : WidgetKinds::kFamilies) {
        QAction *action = menu.addAction(family == WidgetFamily::Small ? tr("Small") : tr("Medium"));
        action->setCheckable(true);
        action->setChecked(family == m_family);
        group.addAction(action);
        connect(action, &QAction::triggered, this, [this, family] { setFamily(family); });
    }
    // exec() returns only when the menu has closed, so the menu and its group can live on the
    // stack.
    menu.exec(event->globalPos());
}

void DesktopWidgetWindow::storePlacement()
{
    m_placements.setPlacement(m_kind, WidgetPlacement {m_family, pos()});
    m_placements.save();
}
