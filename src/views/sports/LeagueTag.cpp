/*
 * Measures and paints a league's label centred in a rounded capsule. The static sizeFor and paint
 * need no widget, so other painting code can draw the same tag; the widget only holds a league and
 * hands it to them. Both use one font, so that the measured box fits the drawn text.
 */
#include "views/sports/LeagueTag.h"

#include "views/kit/ContinuousShape.h"
#include "views/kit/DashboardInk.h"
#include "views/kit/Typeface.h"

#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

namespace {

QFont tagFont()
{
    return Typeface::text(LeagueTag::kFontPt, QFont::ExtraBold);
}

} // namespace

LeagueTag::LeagueTag(SportsLeague league, QWidget *parent)
    : QWidget(parent)
    , m_league(league)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(sizeHint());
}

void LeagueTag::setLeague(SportsLeague league)
{
    m_league = league;
    // The width follows the text, so another league needs a new fixed size before the repaint.
    setFixedSize(sizeHint());
    update();
}

QSizeF LeagueTag::sizeFor(SportsLeague league)
{
    const QFontMetricsF metrics(tagFont());
    // Rounded up so that no fraction of a pixel is lost: a text 20.3 wide gives ceil(20.3 + 10) =
    // 31.
    return {std::ceil(metrics.horizontalAdvance(text(league)) + 2 * kPadding.width()),
        std::ceil(metrics.height() + 2 * kPadding.height())};
}

QSize LeagueTag::sizeHint() const
{
    return sizeFor(m_league).toSize();
}

void LeagueTag::paint(QPainter &painter, const QRectF &rect, SportsLeague league)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(DashboardInk::faintFill());
    painter.drawPath(ContinuousShape::capsule(rect));
    painter.setFont(tagFont());
    painter.setPen(DashboardInk::secondary());
    painter.drawText(rect, Qt::AlignCenter | Qt::TextSingleLine, text(league));
    painter.restore();
}

void LeagueTag::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paint(painter, rect(), m_league);
}
