// One side of a game as a column: the logo (or its monogram), the abbreviation and, when
// asked for and known, the season record. At least the logo plus 12 points wide.
#pragma once

#include "services/SportsGame.h"

#include <QWidget>

class TeamColumn : public QWidget
{
    Q_OBJECT

public:
    static constexpr qreal kSpacing = 3;
    static constexpr qreal kExtraWidth = 12;
    static constexpr qreal kAbbreviationPt = 10;
    static constexpr qreal kRecordPt = 8;

    TeamColumn(const SportsTeam &team, qreal size, bool showRecord, QWidget *parent = nullptr);
    void setTeam(const SportsTeam &team);

    static bool showsRecord(const SportsTeam &team, bool showRecord) { return showRecord && team.record.has_value(); }
    static QSizeF sizeFor(const SportsTeam &team, qreal size, bool showRecord);
    // The logo's square inside a column drawn in `rect`.
    static QRectF logoRect(const QRectF &rect, const SportsTeam &team, qreal size, bool showRecord);
    static void paint(QPainter &painter, const QRectF &rect, const SportsTeam &team, qreal size, bool showRecord);
    // Asks the picture cache for both teams' logos, for views that paint the columns.
    static void loadLogos(const SportsGame &game);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    SportsTeam m_team;
    qreal m_size;
    bool m_showRecord;
};
