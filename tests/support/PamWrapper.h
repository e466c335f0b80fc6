// Whether PAM can be tested through pam_wrapper in this build. The wrapper opens PAM with
// RTLD_DEEPBIND, which AddressSanitizer refuses by aborting the process, so a sanitised
// build skips what goes through it.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kPamWrapperWorks = false;
#else
inline constexpr bool kPamWrapperWorks = true;
#endif
inline constexpr const char *kPamWrapperRefused
    = "pam_wrapper opens PAM with RTLD_DEEPBIND, which AddressSanitizer refuses";
