#include "views/settings/AdvancedPane.h"

#include "core/Paths.h"
#include "core/SystemColours.h"
#include "model/AutoUpdater.h"
#include "services/Settings.h"
#include "views/kit/InfoCallout.h"
#include "views/kit/KitLabel.h"
#include "views/kit/PillSwitch.h"
#include "views/kit/SettingsCard.h"
#include "views/kit/SettingsRawRow.h"
#include "views/kit/SettingsRow.h"
#include "views/kit/Skin.h"
#include "views/kit/Typeface.h"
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
    PillSwitch *hide = boolSwitch(
        this, [&settings] { return settings.hideFromScreenRecording(); },
        [&settings](bool on) { settings.setHideFromScreenRecording(on); });
    auto *hideTrailing = sideBySide({hide}, 0);
    auto *unavailable
        = new KitLabel(QStringLiteral("Not available on this system: X11 cannot hide a window from screen captures."),
            Typeface::text(11.5), Skin::secondaryLabel(), KitLabel::Wrap::Yes);
    unavailable->setObjectName(SettingsRow::kFootnoteName);
    unavailable->setParent(hideTrailing);
    m_hideRow = new SettingsRow(QStringLiteral("eye.slash.fill"), QColor(SystemColour::gray),
        QStringLiteral("Hide the Notch from Screen Recordings"),
        QStringLiteral("Excludes the panel from screen captures, shares and recordings, so a demo of your computer "
                       "does not have Quillbeam sitting on top of it. It stays visible to you."),
        hideTrailing);
    behaviour->addRow(m_hideRow);
    behaviour->addRow(new SettingsRawRow(new InfoCallout(
        QStringLiteral("A meeting recording overrides this while it runs: the red dot and clock stay in a screen "
                       "share so the people being recorded can see it. Everything else stays hidden."),
        QStringLiteral("questionmark.circle.fill"), Skin::accent())));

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
