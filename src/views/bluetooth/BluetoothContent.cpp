/*
 * Ties the Bluetooth section to a factory that makes a new BluetoothWidget per call.
 */
#include "views/bluetooth/BluetoothContent.h"

#include "views/bluetooth/BluetoothWidget.h"
#include "views/notch/NotchContent.h"

void BluetoothContent::registerViews()
{
    NotchContent::setSection(
        NookSection::bluetooth, [](NotchViewModel &vm, NookSection) { return new BluetoothWidget(vm); });
}
