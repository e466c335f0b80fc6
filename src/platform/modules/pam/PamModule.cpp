// The PAM module: linked to PAM, whose functions it hands over; the dynamic linker binds them as
// it would the program's own, so a preloaded PAM (pam_wrapper in tests) still answers.
#include "platform/PamFunctions.h"

QB_FUNCTION_TABLE_MODULE(PamFunctions, QB_PAM_FUNCTIONS)
