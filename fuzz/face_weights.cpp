// The face descriptor's weights as a damaged or hostile copy would leave them: the manifest,
// a NUL byte, then the binary file.
#include "FuzzSetup.h"
#include "platform/FaceWeights.h"

QB_FUZZ_TARGET({
    const qsizetype split = input.indexOf('\0');
    const QByteArray manifest = split < 0 ? input : input.left(split);
    const QByteArray weights = split < 0 ? QByteArray() : input.mid(split + 1);
    (void)FaceWeightsFile::parse(manifest, weights);
})
