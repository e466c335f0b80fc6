// A league's short name, upper-cased, in a small faint capsule.
#pragma once

#include "services/SportsGame.h"

#include <QWidget>

class LeagueTag : public QWidget
{
    Q_OBJECT

public:
    static constexpr qreal kFontPt = 8;
    // Added on both sides of the text, so the capsule is 10 wider and 4 higher than the text it
    // holds.
    static constexpr QSizeF kPadding {5, 2};

    explicit LeagueTag(SportsLeague league, QWidget *parent = nullptr);
    void setLeague(SportsLeague league);

    // Measuring and drawing both take their text from here, so the width is that of the
    // upper-cased form.
    static QString text(SportsLeague league) { return SportsLeagues::shortName(league).toUpper(); }
    static QSizeF sizeFor(SportsLeague league);
    static void paint(QPainter &painter, const QRectF &rect, SportsLeague league);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    SportsLeague m_league;
};
