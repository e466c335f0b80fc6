// What a test needs to start the real program: a home of its own and a desktop colour the
// notch's black stands out from.
#pragma once

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <optional>

// HOME and the XDG folders under `home` (the runtime folder private), with preferences past
// the first run, so no tour takes the notch; `extraPreferences` (",\"key\":value…") join them.
// Returns `environment` pointing there, nothing when the folders cannot be made.
std::optional<QProcessEnvironment> programHome(
    const QString &home, QProcessEnvironment environment, const QByteArray &extraPreferences = {});

// Gives the bare root window of `display` a plain colour; false when it cannot be reached.
bool paintDesktop(const QString &display, quint32 colour);
