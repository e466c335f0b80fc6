// Face unlock and the presence lock at launch.
#pragma once

namespace FaceUnlock {

// The two vaults start their loads and the presence monitor its tick; then the unlock
// coordinator listens to the session's lock. Once, on the main thread.
void startAtLaunch();

} // namespace FaceUnlock
