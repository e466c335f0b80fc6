// The settings window: one dark top-level window, "Quillbeam Settings", 960 × 680 when new,
// never smaller than 820 × 520 (or held at a pinned width) unless its screen's free area,
// less the window manager's frame, is smaller: then it fits that and its pages scroll, so the
// close button and the Quit row stay on the screen. It hides on close for reuse.
#pragma once

#include "core/SettingsPane.h"
#include "views/settings/PaneServices.h"

#include <QWidget>
#include <optional>

class QScreen;
class SettingsView;

class SettingsPanelWindow : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kWidthPt = 960;
    static constexpr int kHeightPt = 680;
    static constexpr int kMinimumWidthPt = 820;
    static constexpr int kMinimumHeightPt = 520;

    // A new window showing `pane`; not shown yet.
    static SettingsPanelWindow *make(SettingsPane pane);
    // The operating system's services, which the pages are given.
    static PaneServices paneServices();

    // Puts a fresh page view in (the search and the page's state start afresh).
    void showPane(SettingsPane pane);
    SettingsView *view() const { return m_view; }

    std::optional<int> pinnedContentWidth() const { return m_pinnedWidth; }
    void setPinnedContentWidth(std::optional<int> width);

    // The screen's work area in points below the closed notch, less one point along each axis
    // at a fractional scale, where rounding points to pixels can make a window that fits in
    // points a pixel too big.
    static QRect usableArea(const QScreen &screen);
    // Where the closed notch (the drawn one, with the user's height adjustment) ends, in points.
    static int closedNotchBottom(const QScreen &screen);
    // The smallest size now: 820 × 520 (or the pinned width), less what the screen's free area
    // cannot hold with the frame around it.
    QSize minimumFitting() const;
    // The limits belong to the window; whatever else set them, they are put back (also after
    // a move to another screen or a new frame).
    void applyLimits();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void moveEvent(QMoveEvent *event) override;

private:
    SettingsPanelWindow();

    SettingsView *m_view = nullptr;
    std::optional<int> m_pinnedWidth;
};
