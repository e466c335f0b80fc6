// One paired device in the Bluetooth tab: a disc with the device's symbol (a spinner while
// it is busy), its name and its battery. A click connects or disconnects it.
#pragma once

#include "services/BluetoothController.h"
#include "views/kit/StyledButton.h"

class BatteryBadge;
class Spinner;

class BluetoothDeviceRow : public StyledButton
{
    Q_OBJECT

public:
    static constexpr qreal kHeightPt = 30;
    static constexpr qreal kDiscSidePt = 24;
    static constexpr qreal kSpinnerSidePt = 11;
    static constexpr qreal kCornerRadiusPt = 8;
    static constexpr qreal kLeadingPaddingPt = 4;
    static constexpr qreal kTrailingPaddingPt = 6;
    static constexpr qreal kSpacingPt = 8;
    static constexpr qreal kMinimumSpacerPt = 6;
    // Letters of the name a row keeps beside its battery before it puts the battery under it.
    static constexpr int kLeastNameLetters = 4;

    // Where the parts of a row `width` wide go. The name and the battery never give way: a
    // narrow row leaves out its disc first, then puts the battery under the name, then shows
    // the battery's percentage without its symbol; the name is cut with "…" last.
    struct Arrangement
    {
        bool disc = true;
        bool stacked = false; // the battery under the name
        bool compactBadge = false;
        QRectF name; // in the row's coordinates
        QRectF badge; // empty without a battery
    };
    Arrangement arrangement() const;

    BluetoothDeviceRow(const BluetoothDeviceInfo &device, BluetoothController &bluetooth, QWidget *parent = nullptr);

    const BluetoothDeviceInfo &device() const { return m_device; }
    void setDevice(const BluetoothDeviceInfo &device);
    bool isBusy() const { return m_bluetooth.isBusy(m_device.address); }
    // Follows the controller's busy devices.
    void refreshBusy();
    QString helpText() const;

    BatteryBadge *batteryBadge() const { return m_battery; }
    Spinner *spinner() const { return m_spinner; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void paintRow(QPainter &painter, const QRectF &rect) const;
    void activate();
    void layoutParts();
    QRectF discRect(const Arrangement &arranged) const;

    BluetoothDeviceInfo m_device;
    BluetoothController &m_bluetooth;
    BatteryBadge *m_battery = nullptr;
    Spinner *m_spinner = nullptr;
};
