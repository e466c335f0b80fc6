// Chart answers of the stock quote service for the program tests' local server.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

// After hours: the regular session ended an hour ago and the post-market period runs on; the
// close is `close`, the last trade `last`.
inline QByteArray afterHoursChart(const char *symbol, double close, double last)
{
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    const qint64 open = now - 7 * 3600 - 1800, end = now - 3600;
    auto period = [](qint64 start, qint64 stop) { return QJsonObject {{"start", start}, {"end", stop}}; };
    const QJsonObject meta {{"symbol", symbol}, {"regularMarketPrice", close}, {"chartPreviousClose", close - 1},
        {"currentTradingPeriod",
            QJsonObject {{"pre", period(open - 5 * 3600, open)}, {"regular", period(open, end)},
                {"post", period(end, end + 4 * 3600)}}}};
    const QJsonObject result {{"meta", meta}, {"timestamp", QJsonArray {open, end, now - 60}},
        {"indicators",
            QJsonObject {{"quote", QJsonArray {QJsonObject {{"close", QJsonArray {close - 2, close, last}}}}}}}};
    return QJsonDocument(QJsonObject {{"chart", QJsonObject {{"result", QJsonArray {result}}}}})
        .toJson(QJsonDocument::Compact);
}
