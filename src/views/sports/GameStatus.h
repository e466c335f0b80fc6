// A game's status line in tabular digits: with a red dot and in the strong colour while the
// game is live, muted otherwise.
#pragma once

#include "services/SportsGame.h"

#include <QWidget>

class GameStatus : public QWidget
{
    Q_OBJECT

public:
    static constexpr qreal kSpacing = 4;
    static constexpr qreal kDotFraction = 0.55;

    GameStatus(const SportsGame &game, qreal size, QWidget *parent = nullptr);
    void setGame(const SportsGame &game);

    static QSizeF sizeFor(const SportsGame &game, qreal size);
    // The dot's square in a status drawn in `rect`, empty unless the game is live.
    static QRectF dotRect(const QRectF &rect, const SportsGame &game, qreal size);
    static void paint(QPainter &painter, const QRectF &rect, const SportsGame &game, qreal size);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    SportsGame m_game;
    qreal m_size;
};
