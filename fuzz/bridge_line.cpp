// A now-playing line of the media bridge process.
#include "FuzzSetup.h"
#include "services/SystemTunewire.h"

QB_FUZZ_TARGET({ (void)SystemNowPlaying::decode(input); })
