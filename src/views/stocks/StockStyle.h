// The one look of every stocks view: the market colours, money and change texts, the day
// change of a quote and the three axis labels under a chart.
#pragma once

#include "services/StockQuote.h"

#include <QColor>
#include <QString>
#include <optional>

namespace StockStyle {

QColor up(); // rising prices and gains
QColor down(); // falling prices and losses
QColor amber(); // markets outside regular trading

// Two decimals in the user's locale ("1,234.50", "1.234,50"), no currency sign.
QString money(double value, const QString &locale = {});
// "+2.00", "-$1.50": the sign ("+" for 0), "$" when `money`, then the money text.
QString signedText(double value, bool money, const QString &locale = {});
// Up to four decimals: "12.5".
QString shares(double value, const QString &locale = {});
// "1.23%" of the absolute value, as printf's "%.2f%%"; no sign.
QString percent(double value);
// "+" or "-" then percent().
QString signedPercent(double value);

// The day change of a quote: price − previous close; percent 0 without a previous close.
double change(const StockQuote &quote);
double changePercent(const StockQuote &quote);
// Up for a change of 0 or more.
QColor tint(const StockQuote &quote);

// Nothing for a chart without points.
std::optional<QString> axisStart(const StockChart &chart);
std::optional<QString> axisMiddle(const StockChart &chart);
std::optional<QString> axisEnd(const StockChart &chart);

// "Pre-Market", "Open", "After Hours", "Closed", and the state's colour (amber unless open).
QColor stateColor(MarketState state);

} // namespace StockStyle
