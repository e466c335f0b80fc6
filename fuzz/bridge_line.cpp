// The media bridge's output: split into bounded lines in two chunks, each line decoded.
#include "FuzzSetup.h"
#include "services/BridgeLineReader.h"
#include "services/SystemTunewire.h"

QB_FUZZ_TARGET({
    (void)SystemNowPlaying::decode(input);
    BridgeLineReader reader([](const QByteArray &line) { (void)SystemNowPlaying::decode(line); });
    const qsizetype half = input.isEmpty() ? 0 : qsizetype(uchar(input.at(0))) % input.size();
    reader.consume(input.left(half));
    reader.consume(input.mid(half));
})
