/*
 * Measures and draws a team as a centred stack: logo, abbreviation and, if wanted and present, the
 * record. The static functions hold the geometry, so a view can paint a column without creating a
 * widget; the widget passes its stored team, size and record flag to them. sizeFor gives the
 * stack's height, logoRect centres that height in a rectangle, and paint works downwards from the
 * logo. Measuring and painting must keep the same fonts, spacing and record test, or the stack
 * drifts off centre.
 */
#include "views/sports/TeamColumn.h"

#include "services/RemoteImageCache.h"
#include "views/kit/DashboardInk.h"
#include "views/kit/RemoteImage.h"
#include "views/kit/Typeface.h"

#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

namespace {

QFont abbreviationFont()
{
    return Typeface::text(TeamColumn::kAbbreviationPt, QFont::DemiBold);
}

QFont recordFont()
{
    return Typeface::digits(TeamColumn::kRecordPt);
}

} // namespace

TeamColumn::TeamColumn(const SportsTeam &team, qreal size, bool showRecord, QWidget *parent)
    : QWidget(parent)
    , m_team(team)
    , m_size(size)
    , m_showRecord(showRecord)
{
    setAttribute(Qt::WA_TranslucentBackground);
    RemoteImage::watch(this);
}

void TeamColumn::setTeam(const SportsTeam &team)
{
    // Compared before m_team is overwritten; afterwards the two addresses would be equal and a new
    // logo would never be requested.
    const bool newLogo = team.logoURL != m_team.logoURL;
    m_team = team;
    // A hidden column skips the request, because showEvent loads whatever team is set by then.
    if (newLogo && isVisible())
        RemoteImageCache::shared().load(m_team.logoURL);
    updateGeometry();
    update();
}

QSizeF TeamColumn::sizeFor(const SportsTeam &team, qreal size, bool showRecord)
{
    const QFontMetricsF abbreviation(abbreviationFont());
    qreal width = qMax(size, abbreviation.horizontalAdvance(team.abbreviation));
    qreal height = size + kSpacing + abbreviation.height();
    if (showsRecord(team, showRecord)) {
        const QFontMetricsF record(recordFont());
        width = qMax(width, record.horizontalAdvance(*team.record));
        height += kSpacing + record.height();
    }
    // A 30 point logo makes the column at least 42 wide; a wider abbreviation or record takes
    // over. Rounding up keeps fractional text widths from being cut.
    return {std::ceil(qMax(width, size + kExtraWidth)), std::ceil(height)};
}

QRectF TeamColumn::logoRect(const QRectF &rect, const SportsTeam &team, qreal size, bool showRecord)
{
    const qreal top = rect.center().y() - sizeFor(team, size, showRecord).height() / 2;
    return {rect.center().x() - size / 2, top, size, size};
}

void TeamColumn::paint(QPainter &painter, const QRectF &rect, const SportsTeam &team, qreal size, bool showRecord)
{
    const QRectF logo = logoRect(rect, team, size, showRecord);
    RemoteImage::paint(painter, logo, team.logoURL, team.abbreviation, team.color.value_or(DashboardInk::muted()));
    painter.save();
    const QFontMetricsF abbreviation(abbreviationFont());
    QRectF line(rect.left(), logo.bottom() + kSpacing, rect.width(), abbreviation.height());
    painter.setFont(abbreviationFont());
    painter.setPen(DashboardInk::strong());
    painter.drawText(line, Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine, team.abbreviation);
    // This test also guards the dereference of the optional record below.
    if (showsRecord(team, showRecord)) {
        const QFontMetricsF record(recordFont());
        line = QRectF(rect.left(), line.bottom() + kSpacing, rect.width(), record.height());
        painter.setFont(recordFont());
        painter.setPen(DashboardInk::muted());
        painter.drawText(line, Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine, *team.record);
    }
    painter.restore();
}

void TeamColumn::loadLogos(const SportsGame &game)
{
    RemoteImageCache::shared().load(game.away.logoURL);
    RemoteImageCache::shared().load(game.home.logoURL);
}

QSize TeamColumn::sizeHint() const
{
    // Both sides are already whole numbers, so toSize() can't round them down.
    return sizeFor(m_team, m_size, m_showRecord).toSize();
}

void TeamColumn::showEvent(QShowEvent *)
{
    RemoteImageCache::shared().load(m_team.logoURL);
}

void TeamColumn::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paint(painter, rect(), m_team, m_size, m_showRecord);
}
