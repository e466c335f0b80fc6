// The program's item in the desktop's system tray (StatusNotifierItem on the session bus,
// else the XEmbed tray) and its menu. The owner supplies what each entry does, so this file
// knows nothing of the notch or the settings.
#pragma once

#include "core/TrayLook.h"

#include <QColor>
#include <QImage>
#include <QList>
#include <QObject>
#include <functional>

class QAction;
class QMenu;
class QPalette;
class QSystemTrayIcon;

class StatusItem final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(StatusItem)

public:
    static constexpr auto kKeepAwakeTitle = "Keep Computer Awake";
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
        // Also read each time the menu opens: a non-empty text disables that entry and is
        // shown as its tooltip, so an entry that cannot work in this build says why.
        std::function<QString()> replayOnboardingUnavailable;
        std::function<QString()> openPermissionsUnavailable;
        std::function<QString()> checkForUpdatesUnavailable;
    };

    // Builds the icon and the menu and shows the icon.
    explicit StatusItem(Actions actions, QObject *parent = nullptr);
    ~StatusItem() override;

    QMenu &menu() const { return *m_menu; }
    QSystemTrayIcon &trayIcon() const { return *m_icon; }
    // The entry with this title, or nullptr.
    QAction *entry(const QString &title) const;
    // What opening the menu does: the keep-awake entry shows the current state, and entries
    // that cannot work are disabled with the reason as their tooltip.
    void menuWillOpen();

    // The notch silhouette hanging from a full-width top edge, in `color`, at the given
    // device pixel ratio.
    static QImage image(qreal devicePixelRatio, const QColor &color);
    // The image's colour on a tray drawn with `palette`: light on dark, dark on light.
    static QColor inkFor(const QPalette &palette);
    // On the tray as it was seen: its own word, else its background; the palette when it
    // tells nothing.
    static QColor inkFor(const TrayLook &tray, const QPalette &palette);
    // The colour the icon is drawn in now.
    QColor ink() const { return m_ink; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void paintIcon();

    struct Availability
    {
        QAction *entry;
        std::function<QString()> Actions::*reason;
    };

    Actions m_actions;
    QList<Availability> m_availability;
    QMenu *m_menu = nullptr;
    QSystemTrayIcon *m_icon = nullptr;
    QColor m_ink;
};
