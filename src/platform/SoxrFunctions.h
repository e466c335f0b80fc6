// The resampler's functions (soxr), loaded with its module when speech first needs them.
#pragma once

#include "platform/LibraryFunctions.h"

#include <soxr.h>

#define QB_SOXR_FUNCTIONS(F) F(soxr_io_spec) F(soxr_quality_spec) F(soxr_create) F(soxr_process) F(soxr_delete)

struct SoxrFunctions
{
    static constexpr auto kModule = "soxr";
    QB_SOXR_FUNCTIONS(QB_FUNCTION_POINTER)

    // Null when the module cannot be loaded.
    static const SoxrFunctions *shared() { return BackendModule::load<SoxrFunctions>(); }
};
