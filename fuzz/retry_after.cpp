// A busy service's Retry-After header: delay seconds or an HTTP date.
#include "FuzzSetup.h"
#include "services/HttpJson.h"

#include <QTimeZone>

QB_FUZZ_TARGET({
    const QDateTime now(QDate(2026, 12, 15), QTime(12, 0), QTimeZone::utc());
    const auto seconds = HttpJson::retryAfterSecs(input, now);
    if (seconds && (*seconds < 0 || *seconds > HttpJson::kMaxRetryAfterSecs))
        __builtin_trap();
})
