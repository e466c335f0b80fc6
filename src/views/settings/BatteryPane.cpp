/*
 * Builds the page once in the constructor and afterwards only rewrites it in place. The battery
 * monitor's change signals and the settings' changes all lead to refresh(), which reads the whole
 * state again from the shared objects instead of taking a value from the signal, so the signals
 * may arrive in any order. The two static functions turn a reading into a colour and a text and
 * hold no state. The switches work the other way: each writes its setting directly.
 */
#include "views/settings/BatteryPane.h"

#include "services/BatteryMonitor.h"
#include "services/Settings.h"
#include "views/kit/PillSwitch.h"
#include "views/kit/RowValue.h"
#include "views/kit/SettingsCard.h"
#include "views/kit/SettingsRow.h"
#include "views/kit/Skin.h"
#include "views/kit/SymbolView.h"
#include "views/settings/PaneBuilding.h"

#include <QVBoxLayout>

using namespace PaneBuilding;

namespace {

// The limit itself counts as low: 20 gives the warning colour, 21 does not.
constexpr int kLowPercent = 20;
constexpr qreal kSymbolPointSize = 15;

} // namespace

// The order of the tests decides. At 5 % a charging battery is positive, one that is plugged in
// without charging is secondary, and only one running on its own charge is destructive.
QColor BatteryPane::chargeColor(int percentage, bool charging, bool pluggedIn)
{
    if (charging)
        return Skin::positive();
    if (pluggedIn)
        return Skin::secondaryLabel();
    return percentage <= kLowPercent ? Skin::destructive() : Skin::secondaryLabel();
}

// Charging is tested first because a charging battery is normally plugged in as well; the other
// way round "Charging" would give way to "Plugged in".
QString BatteryPane::powerSourceText(bool charging, bool pluggedIn)
{
    if (charging)
        return QStringLiteral("Charging");
    return pluggedIn ? QStringLiteral("Plugged in") : QStringLiteral("On battery");
}

BatteryPane::BatteryPane(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    Settings &settings = Settings::shared();
    BatteryMonitor &battery = BatteryMonitor::shared();

    m_nowCard = new SettingsCard(QStringLiteral("Right Now"));
    m_symbol = new SymbolView(battery.symbol(), kSymbolPointSize, Skin::secondaryLabel());
    // The value texts start empty; refresh() fills them, together with the symbol and its colour.
    m_charge = new RowValue(QString());
    m_chargeRow
        = new SettingsRow({}, Skin::accent(), QStringLiteral("Charge"), {}, sideBySide({m_symbol, m_charge}, 6));
    m_nowCard->addRow(m_chargeRow);
    m_source = new RowValue(QString());
    m_nowCard->addRow(new SettingsRow({}, Skin::accent(), QStringLiteral("Power Source"), {}, m_source));

    auto *notchCard = new SettingsCard(QStringLiteral("Closed Notch"), {},
        QStringLiteral("The indicator appears only when it has something to say: while charging, or once the battery "
                       "is genuinely low. It never appears while a track is playing, because the artwork and bars "
                       "already have that strip. A number that is neither low nor moving is not worth the space."));
    // The lambdas capture a reference to the shared settings object, not a local copy, so they
    // stay usable after the constructor returns.
    notchCard->addRow(new SettingsRow(QStringLiteral("battery.100percent.bolt"), SystemColor::green,
        QStringLiteral("Show a Charge Indicator on the Notch"), {},
        boolSwitch(
            this, [&settings] { return settings.showBatteryIndicator(); },
            [&settings](bool on) { settings.setShowBatteryIndicator(on); })));
    // Kept in a member because refresh() enables or disables this row with the indicator switch
    // above it.
    m_percentageRow = new SettingsRow({}, Skin::accent(), QStringLiteral("Show the Percentage"), {},
        boolSwitch(
            this, [&settings] { return settings.showBatteryPercentage(); },
            [&settings](bool on) { settings.setShowBatteryPercentage(on); }));
    notchCard->addRow(m_percentageRow);

    auto *activityCard = new SettingsCard(QStringLiteral("Peek"), {},
        QStringLiteral("Plugging in or unplugging drops the charge down from the notch for a moment. It is not raised "
                       "by the percentage merely ticking over, so it only ever confirms something you just did."));
    activityCard->addRow(new SettingsRow(QStringLiteral("powerplug.fill"), SystemColor::teal,
        QStringLiteral("Show a Glimpse When the Power Source Changes"), {},
        boolSwitch(
            this, [&settings] { return settings.batteryLiveActivity(); },
            [&settings](bool on) { settings.setBatteryLiveActivity(on); })));

    m_absentCard = new SettingsCard(
        {}, {}, QStringLiteral("This computer runs on mains power, so nothing on this pane will appear."));
    m_absentCard->addRow(new SettingsRow({}, Skin::accent(), QStringLiteral("No battery found."), {}, nullptr));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(column({m_nowCard, notchCard, activityCard, m_absentCard}));

    // The page follows the monitor's own refreshes; it never asks for one.
    for (auto signal :
        {&BatteryMonitor::percentageChanged, &BatteryMonitor::isChargingChanged, &BatteryMonitor::isPluggedInChanged,
            &BatteryMonitor::isPresentChanged, &BatteryMonitor::isAvailableChanged})
        connect(&battery, signal, this, [this] { refresh(); });
    // Needed for the percentage row, whose enabled state follows a setting and not the battery.
    onSettingsChange(this, [this] { refresh(); });
}

void BatteryPane::refresh()
{
    const BatteryMonitor &battery = BatteryMonitor::shared();
    // Without a reading the last one is stale: the card says so rather than show it as now.
    const bool known = battery.isAvailable();
    // This condition and the next are exact opposites, so one of the two cards shows at a time. A
    // missing reading keeps the Right Now card even when isPresent() is false; the "No battery
    // found." card needs a valid reading that says so.
    m_nowCard->setVisible(battery.isPresent() || !known);
    m_absentCard->setVisible(!battery.isPresent() && known);
    // The empty subtitle removes the reason again once readings return.
    m_chargeRow->setSubtitle(known ? QString() : QString::fromLatin1(kUnavailableReason));
    if (known) {
        // For example, 15 % on battery gives a destructive symbol, "15%" and "On battery"; the
        // same charge while charging gives a positive symbol and "Charging".
        m_symbol->setSymbol(BatteryMonitor::symbol(battery.percentage(), battery.isCharging()),
            chargeColor(battery.percentage(), battery.isCharging(), battery.isPluggedIn()));
        m_charge->setText(QString::number(battery.percentage()) + QLatin1Char('%'));
        m_source->setText(powerSourceText(battery.isCharging(), battery.isPluggedIn()));
    } else {
        // A fixed symbol in the faintest label colour replaces the last level, which would
        // otherwise still look current.
        m_symbol->setSymbol(QStringLiteral("battery.0percent"), Skin::tertiaryLabel());
        m_charge->setText(QString::fromLatin1(kUnavailableValue));
        m_source->setText(QString::fromLatin1(kUnavailableValue));
    }
    // The row is only disabled: the stored percentage choice is left alone and applies again when
    // the indicator is turned back on.
    m_percentageRow->setEnabled(Settings::shared().showBatteryIndicator());
}
