// A sealed box read back from disk: damaged, short or sealed under another key.
#include "FuzzSetup.h"
#include "platform/Crypto.h"

QB_FUZZ_TARGET({
    static const Crypto::SymmetricKey key(QByteArray(32, '\x5a'));
    (void)Crypto::open(key, input);
})
