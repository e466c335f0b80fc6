// Any bytes as a picture from outside (a tray file, a shared thumbnail, a player's artwork),
// decoded whole and fitted as a thumbnail.
#define QB_FUZZ_GUI
#include "FuzzSetup.h"
#include "core/PictureDecoder.h"

QB_FUZZ_TARGET({
    (void)PictureDecoder::decode(input);
    PictureDecoder::Limits thumbnail;
    thumbnail.fitPx = 256;
    thumbnail.maxScaledPixels = 8192 * 8192;
    thumbnail.autoTransform = true;
    (void)PictureDecoder::decode(input, thumbnail);
})
