/*
 * Draws a game's detail text centred in a rectangle, with a dot before it while the game is live.
 * Measuring and painting are static and share statusFont() and dotSide(), so the size hint matches
 * what is drawn and a status can also be painted without a widget.
 */
#include "views/sports/GameStatus.h"

#include "views/kit/DashboardInk.h"
#include "views/kit/ElidedLine.h"
#include "views/kit/Typeface.h"

#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

namespace {

QFont statusFont(const SportsGame &game, qreal size)
{
    return Typeface::digits(size, game.state == GameState::live ? QFont::DemiBold : QFont::Medium);
}

qreal dotSide(const SportsGame &game, qreal size)
{
    return game.state == GameState::live ? size * GameStatus::kDotFraction : 0;
}

} // namespace

GameStatus::GameStatus(const SportsGame &game, qreal size, QWidget *parent)
    : QWidget(parent)
    , m_game(game)
    , m_size(size)
{
    setAttribute(Qt::WA_TranslucentBackground);
}

void GameStatus::setGame(const SportsGame &game)
{
    m_game = game;
    // Another detail text or a change to or from live alters the size hint, so the layout has to
    // ask again.
    updateGeometry();
    update();
}

QSizeF GameStatus::sizeFor(const SportsGame &game, qreal size)
{
    const QFontMetricsF metrics(statusFont(game, size));
    const qreal dot = dotSide(game, size);
    const qreal text = metrics.horizontalAdvance(game.detail);
    // The dot takes no room, and no gap, unless the game is live.
    const qreal width = dot > 0 ? dot + (text > 0 ? kSpacing : 0) + text : text;
    // Rounded up because sizeHint() rounds to the nearest whole: 41.2 would become 41 and cut the
    // text.
    return {std::ceil(width), std::ceil(qMax(metrics.height(), dot))};
}

QRectF GameStatus::dotRect(const QRectF &rect, const SportsGame &game, qreal size)
{
    const qreal dot = dotSide(game, size);
    if (dot <= 0)
        return {};
    const qreal left = rect.center().x() - sizeFor(game, size).width() / 2;
    // Content wider than the rectangle starts at its left edge. In 0 to 100, a width of 40 starts
    // at 30, while 120 would start at -10 and is held at 0.
    return {qMax(rect.left(), left), rect.center().y() - dot / 2, dot, dot};
}

void GameStatus::paint(QPainter &painter, const QRectF &rect, const SportsGame &game, qreal size)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF dot = dotRect(rect, game, size);
    qreal textLeft = qMax(rect.left(), rect.center().x() - sizeFor(game, size).width() / 2);
    if (!dot.isEmpty()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(DashboardInk::liveDot());
        painter.drawEllipse(dot);
        textLeft = dot.right() + kSpacing;
    }
    const QFont font = statusFont(game, size);
    painter.setFont(font);
    painter.setPen(game.state == GameState::live ? DashboardInk::strong() : DashboardInk::muted());
    // The text gets only what is left after the dot, never less than 0, and is shortened to that.
    const QRectF textRect(textLeft, rect.top(), qMax<qreal>(0, rect.right() - textLeft), rect.height());
    const QString shown = elidedOrNothing(QFontMetricsF(font), game.detail, textRect.width());
    painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
    painter.restore();
}

QSize GameStatus::sizeHint() const
{
    return sizeFor(m_game, m_size).toSize();
}

void GameStatus::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paint(painter, rect(), m_game, m_size);
}
