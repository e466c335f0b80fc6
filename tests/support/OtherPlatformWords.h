// The other platform's features, programs and key glyphs, which no text shown on Linux may
// name. Shared by the tests that read what the program shows and prints.
#pragma once

#include <QString>
#include <QStringList>

// The words of the list found in `text`, in the list's order; empty when it has none.
// Phrases match in any case ("macOS", "Control Center", "Touch ID", "Spotlight", …); "Mac",
// "Dock", "bundle" and "Finder" only as words of their own, so "Macro", "MAC address", "docked"
// or "bundled" pass; "System Settings" except as KDE's program ("KDE System Settings"); "screen
// recording" where it names the other platform's permission ("Screen Recording", "screen
// recording permission"), not recordings of the screen. The probe and debug lines the developer
// tools print word for word as documented ("screen recording  granted", "keychain … -> none")
// have none.
QStringList otherPlatformWords(const QString &text);

// One line "<where>: <text> [words]" for each text that has any; empty when none has.
QStringList otherPlatformTexts(const QString &where, const QStringList &texts);
