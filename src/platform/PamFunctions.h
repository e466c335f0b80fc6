// PAM's functions, loaded with their module when a password is first checked.
#pragma once

#include "platform/LibraryFunctions.h"

#include <security/pam_appl.h>

#define QB_PAM_FUNCTIONS(F) F(pam_start) F(pam_authenticate) F(pam_acct_mgmt) F(pam_end) F(pam_strerror)

struct PamFunctions
{
    static constexpr auto kModule = "pam";
    QB_PAM_FUNCTIONS(QB_FUNCTION_POINTER)

    // Null when the module cannot be loaded.
    static const PamFunctions *shared() { return BackendModule::load<PamFunctions>(); }
};
