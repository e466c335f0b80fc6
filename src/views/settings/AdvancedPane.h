// The Advanced page: the updates card, and hiding the notch from screen captures, which X11
// cannot do (the row keeps its switch, drawn off and dimmed, and says why).
#pragma once

#include <QWidget>
#include <memory>

class AutoUpdater;
class SettingsRow;
class UpdatesCard;

class AdvancedPane : public QWidget
{
    Q_OBJECT

public:
    // What the screen-capture row says in place of what it would do.
    static constexpr auto kHideUnavailable
        = "Not available on this system: X11 cannot hide a window from screen captures.";

    // Over the shell's updater; without a shell, over one of its own.
    explicit AdvancedPane(QWidget *parent = nullptr);
    explicit AdvancedPane(AutoUpdater &updater, QWidget *parent = nullptr);
    ~AdvancedPane() override;

    UpdatesCard *updatesCard() const { return m_updates; }
    SettingsRow *hideRow() const { return m_hideRow; }

private:
    AdvancedPane(AutoUpdater *updater, QWidget *parent);

    std::unique_ptr<AutoUpdater> m_ownUpdater;
    UpdatesCard *m_updates;
    SettingsRow *m_hideRow;
};
