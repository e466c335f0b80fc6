// The program's ordinary windows besides the notch: the welcome / What's New window and the
// settings window. Each is built once, kept when closed and reused.
#pragma once

#include "core/NookSection.h"

#include "core/ReleaseNotes.h"
#include "core/SettingsPane.h"
#include "views/welcome/WelcomeView.h"
#include "window/SettingsPanelWindow.h"

#include <QMargins>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QStringList>
#include <functional>
#include <optional>

#include <QWidget>

class SideWindows final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SideWindows)

public:
    static constexpr int kWelcomeWidthPt = WelcomeView::kWidthPt;
    static constexpr int kWelcomeHeightPt = WelcomeView::kHeightPt;
    static constexpr int kSettingsWidthPt = 960;
    static constexpr int kSettingsHeightPt = 680;
    // The settings window's size and place are kept under this name between runs.
    static constexpr auto kSettingsFrameName = "QuillbeamSettings960";

    explicit SideWindows(QObject *parent = nullptr);
    ~SideWindows() override;

    // Builds the window on first use, replaces its content on every call and brings it to
    // the front. `entries` are the versions to present; the footer button runs `onDismiss`
    // (closing the window with its close button does not).
    void showWelcome(WelcomeMode mode, const QList<ReleaseNotesEntry> &entries, std::function<void()> onDismiss);
    WelcomeView *welcomeView() const;
    void closeWelcome();
    QWidget *welcomeWindow() const { return m_welcome; }

    // Builds the window on first use at `pane` (general when none), restoring the saved size
    // and centring it; a later call with a page shows that page afresh, without a page it
    // leaves the content alone. Brings the window to the front. With a widget, the Widgets page
    // opens with that widget's options selected.
    void showSettings(std::optional<SettingsPane> pane, std::optional<NookSection> widget = std::nullopt);
    SettingsPanelWindow *settingsWindow() const { return m_settings; }
    // The page the window shows now; nothing before it is made.
    std::optional<SettingsPane> settingsPane() const;
    // Writes the settings window's frame now (also done when it is hidden).
    void saveSettingsFrame();

    // The preferences key of a saved frame, and the frame saved under it.
    static QString frameKey(const QString &name);
    static std::optional<QRect> savedFrame(const QString &name);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // A new settings window at `pane`, at `frame` or else sized from the saved frame and centred.
    void makeSettingsWindow(SettingsPane pane, const std::optional<QRect> &frame);

    QPointer<QWidget> m_welcome;
    QPointer<SettingsPanelWindow> m_settings;
    // The settings window's frame margins when it was last fitted to its screen.
    QMargins m_settingsMargins;
};
