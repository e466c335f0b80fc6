/*
 * Holds the one Platform instance, built on the first shared() call.
 */
#include "platform/Platform.h"

Platform &Platform::shared()
{
    static Platform platform;
    return platform;
}
