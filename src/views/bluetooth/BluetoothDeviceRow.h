// One paired device in the Bluetooth tab: a disc with the device's symbol (a spinner while
// it is busy), its name and its battery. A click connects or disconnects it.
#pragma once

#include "services/BluetoothController.h"
#include "views/kit/RowLayout.h"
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
    // Which part of a narrow row gives way first (RowLayout); the name is never left out.
    static constexpr int kBatteryImportance = 1;
    static constexpr int kDiscImportance = 2;
    static constexpr int kLowBatteryImportance = 3;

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
    QList<RowLayout::Placed> placed() const;
    bool showsDisc() const;
    QRectF discRect() const;

    BluetoothDeviceInfo m_device;
    BluetoothController &m_bluetooth;
    BatteryBadge *m_battery = nullptr;
    Spinner *m_spinner = nullptr;
};
