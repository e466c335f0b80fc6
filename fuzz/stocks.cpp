// The quotes service's chart answer, read as a day and as a longer chart.
#include "FuzzSetup.h"
#include "core/JSON.h"
#include "services/StocksClient.h"

#include <QTimeZone>

QB_FUZZ_TARGET({
    const QDateTime now(QDate(2026, 12, 15), QTime(15, 0), QTimeZone::utc());
    const JSON root = JSON::parse(input);
    (void)StocksClient::readDay(root, QStringLiteral("AAPL"), now);
    (void)StocksClient::readChart(root, QStringLiteral("MSFT"), ChartRange::year, now);
})
