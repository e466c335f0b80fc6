/*
 * Draws a team's logo beside its score in a widget that sizes itself to the score text. The
 * constructor and setTeam apply sizeHint, and logoRect and scoreRect then divide the current
 * width, mirrored by the leading flag. Logos are requested when the widget is shown, or when the
 * logo changes while it is visible.
 */
#include "views/sports/SportsScoreAccessory.h"

#include "services/RemoteImageCache.h"
#include "views/kit/DashboardInk.h"
#include "views/kit/RemoteImage.h"
#include "views/kit/Typeface.h"

#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

namespace {

QFont scoreFont()
{
    return Typeface::digits(SportsScoreAccessory::kScorePt, QFont::Bold);
}

} // namespace

SportsScoreAccessory::SportsScoreAccessory(const SportsTeam &team, bool leading, QWidget *parent)
    : QWidget(parent)
    , m_team(team)
    , m_leading(leading)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    RemoteImage::watch(this);
    resize(sizeHint());
}

void SportsScoreAccessory::setTeam(const SportsTeam &team)
{
    if (team == m_team)
        return;
    // Both differences must be taken before m_team is overwritten below.
    const bool newLogo = team.logoURL != m_team.logoURL;
    const bool newWidth = team.score != m_team.score;
    m_team = team;
    if (newLogo && isVisible())
        RemoteImageCache::shared().load(m_team.logoURL);
    if (newWidth) {
        updateGeometry();
        resize(sizeHint());
    }
    update();
}

qreal SportsScoreAccessory::scoreWidth() const
{
    // Laid out at its ideal width: a longer score widens the view, never cut or wrapped.
    return QFontMetricsF(scoreFont()).horizontalAdvance(m_team.score);
}

QSize SportsScoreAccessory::sizeHint() const
{
    const qreal height = qMax(kLogoSide, QFontMetricsF(scoreFont()).height());
    // Rounded up because toSize rounds to nearest: a score 13.3 wide needs 16 + 4 + 13.3 = 33.3,
    // which would otherwise become 33.
    return QSizeF(std::ceil(kLogoSide + kSpacing + scoreWidth()), std::ceil(height)).toSize();
}

QRectF SportsScoreAccessory::logoRect() const
{
    const qreal top = (height() - kLogoSide) / 2;
    return {m_leading ? 0 : width() - kLogoSide, top, kLogoSide, kLogoSide};
}

QRectF SportsScoreAccessory::scoreRect() const
{
    // On the trailing side the slack from rounding falls left of the score, so its gap to the logo
    // stays exact: 34 - 16 - 4 - 13.3 = 0.7.
    const qreal left = m_leading ? kLogoSide + kSpacing : width() - kLogoSide - kSpacing - scoreWidth();
    return {left, 0, scoreWidth(), qreal(height())};
}

void SportsScoreAccessory::showEvent(QShowEvent *)
{
    RemoteImageCache::shared().load(m_team.logoURL);
}

void SportsScoreAccessory::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    RemoteImage::paint(
        painter, logoRect(), m_team.logoURL, m_team.abbreviation, m_team.color.value_or(DashboardInk::muted()));
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(scoreFont());
    painter.setPen(DashboardInk::strong());
    painter.drawText(scoreRect(), Qt::AlignCenter | Qt::TextSingleLine | Qt::TextDontClip, m_team.score);
}
