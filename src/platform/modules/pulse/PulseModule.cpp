// The pulse module: the sound server's client functions, so libpulse and the sound file and codec
// libraries it links are mapped only once the volume or a capture is asked for.
#include "platform/PulseFunctions.h"

QB_FUNCTION_TABLE_MODULE(PulseFunctions, QB_PULSE_FUNCTIONS)
