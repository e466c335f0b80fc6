/*
 * Draws a game's score as three separately coloured pieces, or a smaller "vs" for a scheduled
 * game. Static functions measure, fit and paint from a game and a nominal size; the widget keeps
 * its own copy of both and passes them on. sizeFor reports the unshrunk size, and paint shrinks
 * the font through fitScale when its rectangle is narrower than that.
 */
#include "views/sports/ScoreText.h"

#include "views/kit/DashboardInk.h"
#include "views/kit/Typeface.h"

#include <QFontMetricsF>
#include <QPainter>
#include <array>
#include <cmath>

namespace {

QFont scoreFont(qreal size)
{
    return Typeface::digits(size, QFont::Bold);
}

QFont versusFont(qreal size)
{
    return Typeface::text(size * ScoreText::kVersusFraction, QFont::DemiBold);
}

// The width at full size: both scores, the dash and a gap on either side of it. At size 30 the two
// gaps add 2 * 30 * 0.25 = 15.
qreal naturalWidth(const SportsGame &game, qreal size)
{
    const QFontMetricsF metrics(scoreFont(size));
    return metrics.horizontalAdvance(game.away.score) + metrics.horizontalAdvance(ScoreText::kDash)
        + metrics.horizontalAdvance(game.home.score) + 2 * size * ScoreText::kSpacingFraction;
}

} // namespace

ScoreText::ScoreText(const SportsGame &game, qreal size, QWidget *parent)
    : QWidget(parent)
    , m_game(game)
    , m_size(size)
{
    setAttribute(Qt::WA_TranslucentBackground);
}

void ScoreText::setGame(const SportsGame &game)
{
    m_game = game;
    // The new score can be wider or narrower, so the layout has to ask for the size hint again.
    updateGeometry();
    update();
}

QSizeF ScoreText::sizeFor(const SportsGame &game, qreal size)
{
    if (game.state == GameState::scheduled) {
        const QFontMetricsF metrics(versusFont(size));
        return {std::ceil(metrics.horizontalAdvance(QStringLiteral("vs"))), std::ceil(metrics.height())};
    }
    return {std::ceil(naturalWidth(game, size)), std::ceil(QFontMetricsF(scoreFont(size)).height())};
}

qreal ScoreText::fitScale(const SportsGame &game, qreal size, qreal width)
{
    if (game.state == GameState::scheduled)
        return 1;
    const qreal natural = naturalWidth(game, size);
    // For a natural width of 100, a place of 80 gives 0.8, and a place of 50 gives 0.6 instead of
    // 0.5.
    return natural <= width ? 1 : qMax(kMinimumScale, width / natural);
}

void ScoreText::paint(QPainter &painter, const QRectF &rect, const SportsGame &game, qreal size)
{
    painter.save();
    if (game.state == GameState::scheduled) {
        painter.setFont(versusFont(size));
        painter.setPen(DashboardInk::muted());
        painter.drawText(rect, Qt::AlignCenter | Qt::TextSingleLine, QStringLiteral("vs"));
        painter.restore();
        return;
    }
    const qreal drawn = size * fitScale(game, size, rect.width());
    const QFont font = scoreFont(drawn);
    // Measured again in the shrunk font, so that the centring below uses the widths that are
    // really drawn.
    const QFontMetricsF metrics(font);
    const qreal spacing = drawn * kSpacingFraction;
    const qreal width = metrics.horizontalAdvance(game.away.score) + metrics.horizontalAdvance(kDash)
        + metrics.horizontalAdvance(game.home.score) + 2 * spacing;
    // Still too wide at the smallest size: the scores are cut at the edges of the place.
    painter.setClipRect(rect);
    painter.setFont(font);
    qreal x = rect.center().x() - width / 2;
    // Drawing at a point takes the baseline: with an ascent of 24 and a descent of 6 it lies 9
    // below the centre.
    const qreal baseline = rect.center().y() + (metrics.ascent() - metrics.descent()) / 2;
    const std::array<std::pair<QString, QColor>, 3> parts {std::pair {game.away.score, DashboardInk::strong()},
        std::pair {kDash, DashboardInk::muted()}, std::pair {game.home.score, DashboardInk::strong()}};
    for (const auto &[text, colour] : parts) {
        painter.setPen(colour);
        painter.drawText(QPointF(x, baseline), text);
        x += metrics.horizontalAdvance(text) + spacing;
    }
    painter.restore();
}

QSize ScoreText::sizeHint() const
{
    return sizeFor(m_game, m_size).toSize();
}

void ScoreText::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paint(painter, rect(), m_game, m_size);
}
