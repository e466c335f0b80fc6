// The soxr module: the resampler's functions, so the program maps soxr (and its OpenMP runtime)
// only once speech is transcribed.
#include "platform/SoxrFunctions.h"

QB_FUNCTION_TABLE_MODULE(SoxrFunctions, QB_SOXR_FUNCTIONS)
