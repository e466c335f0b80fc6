#include "core/DecimalText.h"

#include <charconv>
#include <cmath>

namespace DecimalText {

QString shortest(double value)
{
    if (std::isnan(value))
        return QStringLiteral("nan");
    if (std::isinf(value))
        return value < 0 ? QStringLiteral("-inf") : QStringLiteral("inf");
    char buffer[64];
    // Plain shortest text picks the exponent form whenever it is shorter ("1.6e+09");
    // below 1e21 numbers of one or more are written out in full instead.
    const bool fullDigits = std::fabs(value) >= 1 && std::fabs(value) < 1e21;
    const auto result = fullDigits ? std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed)
                                   : std::to_chars(buffer, buffer + sizeof buffer, value);
    QString text = QString::fromLatin1(buffer, result.ptr - buffer);
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')))
        text += QStringLiteral(".0");
    return text;
}

QString fixed(double value, int places)
{
    if (!std::isfinite(value))
        return shortest(value);
    char buffer[512];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, places);
    if (result.ec != std::errc())
        return shortest(value);
    return QString::fromLatin1(buffer, result.ptr - buffer);
}

} // namespace DecimalText
