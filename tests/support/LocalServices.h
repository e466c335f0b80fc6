// Keeps a test that turns on a network feature (weather, sports, stocks, answers, updates)
// on this machine: every outside service address points at a closed local port, which the
// fetchers refuse outright (plain http reaches only a loopback host a test allowed).
#pragma once

#include "services/Settings.h"

inline void pointServicesAtThisMachine(Settings &settings)
{
    const QString nowhere = QStringLiteral("http://127.0.0.1:9");
    const bool suspended = Settings::persistenceSuspended();
    Settings::setPersistenceSuspended(true);
    settings.setWeatherServiceURL(nowhere);
    settings.setSportsServiceURL(nowhere);
    settings.setStocksServiceURL(nowhere);
    settings.setAiGatewayURL(nowhere);
    settings.setInstantAnswerURL(nowhere);
    settings.setEncyclopediaURL(nowhere);
    Settings::setPersistenceSuspended(suspended);
}
