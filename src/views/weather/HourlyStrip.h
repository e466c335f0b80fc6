// The weather dashboard's row of coming hours: one column per hour (its label, its condition
// and its temperature), 18 points apart, as wide as its columns so a scroll view can carry it
// sideways.
#pragma once

#include "services/WeatherRecords.h"

#include <QWidget>

class HourlyStrip : public QWidget
{
    Q_OBJECT

public:
    static constexpr qreal kColumnGap = 18;
    static constexpr qreal kRowGap = 6;
    static constexpr qreal kSymbolHeight = 20;

    explicit HourlyStrip(QWidget *parent = nullptr);

    // `labels` name the hours, one each; the strip takes the width its columns need.
    void setHours(const QList<HourlyForecast> &hours, const QStringList &labels, bool fahrenheit);
    static qreal stripHeight();
    // Each column's left edge and width, in the order shown.
    const QList<std::pair<qreal, qreal>> &columns() const { return m_columns; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QList<HourlyForecast> m_hours;
    QStringList m_labels;
    QStringList m_temperatures;
    QList<std::pair<qreal, qreal>> m_columns;
};
