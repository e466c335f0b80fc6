// Registers the Bluetooth tab with the notch's content.
#pragma once

namespace BluetoothContent {

void registerViews();

} // namespace BluetoothContent
