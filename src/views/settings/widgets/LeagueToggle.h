// One league of the sports options, as a plain chip that follows and flips whether the league
// is followed: a filled tick in the accent colour while it is, an empty ring while it is not,
// then the league's short name. Pressing it moves the league in or out of sportsLeagues.
#pragma once

#include "services/SportsGame.h"

#include <QAbstractButton>
#include <QStringList>

class LeagueToggle : public QAbstractButton
{
    Q_OBJECT

public:
    static constexpr qreal kTitleSizePt = 12;
    static constexpr qreal kSpacingPt = 5;
    static constexpr qreal kHeightPt = 22;

    explicit LeagueToggle(SportsLeague league, QWidget *parent = nullptr);

    SportsLeague league() const { return m_league; }
    bool isOn() const;
    // The followed leagues after one press on `rawValue`: its first occurrence goes, or it
    // joins at the end.
    static QStringList toggled(QStringList leagues, const QString &rawValue);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    SportsLeague m_league;
};

// Chips in as many columns as fit, each at least `minimum` wide and as wide as the widest
// chip, rows and columns `spacing` apart; its height follows the width it is given.
class AdaptiveGrid : public QWidget
{
    Q_OBJECT

public:
    AdaptiveGrid(qreal minimumColumn, qreal spacing, QWidget *parent = nullptr);

    void add(QWidget *item);
    int columns(int width) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    int rowHeight() const;

    qreal m_minimumColumn;
    qreal m_spacing;
    QList<QWidget *> m_items;
};
