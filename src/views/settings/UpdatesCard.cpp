/*
 * Shows the updater's state and passes clicks on to it; the card decides nothing about updates
 * itself. Three updater signals lead to refresh(), which reads the whole state again and sets the
 * check button, its subtitle and the offer row. The automatic switch works apart from that: it
 * reads the updater but writes the stored option. The updater is held through guarded pointers
 * throughout, because it can be destroyed while the card still exists.
 */
#include "views/settings/UpdatesCard.h"

#include "core/BuildInfo.h"
#include "core/IcuFormat.h"
#include "core/SystemColours.h"
#include "model/AutoUpdater.h"
#include "services/Settings.h"
#include "views/kit/KitLabel.h"
#include "views/kit/PillSwitch.h"
#include "views/kit/RowValue.h"
#include "views/kit/SettingsRow.h"
#include "views/kit/Skin.h"
#include "views/kit/StyledButton.h"
#include "views/kit/Typeface.h"
#include "views/settings/PaneBuilding.h"

using namespace PaneBuilding;

QString UpdatesCard::version()
{
    // Both values go in through one arg() call, so a percent sign in the version is not taken for
    // a placeholder. Version 2.1 without a build number reads "2.1 (—)".
    return QStringLiteral("%1 (%2)").arg(
        BuildInfo::shortVersion(), BuildInfo::buildNumber().value_or(QStringLiteral("—")));
}

QString UpdatesCard::checkSubtitle(
    const std::optional<QDateTime> &lastCheck, const QString &locale, const QString &timeZoneId)
{
    if (!lastCheck)
        return QStringLiteral("Not checked yet in this session.");
    return QStringLiteral("Last checked ") + IcuFormat::mediumDateShortTime(*lastCheck, locale, timeZoneId)
        + QLatin1Char('.');
}

UpdatesCard::UpdatesCard(AutoUpdater &updater, QWidget *parent)
    : SettingsCard(QStringLiteral("Updates"), {},
        QStringLiteral("Quillbeam checks a signed feed once a day. An update is only installed if it carries a valid "
                       "signature from the same key this copy was built with."),
        parent)
    , m_updater(&updater)
{
    addRow(new SettingsRow(QStringLiteral("shippingbox.fill"), QColor(SystemColour::gray),
        QStringLiteral("This Version"), {}, new RowValue(version())));

    // The updater follows the stored option; without an updater the switch stays off, and a
    // flip that could not hold says why beside it.
    const QPointer<AutoUpdater> watched(&updater);
    // Two things can be absent: the AutoUpdater object, once destroyed, and the updater inside it.
    // The guarded pointer is tested first, so the second test never touches a dead object.
    const auto running = [watched] { return watched && watched->updater(); };
    m_automatic = boolSwitch(
        this, [watched, running] { return running() && watched->updater()->automaticChecks(); },
        [this, watched, running](bool on) {
            // Only the option is stored here; the switch's own reading comes from the updater,
            // through the getter above.
            if (running()) {
                Settings::shared().setUpdateAutomaticChecks(on);
                return;
            }
            // A destroyed updater gives no reason, and an existing one may give an empty text;
            // both end in the general sentence below.
            const QString why = watched ? watched->disabledReason() : QString();
            m_automaticReason->setText(
                why.isEmpty() ? QStringLiteral("No updater runs in this copy of Quillbeam.") : why);
            m_automaticReason->show();
        });
    const Reasoned automatic = withReason(m_automatic);
    // Assigned after the switch is made, because withReason() needs the switch. The handler above
    // reads this member only when it runs, on a flip, so the order is sound.
    m_automaticReason = automatic.reason;
    addRow(new SettingsRow(QStringLiteral("arrow.triangle.2.circlepath"), Skin::accent(),
        QStringLiteral("Automatic Checks"), QStringLiteral("Look for a new version once a day in the background."),
        automatic.trailing));

    m_check = filledButton(QStringLiteral("Check Now"), Skin::accent());
    connect(m_check, &QAbstractButton::clicked, this, [watched] {
        if (watched)
            watched->checkNow();
    });
    m_checkRow = new SettingsRow({}, Skin::accent(), QStringLiteral("Check for Updates"), {}, m_check);
    addRow(m_checkRow);

    m_update = filledButton(QStringLiteral("Update Now"), Skin::accent());
    connect(m_update, &QAbstractButton::clicked, this, [watched] {
        if (watched)
            watched->updateNow();
    });
    // Created without a title; refresh() writes the offered version into it and decides whether
    // the row shows.
    m_offerRow = new SettingsRow(QStringLiteral("arrow.down.app.fill"), Skin::positive(), {},
        QStringLiteral("It installs from the notch: one button, then a relaunch."), m_update);
    addRow(m_offerRow);

    // A list in braces needs one common type, so a signal added here must have the same signature
    // as these three.
    for (auto signal :
        {&AutoUpdater::isCheckingChanged, &AutoUpdater::lastCheckDateChanged, &AutoUpdater::updateAvailableChanged})
        connect(&updater, signal, this, [this] { refresh(); });
    refresh();
}

void UpdatesCard::refresh()
{
    // Once the updater is gone the card simply keeps what it last showed.
    if (!m_updater)
        return;
    const bool running = m_updater->updater() != nullptr;
    const bool checking = m_updater->isChecking();
    m_check->setLabel(ButtonLabel::ofText(checking ? QStringLiteral("Checking…") : QStringLiteral("Check Now")));
    // Off during a check, so a second one cannot be started from here, and off for good while
    // there is no updater to run it.
    m_check->setEnabled(running && !checking);
    // Without an updater nothing will ever be checked: its reason is the honest subtitle.
    m_checkRow->setSubtitle(running || m_updater->disabledReason().isEmpty() ? checkSubtitle(m_updater->lastCheckDate())
                                                                             : m_updater->disabledReason());
    // An empty string means no update is on offer. The title is set regardless, but the row is
    // then hidden, so a title without a number is not seen; "2.4" gives "Version 2.4 Is
    // Available".
    const QString offered = m_updater->updateAvailable();
    m_offerRow->setTitle(QStringLiteral("Version ") + offered + QStringLiteral(" Is Available"));
    m_offerRow->setVisible(!offered.isEmpty());
}
