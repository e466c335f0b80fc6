/*
 * Turns a Look, a plain value, into a button label that paints itself. The constructor and
 * setLook() derive label, tooltip and accessible name from the same Look, and the static helpers
 * pick texts and colours from it alone. No other state is kept, so the strip can hand an existing
 * cell a different day.
 */
#include "views/calendar/DayCell.h"

#include "core/IcuFormat.h"
#include "views/kit/Ink.h"
#include "views/kit/PlainPressStyle.h"
#include "views/kit/Typeface.h"

#include <QPainter>

DayCell::DayCell(const Look &look, QWidget *parent)
    : StyledButton(labelFor(look), std::make_unique<PlainPressStyle>(), parent)
    , m_look(look)
{
    setToolTip(toolTipText(look.eventCount));
    setAccessibleName(IcuFormat::date(QDateTime(look.date, QTime(12, 0)), QStringLiteral("EEEE d MMMM")));
}

void DayCell::setLook(const Look &look)
{
    // The strip calls this for its cells at each selection change; those whose look stays the same
    // stop here and keep their label.
    if (look == m_look)
        return;
    m_look = look;
    setLabel(labelFor(look));
    setToolTip(toolTipText(look.eventCount));
    setAccessibleName(IcuFormat::date(QDateTime(look.date, QTime(12, 0)), QStringLiteral("EEEE d MMMM")));
    // The label's width depends on the selection, 36 points against 28.
    updateGeometry();
}

QString DayCell::weekdayText(const Look &look)
{
    const QDateTime noon(look.date, QTime(12, 0));
    return IcuFormat::date(noon, look.isSelected ? QStringLiteral("EEE") : QStringLiteral("EEEEE")).toUpper();
}

QColor DayCell::numberColor(const Look &look)
{
    // Checked first, so a weekend day keeps its colour even when it is today and selected. An
    // unselected weekday today looks like its neighbours, and its dot marks it.
    if (IcuFormat::isWeekend(look.date)) {
        QColor weekend = Ink::weekend();
        if (!look.isSelected)
            weekend.setAlphaF(0.85f);
        return weekend;
    }
    if (!look.isSelected)
        return Ink::glass ? Ink::primary(0.72) : Ink::secondary();
    if (look.isToday)
        return Ink::today();
    return Ink::primary();
}

QColor DayCell::dotColor(const Look &look)
{
    if (look.eventCount >= 1)
        return Ink::today();
    // Today without events gets a faint dot until it is selected.
    if (look.isToday && !look.isSelected) {
        QColor faint = Ink::today();
        faint.setAlphaF(0.35f);
        return faint;
    }
    return Qt::transparent;
}

QString DayCell::toolTipText(int eventCount)
{
    if (eventCount < 1)
        return {};
    return QStringLiteral("%1 event%2").arg(eventCount).arg(eventCount == 1 ? QString() : QStringLiteral("s"));
}

ButtonLabel DayCell::labelFor(const Look &look)
{
    ButtonLabel label;
    label.drawSize = QSizeF(look.isSelected ? kSelectedWidth : kWidth, kHeight);
    // Captures the look by value, so the painting does not depend on the cell's later state.
    label.draw = [look](QPainter &painter, const QRectF &rect) {
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        // The parts add up to 11 + 24 + 1 + 3.5 = 39.5 points, centred in a taller rect.
        const qreal top = rect.center().y() - kHeight / 2;
        const QRectF weekday(rect.left(), top, rect.width(), kWeekdayHeight);
        painter.setFont(Typeface::text(look.isSelected ? 9 : 8.5, QFont::Bold));
        painter.setPen(look.isSelected ? Ink::primary() : (Ink::glass ? Ink::primary(0.3) : Ink::faint()));
        painter.drawText(weekday, Qt::AlignCenter, weekdayText(look));

        const QRectF number(rect.left(), weekday.bottom(), rect.width(), kNumberHeight);
        painter.setFont(Typeface::digits(look.isSelected ? 22 : 14, look.isSelected ? QFont::Bold : QFont::DemiBold));
        painter.setPen(numberColor(look));
        // Padded to two digits: the 5th reads "05".
        painter.drawText(number, Qt::AlignCenter, QStringLiteral("%1").arg(look.date.day(), 2, 10, QLatin1Char('0')));

        const QColor dot = dotColor(look);
        if (dot.alpha() > 0) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(dot);
            painter.drawEllipse(
                QRectF(rect.center().x() - kDotSide / 2, number.bottom() + kDotTopPadding, kDotSide, kDotSide));
        }
        painter.restore();
    };
    return label;
}
