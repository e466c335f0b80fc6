/*
 * Measures a row of hour columns once, when the data arrives, and then paints from the stored
 * result. setHours() formats the texts, places the columns and fixes the widget's size;
 * paintEvent() walks the same column list and stacks label, symbol and temperature in each. Both
 * take their fonts from the two helpers below, so measured and drawn widths agree.
 */
#include "views/weather/HourlyStrip.h"

#include "views/kit/DashboardInk.h"
#include "views/kit/Typeface.h"
#include "views/weather/WeatherSymbol.h"
#include "views/weather/WeatherText.h"

#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace {

QFont hourFont()
{
    return Typeface::text(10.5, QFont::Medium);
}

QFont temperatureFont()
{
    return Typeface::digits(12, QFont::DemiBold);
}

} // namespace

HourlyStrip::HourlyStrip(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
}

qreal HourlyStrip::stripHeight()
{
    return QFontMetricsF(hourFont()).height() + kRowGap + kSymbolHeight + kRowGap
        + QFontMetricsF(temperatureFont()).height();
}

void HourlyStrip::setHours(const QList<HourlyForecast> &hours, const QStringList &labels, bool fahrenheit)
{
    // Hours without a label are dropped, so a caller caps the row by passing fewer labels. Surplus
    // labels are kept but not read, as both loops run over m_hours.
    m_hours = hours.mid(0, labels.size());
    m_labels = labels;
    m_temperatures.clear();
    m_columns.clear();
    const QFontMetricsF hf(hourFont()), tf(temperatureFont());
    qreal x = 0;
    for (qsizetype i = 0; i < m_hours.size(); ++i) {
        m_temperatures << WeatherText::number(WeatherText::displayTemp(m_hours[i].temperature, fahrenheit))
                + QStringLiteral("\u00B0");
        // The wider text sets the column, with a floor of 20. Columns 20 and 30 wide start at 0
        // and 38 and make the strip 68 wide.
        const qreal width
            = std::max({hf.horizontalAdvance(m_labels[i]), tf.horizontalAdvance(m_temperatures.last()), qreal(20)});
        if (i > 0)
            x += kColumnGap;
        m_columns.append({x, width});
        x += width;
    }
    // Rounded up, so that a fractional width does not cut into the last column.
    setFixedSize(int(std::ceil(x)), int(std::ceil(stripHeight())));
    update();
}

void HourlyStrip::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QFont hf = hourFont(), tf = temperatureFont();
    const qreal hourHeight = QFontMetricsF(hf).height(), temperatureHeight = QFontMetricsF(tf).height();
    for (qsizetype i = 0; i < m_hours.size(); ++i) {
        const auto [x, width] = m_columns[i];
        qreal y = 0;
        p.setFont(hf);
        p.setPen(DashboardInk::muted());
        p.drawText(QRectF(x, y, width, hourHeight), Qt::AlignHCenter | Qt::AlignVCenter, m_labels[i]);
        y += hourHeight + kRowGap;
        WeatherSymbol::paint(
            p, WeatherCondition::symbol(m_hours[i].weatherCode, m_hours[i].isDay), QRectF(x, y, width, kSymbolHeight));
        y += kSymbolHeight + kRowGap;
        p.setFont(tf);
        p.setPen(DashboardInk::strong());
        p.drawText(QRectF(x, y, width, temperatureHeight), Qt::AlignHCenter | Qt::AlignVCenter, m_temperatures[i]);
    }
}
