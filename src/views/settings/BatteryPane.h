// The Battery page: the battery's live charge and power source, the closed notch's charge
// indicator and the power-source peek.
#pragma once

#include <QColor>
#include <QWidget>

class RowValue;
class SettingsCard;
class SettingsRow;
class SymbolView;

class BatteryPane : public QWidget
{
    Q_OBJECT

public:
    // What the Right Now card says while the power source gives no reading.
    static constexpr auto kUnavailableValue = "Unavailable";
    static constexpr auto kUnavailableReason
        = "The power service stopped answering, so the charge is not known now. It shows again as soon as the "
          "service is back.";

    explicit BatteryPane(QWidget *parent = nullptr);

    // The battery symbol's colour: positive while charging, secondary on mains, destructive
    // at 20 % or below.
    static QColor chargeColor(int percentage, bool charging, bool pluggedIn);
    static QString powerSourceText(bool charging, bool pluggedIn);

    SettingsCard *nowCard() const { return m_nowCard; }
    SettingsCard *absentCard() const { return m_absentCard; }
    SettingsRow *chargeRow() const { return m_chargeRow; }
    SymbolView *chargeSymbol() const { return m_symbol; }
    RowValue *chargeValue() const { return m_charge; }
    RowValue *powerSourceValue() const { return m_source; }
    SettingsRow *percentageRow() const { return m_percentageRow; }

private:
    void refresh();

    SettingsCard *m_nowCard;
    SettingsCard *m_absentCard;
    SettingsRow *m_chargeRow;
    SymbolView *m_symbol;
    RowValue *m_charge;
    RowValue *m_source;
    SettingsRow *m_percentageRow;
};
