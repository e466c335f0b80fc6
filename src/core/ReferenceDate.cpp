/*
 * Converts between QDateTime and seconds counted from 2001, passing through Unix milliseconds in
 * both directions.
 */
#include "core/ReferenceDate.h"

#include <cmath>

namespace ReferenceDate {

double fromDateTime(const QDateTime &dateTime)
{
    return double(dateTime.toMSecsSinceEpoch()) / 1000.0 - double(kUnixOffsetSeconds);
}

QDateTime toDateTime(double referenceSeconds)
{
    const double unixMs = (referenceSeconds + double(kUnixOffsetSeconds)) * 1000.0;
    // Rounding to the nearest millisecond absorbs floating-point error that truncation would turn
    // into a lost millisecond.
    return QDateTime::fromMSecsSinceEpoch(qint64(std::llround(unixMs)), Qt::UTC);
}

} // namespace ReferenceDate
