// Locale-independent number text.
#pragma once

#include <QString>

namespace DecimalText {

// The shortest text that reads back as the same double, with ".0" on whole numbers
// ("120.0", "93.5", "1e+21"); "nan", "inf" and "-inf" for the non-finite.
QString shortest(double value);
// Fixed notation with exactly `places` decimals, as printf("%.Nf") in the C locale.
QString fixed(double value, int places);

} // namespace DecimalText
