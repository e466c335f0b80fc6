// Runs a test in a given local time zone (TZ), restoring the previous one afterwards.
#pragma once

#include "support/TestEnvironment.h"

#include <ctime>

class ScopedTimeZone
{
public:
    explicit ScopedTimeZone(const char *zone)
    {
        m_environment.set("TZ", zone);
        ::tzset();
    }

private:
    // Destroyed after the environment is restored, so the C library reads the old zone again.
    struct ReadZoneAgain
    {
        ~ReadZoneAgain() { ::tzset(); }
    } m_readAgain;
    ScopedEnvironment m_environment;
};
