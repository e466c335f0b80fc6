// The forecast service's answer.
#include "FuzzSetup.h"
#include "core/JSON.h"
#include "services/WeatherController.h"

#include <QTimeZone>

// Reads any JSON as a forecast against a fixed time, so that runs repeat.
QB_FUZZ_TARGET({
    const QDateTime now(QDate(2026, 12, 15), QTime(9, 30), QTimeZone::utc());
    (void)WeatherController::parseForecast(JSON::parse(input), now);
})
