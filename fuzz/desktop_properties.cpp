// What other programs on the desktop hand the program: an X display name (the bus name of one
// program per display) and 32-bit X properties (a tray's colours, the work area).
#include "FuzzSetup.h"
#include "core/TrayLook.h"
#include "platform/SingleInstance.h"

#include <cstring>
#include <vector>

QB_FUZZ_TARGET({
    (void)SingleInstance::busName(QString::fromLocal8Bit(input));
    std::vector<quint32> words(size_t(input.size()) / 4);
    if (!words.empty())
        std::memcpy(words.data(), input.constData(), words.size() * 4);
    (void)TrayLook::trayColour(words);
    (void)TrayLook::panelStrip(QRect(0, 0, 1440, 900), words, 200);
})
