// A hot-key label as the preferences file stores it, shown in words.
#include "FuzzSetup.h"
#include "platform/HotKeyCodes.h"

QB_FUZZ_TARGET({ (void)HotKeyCodes::shownLabel(QString::fromUtf8(input)); })
