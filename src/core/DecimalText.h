// Locale-independent number text.
#pragma once

#include <QString>
#include <QStringView>
#include <optional>

namespace DecimalText {

// The shortest text that reads back as the same double, with ".0" on whole numbers
// ("120.0", "93.5", "1e+21"); "nan", "inf" and "-inf" for the non-finite.
QString shortest(double value);
// Fixed notation with exactly `places` decimals, as printf("%.Nf") in the C locale.
QString fixed(double value, int places);

// The whole text read by strtod in the C locale (so hexadecimal floats, "inf" and "nan" read
// too); nothing when it is empty, starts with white space or has anything left over.
std::optional<double> read(QStringView text);
// An optional sign and decimal digits only, within the 64-bit range; nothing otherwise.
std::optional<qint64> readInteger(QStringView text);

// The number `steps` steps of `step` above `minimum`, as a person reads it: the double nearest
// to the decimal it is written as, so seven steps of 0.05 from 0 give 0.35 (the sum alone is
// 0.35000000000000003, and would be stored so). Decimals as many as the step or the minimum has.
double onStep(double minimum, double step, qint64 steps);

} // namespace DecimalText
