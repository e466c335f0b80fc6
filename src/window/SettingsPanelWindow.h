// The settings window: one dark top-level window, "Quillbeam Settings", 960 × 680 when new,
// never smaller than 820 × 520 (or held at a pinned width); it hides on close for reuse.
#pragma once

#include "core/SettingsPane.h"

#include <QWidget>
#include <optional>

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

    // Puts a fresh page view in (the search and the page's state start afresh).
    void showPane(SettingsPane pane);
    SettingsView *view() const { return m_view; }

    std::optional<int> pinnedContentWidth() const { return m_pinnedWidth; }
    void setPinnedContentWidth(std::optional<int> width);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    SettingsPanelWindow();
    // The limits belong to the window; whatever else set them, they are put back.
    void applyLimits();

    SettingsView *m_view = nullptr;
    std::optional<int> m_pinnedWidth;
};
