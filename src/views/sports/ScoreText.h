// A game's two scores, away – home, in tabular digits; "vs" before the game starts. Too wide
// for its place, the scores shrink to 60 % before they are cut.
#pragma once

#include "services/SportsGame.h"

#include <QWidget>

class ScoreText : public QWidget
{
    Q_OBJECT

public:
    static constexpr qreal kVersusFraction = 0.6;
    static constexpr qreal kSpacingFraction = 0.25;
    static constexpr qreal kMinimumScale = 0.6;
    static inline const QString kDash = QStringLiteral("\u2013");

    ScoreText(const SportsGame &game, qreal size, QWidget *parent = nullptr);
    void setGame(const SportsGame &game);

    static QSizeF sizeFor(const SportsGame &game, qreal size);
    // The scale the scores are drawn at in a place `width` wide: 1, down to 0.6.
    static qreal fitScale(const SportsGame &game, qreal size, qreal width);
    static void paint(QPainter &painter, const QRectF &rect, const SportsGame &game, qreal size);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    SportsGame m_game;
    qreal m_size;
};
