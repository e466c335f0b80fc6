// One day of the day strip, and its button: the weekday letters, the two-digit day number and
// an event dot. The selected day is wider, with a larger number and three weekday letters.
#pragma once

#include "views/kit/StyledButton.h"

#include <QDate>

class DayCell : public StyledButton
{
    Q_OBJECT

public:
    static constexpr qreal kWidth = 28;
    static constexpr qreal kSelectedWidth = 36;
    static constexpr qreal kWeekdayHeight = 11;
    static constexpr qreal kNumberHeight = 24;
    static constexpr qreal kDotSide = 3.5;
    static constexpr qreal kDotTopPadding = 1;
    static constexpr qreal kHeight = kWeekdayHeight + kNumberHeight + kDotTopPadding + kDotSide;

    struct Look
    {
        QDate date;
        bool isToday = false;
        bool isSelected = false;
        int eventCount = 0;

        bool operator==(const Look &) const = default;
    };

    explicit DayCell(const Look &look, QWidget *parent = nullptr);

    const Look &look() const { return m_look; }
    void setLook(const Look &look);

    // "M", or "MON" for the selected day, from ICU's narrow and abbreviated weekdays.
    static QString weekdayText(const Look &look);
    static QColor numberColor(const Look &look);
    // Transparent when the day shows no dot.
    static QColor dotColor(const Look &look);
    // "1 event", "4 events"; empty without events.
    static QString toolTipText(int eventCount);

private:
    static ButtonLabel labelFor(const Look &look);

    Look m_look;
};
