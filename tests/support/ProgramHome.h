// What a test needs to start the real program: a home of its own and a desktop colour the
// notch's black stands out from.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <optional>

// HOME and the XDG folders under `home` (the runtime folder private), with preferences past
// the first run, so no tour takes the notch; `extraPreferences` (",\"key\":value…") join them.
// Returns `environment` pointing there, nothing when the folders cannot be made.
std::optional<QProcessEnvironment> programHome(
    const QString &home, QProcessEnvironment environment, const QByteArray &extraPreferences = {});

// The built programs (by name, e.g. "quillbeam") in a tree of their own under `root`: hard
// links (or copies) in bin/, share/quillbeam-resources linked to the build's, and the media bridge's
// library with the crypto, archive and sound modules in lib/quillbeam; the programs find their
// place through /proc/self/exe. Nothing else of the build (no volume-key helper, no heavy
// backend module) is beside them. False when something could not be placed.
bool placeBuiltPrograms(const QString &root, const QStringList &programs);

// Gives the bare root window of `display` (of its screen, as in ":1.1") a plain colour; false when it cannot be
// reached.
bool paintDesktop(const QString &display, quint32 colour);

// Writes `bin`/xdg-open, a stand-in that only appends its arguments, one per line, to
// `record`; put `bin` first on PATH. False when it cannot be written.
bool writeXdgOpenRecorder(const QString &bin, const QString &record);
// How wide the run of pixels that are not the desktop's colour is through the centre of row
// `y` of a screenshot: the notch's width there.
int runAcrossCentre(const QImage &image, int y, quint32 desktopColour);
