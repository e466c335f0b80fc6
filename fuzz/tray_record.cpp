// The tray's record of the hidden names it stored itself, read from its folder (any program of
// the user may write there): every name read is one hidden path part and none of the tray's
// own working names, and the names written back read the same.
#include "FuzzSetup.h"
#include "services/TrayController.h"

#include <cstdlib>

QB_FUZZ_TARGET({
    const QSet<QString> names = TrayController::readDroppedHidden(input);
    QByteArray written;
    for (const QString &name : names) {
        if (!name.startsWith(QLatin1Char('.')) || name.contains(QLatin1Char('/')) || name == QLatin1String(".")
            || name == QLatin1String("..") || name.startsWith(QLatin1String(".quillbeam-")))
            std::abort();
        written += name.toUtf8() + '\0';
    }
    if (TrayController::readDroppedHidden(written) != names)
        std::abort();
})
