// Dates are stored as seconds since 2001-01-01 00:00 UTC (Unix time − 978307200).
#pragma once

#include <QDateTime>

namespace ReferenceDate {

inline constexpr qint64 kUnixOffsetSeconds = 978307200;

double fromDateTime(const QDateTime &dateTime);
QDateTime toDateTime(double referenceSeconds);

} // namespace ReferenceDate
