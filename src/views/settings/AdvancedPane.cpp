#include "views/settings/AdvancedPane.h"

#include "core/Paths.h"
#include "core/SystemColours.h"
#include "model/AutoUpdater.h"
#include "services/Settings.h"
#include "views/kit/PillSwitch.h"
#include "views/kit/SettingsCard.h"
#include "views/kit/SettingsRow.h"
#include "views/kit/Skin.h"
#include "views/settings/PaneBuilding.h"
#include "views/settings/SettingsActions.h"
#include "views/settings/UpdatesCard.h"

#include <QVBoxLayout>

using namespace PaneBuilding;

AdvancedPane::AdvancedPane(QWidget *parent)
    : AdvancedPane(nullptr, parent)
{
}

AdvancedPane::AdvancedPane(AutoUpdater &updater, QWidget *parent)
    : AdvancedPane(&updater, parent)
{
}

AdvancedPane::AdvancedPane(AutoUpdater *updater, QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    Settings &settings = Settings::shared();
    if (!updater && SettingsActions::handlers().autoUpdater)
        updater = SettingsActions::handlers().autoUpdater();
    if (!updater) {
        m_ownUpdater = std::make_unique<AutoUpdater>(Paths::executableDir());
        updater = m_ownUpdater.get();
    }
    m_updates = new UpdatesCard(*updater);

    auto *behaviour = new SettingsCard(QStringLiteral("Window Behaviour"));
    // X11 has no way to leave a window out of other clients' captures: the switch is drawn off
    // and dimmed whatever is stored, takes no click, and the row says why instead of what it
    // would do.
    auto *hide = new PillSwitch(false);
    hide->setEnabled(false);
    m_hideRow = new SettingsRow(QStringLiteral("eye.slash.fill"), QColor(SystemColour::gray),
        QStringLiteral("Hide the Notch from Screen Recordings"), QString::fromUtf8(kHideUnavailable), hide);
    behaviour->addRow(m_hideRow);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(column({m_updates, behaviour}));

    // Changes only: the windows applied the stored value when they were made.
    connect(&settings, &Settings::changed, this, [](Settings::Option option) {
        const auto &apply = SettingsActions::handlers().applyWindowSharing;
        if (option == Settings::Option::hideFromScreenRecording && apply)
            apply();
    });
}

AdvancedPane::~AdvancedPane() = default;
