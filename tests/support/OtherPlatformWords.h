// The other platform's features, programs and key glyphs, which no text shown on Linux may
// name. Shared by the tests that read what the program shows and prints.
#pragma once

#include <QString>
#include <QStringList>

// The words of the list found in `text`, in the list's order; empty when it has none.
// Phrases match in any case; "Mac", "bundle" and "Finder" only as words of their own, so
// "Macro", "MAC address" or "bundled" pass.
QStringList otherPlatformWords(const QString &text);

// One line "<where>: <text> [words]" for each text that has any; empty when none has.
QStringList otherPlatformTexts(const QString &where, const QStringList &texts);
