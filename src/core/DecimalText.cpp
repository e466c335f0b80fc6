/*
 * Writes doubles as text and reads doubles and 64-bit integers back, whatever locale the process
 * has set. Writing goes through std::to_chars, reading through strtod_l with a C locale or
 * std::from_chars. onStep() uses both directions, rounding a sum by writing it with fixed() and
 * reading that text again.
 */
#include "core/DecimalText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <locale.h>

namespace DecimalText {
namespace {

locale_t cLocale()
{
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", locale_t(0));
    return locale;
}

} // namespace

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
    // 120 becomes "120.0", while "1e+21" is left alone, as its exponent already marks it as a
    // double.
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')))
        text += QStringLiteral(".0");
    return text;
}

QString fixed(double value, int places)
{
    if (!std::isfinite(value))
        return shortest(value);
    // The largest double has 309 digits before the point, which leaves room for about 200
    // decimals; more than fits falls back to the shortest text.
    char buffer[512];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, places);
    if (result.ec != std::errc())
        return shortest(value);
    return QString::fromLatin1(buffer, result.ptr - buffer);
}

std::optional<double> read(QStringView text)
{
    const QByteArray bytes = text.toUtf8();
    // strtod skips leading white space by itself, so it has to be refused here.
    if (bytes.isEmpty() || isspace_l(static_cast<unsigned char>(bytes.front()), cLocale()))
        return std::nullopt;
    char *end = nullptr;
    const double number = strtod_l(bytes.constData(), &end, cLocale());
    if (end != bytes.constData() + bytes.size())
        return std::nullopt;
    return number;
}

std::optional<qint64> readInteger(QStringView text)
{
    const bool hasSign = text.startsWith(QLatin1Char('+')) || text.startsWith(QLatin1Char('-'));
    if (text.size() == (hasSign ? 1 : 0))
        return std::nullopt;
    // This also refuses "+-5", which from_chars would read as -5 once the plus sign is cut off.
    for (qsizetype i = hasSign ? 1 : 0; i < text.size(); ++i) {
        if (text.at(i) < QLatin1Char('0') || text.at(i) > QLatin1Char('9'))
            return std::nullopt;
    }
    // from_chars takes a minus sign but not a plus sign.
    const QByteArray digits = text.mid(text.startsWith(QLatin1Char('+')) ? 1 : 0).toLatin1();
    qint64 number = 0;
    const char *end = digits.constData() + digits.size();
    const auto [stop, error] = std::from_chars(digits.constData(), end, number, 10);
    if (error != std::errc() || stop != end)
        return std::nullopt;
    return number;
}

double onStep(double minimum, double step, qint64 steps)
{
    const double sum = minimum + double(steps) * step;
    if (!std::isfinite(sum))
        return sum;
    // Decimals of a number as its shortest text writes it; an exponent form counts its own.
    const auto places = [](double value) {
        const QString text = shortest(value);
        const qsizetype point = text.indexOf(QLatin1Char('.'));
        const qsizetype exponent = text.indexOf(QLatin1Char('e'));
        const qsizetype end = exponent < 0 ? text.size() : exponent;
        // "0.05" gives 4 - 1 - 1 = 2 decimals; "5e-05" has no point, so 0 - (-5) = 5.
        int decimals = point < 0 ? 0 : int(end - point - 1);
        if (exponent >= 0)
            decimals -= text.mid(exponent + 1).toInt();
        // A large exponent such as "1e+21" comes out negative and counts as no decimals.
        return std::clamp(decimals, 0, 15);
    };
    // From 0.1, one step of 0.2 sums to 0.30000000000000004; one decimal writes "0.3", which reads
    // back as 0.3.
    return read(fixed(sum, std::max(places(step), places(minimum)))).value_or(sum);
}

} // namespace DecimalText
