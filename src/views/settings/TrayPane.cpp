/*
 * Builds two cards, one for the file-drop option and one for what the tray holds. The option's
 * switch reads and writes the shared settings directly. The second card follows the tray
 * controller instead: its change signal runs refresh(), which reads the items again and updates
 * the count and the button together.
 */
#include "views/settings/TrayPane.h"

#include "services/Settings.h"
#include "services/TrayController.h"
#include "views/kit/PillSwitch.h"
#include "views/kit/RowValue.h"
#include "views/kit/SettingsCard.h"
#include "views/kit/SettingsRow.h"
#include "views/kit/Skin.h"
#include "views/kit/StyledButton.h"
#include "views/settings/PaneBuilding.h"

#include <QVBoxLayout>

using namespace PaneBuilding;

TrayPane::TrayPane(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    Settings &settings = Settings::shared();
    // Captured by reference in the click handler below; it names the shared controller, so it
    // outlives this constructor.
    TrayController &tray = TrayController::shared();

    auto *activityCard = new SettingsCard(QStringLiteral("Peek"), {},
        QStringLiteral("Dropping files on the notch slides a confirmation down for a moment."));
    activityCard->addRow(new SettingsRow(QStringLiteral("tray.and.arrow.down.fill"), SystemColor::teal,
        QStringLiteral("Show a Glimpse When Files Are Added"), {},
        boolSwitch(
            this, [&settings] { return settings.fileDropLiveActivity(); },
            [&settings](bool on) { settings.setFileDropLiveActivity(on); })));

    auto *contentsCard = new SettingsCard(QStringLiteral("Contents"), {},
        QStringLiteral("Files dropped on the notch are copied into Quillbeam's own folder, so moving or deleting the "
                       "original leaves the Tray copy intact. Emptying the Tray deletes those copies."));
    // Left blank here and filled by refresh(), as the button's enabled state is.
    m_count = new RowValue(QString());
    contentsCard->addRow(new SettingsRow({}, Skin::accent(), QStringLiteral("Items Held"), {}, m_count));
    m_empty = quietButton(QStringLiteral("Empty the Tray"), Skin::destructive());
    // At once, without a question, as the footer says.
    connect(m_empty, &QAbstractButton::clicked, this, [&tray] { tray.removeAll(); });
    contentsCard->addRow(new SettingsRow({}, Skin::accent(), QStringLiteral("Stored Files"), {}, m_empty));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(column({activityCard, contentsCard}));

    // The page is the context object, so Qt drops the connection when the page is destroyed and
    // the lambda cannot run on a dead one.
    connect(&tray, &TrayController::itemsChanged, this, [this] { refresh(); });
    // The signal tells only of later changes, so the first count is read here, after both widgets
    // exist.
    refresh();
}

void TrayPane::refresh()
{
    const TrayController &tray = TrayController::shared();
    m_count->setText(QString::number(tray.items().size()));
    // With no items the count reads "0" and the button is disabled, as there is nothing to delete.
    m_empty->setEnabled(!tray.items().isEmpty());
}
