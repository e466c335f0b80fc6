// The shortcuts tool's listing, and one name as the tool judges it.
#include "FuzzSetup.h"
#include "core/ShortcutName.h"
#include "services/ShortcutsService.h"

QB_FUZZ_TARGET({
    (void)ShortcutsService::names(input);
    (void)ShortcutName::problem(std::string_view(input.constData(), size_t(input.size())));
})
