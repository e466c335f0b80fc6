// The latest price of one watched symbol.
#pragma once

#include <QString>

struct StockQuote
{
    QString symbol;
    QString name;
    double price = 0;
    double previousClose = 0;

    bool operator==(const StockQuote &other) const = default;
};
