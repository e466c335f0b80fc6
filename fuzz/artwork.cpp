// Artwork bytes from a player or the bridge (Base64 on a bridge line, or a data URL's body).
#include "FuzzSetup.h"
#include "services/ArtworkLoader.h"

QB_FUZZ_TARGET({
    (void)ArtworkLoader::decode(input);
    if (const auto decoded = QByteArray::fromBase64Encoding(input, QByteArray::AbortOnBase64DecodingErrors))
        (void)ArtworkLoader::decode(*decoded);
})
