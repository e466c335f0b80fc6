// rlottie's C functions, loaded with their module when an animation is first played.
#pragma once

#include "platform/LibraryFunctions.h"

#include <rlottie_capi.h>

#define QB_LOTTIE_FUNCTIONS(F)                                                                                         \
    F(lottie_animation_from_file)                                                                                      \
    F(lottie_animation_destroy) F(lottie_animation_get_size) F(lottie_animation_get_totalframe)                        \
        F(lottie_animation_get_framerate) F(lottie_animation_render)

struct LottieFunctions
{
    static constexpr auto kModule = "lottie";
    QB_LOTTIE_FUNCTIONS(QB_FUNCTION_POINTER)

    // Null when the module cannot be loaded.
    static const LottieFunctions *shared() { return BackendModule::load<LottieFunctions>(); }
};
