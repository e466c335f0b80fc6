// The lottie module: rlottie's functions, mapped only once an animation plays.
#include "platform/LottieFunctions.h"

QB_FUNCTION_TABLE_MODULE(LottieFunctions, QB_LOTTIE_FUNCTIONS)
