// One desktop widget as a frameless window on the desktop: below other windows, on every
// desktop, out of the taskbar and pager. Right click chooses the family; a drag moves it.
#pragma once

#include "WidgetEntries.h"
#include "WidgetPlacements.h"

#include <QTimer>
#include <QWidget>

class DesktopWidgetWindow : public QWidget
{
    Q_OBJECT

public:
    DesktopWidgetWindow(WidgetKind kind, WidgetPlacements &placements, QPoint defaultPosition);

    WidgetKind kind() const { return m_kind; }
    WidgetFamily family() const { return m_family; }
    void setFamily(WidgetFamily family);
    // Reads the widget's file(s) again and redraws.
    void reload();
    const NowPlayingEntry &nowPlaying() const { return m_nowPlaying; }
    const TodoEntry &todos() const { return m_todos; }
    bool isTicking() const { return m_tick.isActive(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    // Without a compositor the window is cut to its card, so its corners show the desktop.
    void applyShape();
    void storePlacement();
    bool isPlaying() const;

    WidgetKind m_kind;
    WidgetPlacements &m_placements;
    WidgetFamily m_family;
    NowPlayingEntry m_nowPlaying;
    TodoEntry m_todos;
    QTimer m_tick; // the playing bar moves every second
    std::optional<QPoint> m_dragOffset;
};
