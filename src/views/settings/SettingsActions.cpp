/*
 * Keeps one set of handlers for the whole process in a function-local static, which set replaces
 * as a whole.
 */
#include "views/settings/SettingsActions.h"

namespace SettingsActions {
namespace {

Handlers &current()
{
    static Handlers handlers;
    return handlers;
}

} // namespace

void set(Handlers handlers)
{
    current() = std::move(handlers);
}

const Handlers &handlers()
{
    return current();
}

void resetForTesting()
{
    current() = {};
}

} // namespace SettingsActions
