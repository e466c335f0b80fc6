// The ical module: libical's functions, mapped only once a calendar file is read.
#include "platform/IcalFunctions.h"

QB_FUNCTION_TABLE_MODULE(IcalFunctions, QB_ICAL_FUNCTIONS)
