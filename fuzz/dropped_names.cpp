// A name that came with a drop, reduced to one plain file name.
#include "FuzzSetup.h"
#include "services/FileNames.h"

QB_FUZZ_TARGET({
    const QString plain = FileNames::plain(QString::fromUtf8(input));
    (void)FileNames::extension(plain);
    (void)FileNames::numbered(plain, 7);
})
