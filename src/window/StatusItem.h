// The program's item in the desktop's system tray (StatusNotifierItem on the session bus,
// else the XEmbed tray) and its menu. The owner supplies what each entry does, so this file
// knows nothing of the notch or the settings.
#pragma once

#include <QImage>
#include <QObject>
#include <functional>

class QAction;
class QMenu;
class QSystemTrayIcon;

class StatusItem final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(StatusItem)

public:
    static constexpr auto kKeepAwakeTitle = "Keep Mac Awake";
    // The image's size in points.
    static constexpr int kImageWidthPt = 17;
    static constexpr int kImageHeightPt = 13;

    struct Actions
    {
        std::function<void()> openNook;
        std::function<void()> openTray;
        std::function<void()> toggleKeepAwake;
        std::function<void()> openSettings;
        std::function<void()> openWelcome;
        std::function<void()> replayOnboarding;
        std::function<void()> openPermissions;
        std::function<void()> checkForUpdates;
        std::function<void()> quit;
        // Read each time the menu opens, for the keep-awake check mark.
        std::function<bool()> keepAwakeActive;
    };

    // Builds the icon and the menu and shows the icon.
    explicit StatusItem(Actions actions, QObject *parent = nullptr);
    ~StatusItem() override;

    QMenu &menu() const { return *m_menu; }
    QSystemTrayIcon &trayIcon() const { return *m_icon; }
    // The entry with this title, or nullptr.
    QAction *entry(const QString &title) const;
    // What opening the menu does: the keep-awake entry shows the current state.
    void menuWillOpen();

    // The notch silhouette hanging from a full-width top edge, in the tray's colour, at the
    // given device pixel ratio.
    static QImage image(qreal devicePixelRatio, const QColor &color);

private:
    Actions m_actions;
    QMenu *m_menu = nullptr;
    QSystemTrayIcon *m_icon = nullptr;
};
