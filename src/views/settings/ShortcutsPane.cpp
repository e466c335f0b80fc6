#include "views/settings/ShortcutsPane.h"

#include "views/kit/SettingsCard.h"
#include "views/kit/SettingsRow.h"
#include "views/settings/PaneBuilding.h"

#include <QVBoxLayout>

using namespace PaneBuilding;

ShortcutsPane::ShortcutsPane(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    auto *card = new SettingsCard({}, {},
        QStringLiteral("Global hotkeys (open the Nook, show a glimpse of the current track) from anywhere, whatever "
                       "app is in front. Needs system-wide key registration, which is not in the app yet."));
    card->addRow(new SettingsRow(
        QStringLiteral("keyboard.fill"), SystemColor::purple, QStringLiteral("Not built yet."), {}, nullptr));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(column({card}));
}
