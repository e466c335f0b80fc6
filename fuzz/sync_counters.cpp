// The X SYNC extension's counter list (ListSystemCounters reply bytes).
#include "FuzzSetup.h"
#include "platform/SyncCounters.h"

QB_FUZZ_TARGET({ (void)SyncCounters::find(input, "SERVERTIME"); })
