// What quillbeam-preview answers, read back as the program reads it: any bytes, in a square
// of a size taken from the first byte.
#include "FuzzSetup.h"
#include "platform/IsolatedDecoder.h"

QB_FUZZ_TARGET({
    const int fitPx = input.isEmpty() ? 1 : 1 + uchar(input.at(0));
    (void)IsolatedDecoder::readAnswer(input.mid(1), fitPx);
})
