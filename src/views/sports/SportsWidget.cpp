/*
 * Shows the selected game on a card, with league and status above the teams and a pager below when
 * there are two or more games. refresh copies the controller's selection into m_game and runs
 * layoutChildren, which places the buttons and stores the rectangles paintEvent draws from; a
 * resize runs the same layout. The team row is painted by a button through a callback to
 * paintTeams, which works out its parts from the button's current width. Without a game the card
 * shows a message and the enabled leagues instead.
 */
#include "views/sports/SportsWidget.h"

#include "model/NotchViewModel.h"
#include "services/RemoteImageCache.h"
#include "services/SportsController.h"
#include "views/kit/DashboardInk.h"
#include "views/kit/ElidedLine.h"
#include "views/kit/NotchIconButtonStyle.h"
#include "views/kit/PlainPressStyle.h"
#include "views/kit/RemoteImage.h"
#include "views/kit/StyledButton.h"
#include "views/kit/Symbol.h"
#include "views/kit/Typeface.h"
#include "views/notch/NotchViewing.h"
#include "views/sports/GameStatus.h"
#include "views/sports/LeagueTag.h"
#include "views/sports/ScoreText.h"
#include "views/sports/TeamColumn.h"

#include <QFontMetricsF>
#include <QPainter>

namespace {

// This font and the ones below serve both measuring and painting, so a change here moves the
// layout and the drawn text together.
QFont positionFont()
{
    return Typeface::digits(SportsWidget::kPositionPt, QFont::Medium);
}

QFont messageFont()
{
    return Typeface::text(SportsWidget::kMessagePt, QFont::Medium);
}

QFont leaguesFont()
{
    return Typeface::text(SportsWidget::kLeaguesPt);
}

QFont compactTeamFont()
{
    return Typeface::text(SportsWidget::kCompactTeamPt, QFont::DemiBold);
}

QFont compactScoreFont()
{
    return Typeface::digits(SportsWidget::kCompactScorePt, QFont::Bold);
}

} // namespace

SportsWidget::SportsWidget(NotchViewModel &vm, QWidget *parent)
    : QWidget(parent)
    , m_vm(vm)
    , m_sports(vm.sports())
{
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);

    ButtonLabel teams;
    // The callback reads m_game when the button paints, so a change of game needs no new callback.
    teams.draw = [this](QPainter &painter, const QRectF &rect) { paintTeams(painter, rect); };
    m_teams = new StyledButton(teams, std::make_unique<PlainPressStyle>(), this);
    m_teams->setToolTip(QStringLiteral("Open the sports dashboard"));
    m_teams->setAccessibleName(QStringLiteral("Open the sports dashboard"));
    connect(m_teams, &QAbstractButton::clicked, this, [this] { m_vm.openTakeover(NotchViewModel::Takeover::sports); });

    auto pagerButton = [this](const QString &symbol, const QString &name, int offset) {
        auto *button = new StyledButton(ButtonLabel::ofSymbol(symbol, kPagerSymbolPt, DashboardInk::secondary()),
            std::make_unique<NotchIconButtonStyle>(kPagerButton, NotchIconButtonStyle::kDefaultPressedScale), this);
        button->setFixedSize(int(kPagerButton), int(kPagerButton));
        button->setAccessibleName(name);
        connect(button, &QAbstractButton::clicked, this, [this, offset] { m_sports.select(offset); });
        return button;
    };
    m_previous = pagerButton(QStringLiteral("chevron.left"), QStringLiteral("Previous game"), -1);
    m_next = pagerButton(QStringLiteral("chevron.right"), QStringLiteral("Next game"), 1);

    RemoteImage::watch(this);
    NotchViewing::observe(vm, this, [this] { refresh(); });
    // Fills m_game and places the children at once, without waiting for the first observed change.
    refresh();
}

void SportsWidget::showEvent(QShowEvent *)
{
    m_sports.kickRefresh();
    // refresh loads no logos while the card is hidden, so those of a game chosen meanwhile are
    // requested here.
    if (m_game) {
        TeamColumn::loadLogos(*m_game);
    }
}

void SportsWidget::refresh()
{
    const std::optional<SportsGame> game = m_sports.selectedGame();
    // Compared with the old m_game before it is replaced: logos are requested when another game is
    // selected, not when the same game merely gets a new score.
    if (game && isVisible() && (!m_game || m_game->id != game->id)) {
        TeamColumn::loadLogos(*game);
    }
    m_game = game;
    const QColor ink = DashboardInk::secondary();
    for (StyledButton *button : {m_previous, m_next}) {
        // The label is read back and only its colour replaced, which keeps the chevron and its
        // size.
        ButtonLabel label = button->label();
        label.color = ink;
        button->setLabel(label);
    }
    layoutChildren();
    update();
}

// The order matters: an error wins even after an earlier successful refresh, and "No games today"
// is said only once a refresh has taken place.
QString SportsWidget::message() const
{
    if (const std::optional<QString> &error = m_sports.lastError())
        return *error;
    if (!m_sports.lastRefresh())
        return QStringLiteral("Checking today's games…");
    return QStringLiteral("No games today");
}

QString SportsWidget::leaguesLine() const
{
    QStringList names;
    for (SportsLeague league : m_sports.enabledLeagues())
        names << SportsLeagues::shortName(league);
    return names.join(QStringLiteral(" · "));
}

QString SportsWidget::positionText() const
{
    if (m_sports.games().size() < 2)
        return {};
    // The index counts from zero, so index 1 among five games reads "2 of 5".
    return QStringLiteral("%1 of %2").arg(m_sports.selectedIndex() + 1).arg(m_sports.games().size());
}

void SportsWidget::resizeEvent(QResizeEvent *)
{
    layoutChildren();
}

// Heights are added up first so that the whole stack can be centred, then y walks down through
// header, teams and pager. It must run after each change of m_game or of the size, as painting
// relies on the stored rectangles and on the button's width.
void SportsWidget::layoutChildren()
{
    const QRectF content = QRectF(rect()).marginsRemoved(kPadding);
    const bool pager = m_game && m_sports.games().size() >= 2;
    m_teams->setVisible(bool(m_game));
    m_previous->setVisible(pager);
    m_next->setVisible(pager);
    // Cleared on each pass and set again only if the text has room; paintEvent skips the position
    // while this is empty.
    m_positionRect = {};
    if (!m_game) {
        m_tagRect = m_statusRect = {};
        m_emptyRect = content;
        return;
    }
    const SportsGame &game = *m_game;
    const QSizeF tag = LeagueTag::sizeFor(game.league);
    const QSizeF status = GameStatus::sizeFor(game, kStatusSize);
    const qreal headerHeight = qMax(tag.height(), status.height());
    // As wide as the teams button will be, once placed on whole pixels.
    const qreal teamsWidth = QRectF(content.left(), 0, content.width(), 1).toAlignedRect().width();
    // The mode is asked for the coming width, not through isCompact, which would still read the
    // button's previous width. Compact takes two text lines; otherwise the taller of the two
    // columns decides.
    const qreal teamsHeight = compactFor(teamsWidth)
        ? 2 * qMax(QFontMetricsF(compactTeamFont()).height(), QFontMetricsF(compactScoreFont()).height())
        : qMax(TeamColumn::sizeFor(game.away, logoSideFor(teamsWidth), false).height(),
            TeamColumn::sizeFor(game.home, logoSideFor(teamsWidth), false).height());
    const qreal pagerHeight = pager ? kPagerButton : 0;
    const qreal total = headerHeight + kRowSpacing + teamsHeight + (pager ? kRowSpacing + pagerHeight : 0);
    // Content taller than the card starts at the top edge and runs over at the bottom, so the
    // header stays in view.
    qreal y = content.top() + qMax<qreal>(0, (content.height() - total) / 2);

    m_tagRect = QRectF(content.left(), y + (headerHeight - tag.height()) / 2, tag.width(), tag.height());
    // The tag keeps its full width and the status gets what is left, down to zero.
    const qreal statusWidth = qMin(status.width(), qMax<qreal>(0, content.width() - tag.width() - kHeaderSpacing));
    m_statusRect
        = QRectF(content.right() - statusWidth, y + (headerHeight - status.height()) / 2, statusWidth, status.height());
    y += headerHeight + kRowSpacing;

    const QRectF teams(content.left(), y, content.width(), teamsHeight);
    ButtonLabel label = m_teams->label();
    label.drawSize = teams.size();
    m_teams->setLabel(label);
    m_teams->setGeometry(teams.toAlignedRect());
    y += teamsHeight + kRowSpacing;

    if (pager) {
        const QString position = positionText();
        const QFontMetricsF metrics(positionFont());
        // A card too narrow for "2 of 5" between the chevrons keeps the chevrons.
        qreal textWidth = metrics.horizontalAdvance(position);
        // With the text at zero width, the row closes up to the two buttons and their gaps, and is
        // centred as such.
        if (2 * kPagerButton + 2 * kPagerSpacing + textWidth > content.width())
            textWidth = 0;
        const qreal rowWidth = 2 * kPagerButton + 2 * kPagerSpacing + textWidth;
        qreal x = content.center().x() - rowWidth / 2;
        m_previous->move(QPointF(x, y).toPoint());
        x += kPagerButton + kPagerSpacing;
        if (textWidth > 0)
            m_positionRect = QRectF(x, y + (kPagerButton - metrics.height()) / 2, textWidth, metrics.height());
        x += textWidth + kPagerSpacing;
        m_next->move(QPointF(x, y).toPoint());
    }
}

// Whether both columns, two gaps and the score fit in the width at this logo size. A scheduled
// game counts at full width, any other at the smallest scale ScoreText allows. m_game must be set,
// which the callers check first.
bool SportsWidget::teamsFit(qreal side, qreal width) const
{
    const qreal score = ScoreText::sizeFor(*m_game, kScoreSize).width()
        * (m_game->state == GameState::scheduled ? 1 : ScoreText::kMinimumScale);
    return TeamColumn::sizeFor(m_game->away, side, false).width()
        + TeamColumn::sizeFor(m_game->home, side, false).width() + 2 * kTeamsSpacing + score
        <= width;
}

// The largest logo that fits, found by stepping down one unit at a time from kLogoSide. The
// minimum is returned even if it does not fit either; compactFor tells that case apart.
qreal SportsWidget::logoSideFor(qreal width) const
{
    if (!m_game)
        return kLogoSide;
    qreal side = kLogoSide;
    while (side > kMinimumLogoSide && !teamsFit(side, width))
        side -= 1;
    return side;
}

bool SportsWidget::compactFor(qreal width) const
{
    return m_game && !teamsFit(kMinimumLogoSide, width);
}

// Valid once layoutChildren has placed the button, since its width is what is measured.
qreal SportsWidget::logoSide() const
{
    return logoSideFor(m_teams->width());
}

bool SportsWidget::isCompact() const
{
    return compactFor(m_teams->width());
}

// This and the two rectangles below are in the teams button's coordinates, not the card's, and are
// empty without a game or in compact form.
QRectF SportsWidget::awayRect() const
{
    if (!m_game || isCompact())
        return {};
    const QSizeF size = TeamColumn::sizeFor(m_game->away, logoSide(), false);
    return {0, (m_teams->height() - size.height()) / 2, size.width(), size.height()};
}

QRectF SportsWidget::homeRect() const
{
    if (!m_game || isCompact())
        return {};
    const QSizeF size = TeamColumn::sizeFor(m_game->home, logoSide(), false);
    return {m_teams->width() - size.width(), (m_teams->height() - size.height()) / 2, size.width(), size.height()};
}

QRectF SportsWidget::scoreRect() const
{
    if (!m_game || isCompact())
        return {};
    const qreal left = awayRect().right() + kTeamsSpacing;
    const qreal right = homeRect().left() - kTeamsSpacing;
    // Columns that meet or overlap give a zero width, never a negative one.
    return {left, 0, qMax<qreal>(0, right - left), qreal(m_teams->height())};
}

void SportsWidget::paintTeams(QPainter &painter, const QRectF &rect) const
{
    if (!m_game)
        return;
    if (isCompact()) {
        paintCompactTeams(painter, rect);
        return;
    }
    painter.save();
    // The column and score rectangles start at the button's origin, so the painter is moved to
    // where the label is drawn.
    painter.translate(rect.topLeft());
    TeamColumn::paint(painter, awayRect(), m_game->away, logoSide(), false);
    TeamColumn::paint(painter, homeRect(), m_game->home, logoSide(), false);
    ScoreText::paint(painter, scoreRect(), *m_game, kScoreSize);
    painter.restore();
}

void SportsWidget::paintCompactTeams(QPainter &painter, const QRectF &rect) const
{
    // Away over home, each team's abbreviation at the left and its score at the right; a game
    // not started shows no score.
    painter.save();
    const QFont teamFont = compactTeamFont(), scoreFont = compactScoreFont();
    const qreal line = qMax(QFontMetricsF(teamFont).height(), QFontMetricsF(scoreFont).height());
    const bool scored = m_game->state != GameState::scheduled;
    // The two rows meet at the centre: with the centre at 30 and lines of 14, they span 16 to 30
    // and 30 to 44.
    qreal y = rect.center().y() - line;
    for (const SportsTeam *team : {&m_game->away, &m_game->home}) {
        const QRectF row(rect.left(), y, rect.width(), line);
        qreal scoreWidth = 0;
        if (scored) {
            painter.setFont(scoreFont);
            painter.setPen(DashboardInk::strong());
            scoreWidth = QFontMetricsF(scoreFont).horizontalAdvance(team->score);
            painter.drawText(row, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, team->score);
        }
        painter.setFont(teamFont);
        painter.setPen(DashboardInk::secondary());
        // The abbreviation gives way to the score and is cut short before it; scoreWidth stays
        // zero for a scheduled game, which leaves it the whole row.
        drawElidedLine(painter, row.adjusted(0, 0, -(scoreWidth > 0 ? scoreWidth + kHeaderSpacing : 0), 0),
            Qt::AlignLeft | Qt::AlignVCenter, team->abbreviation);
        y += line;
    }
    painter.restore();
}

void SportsWidget::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (m_game) {
        LeagueTag::paint(painter, m_tagRect, m_game->league);
        GameStatus::paint(painter, m_statusRect, *m_game, kStatusSize);
        if (!m_positionRect.isEmpty()) {
            painter.setFont(positionFont());
            painter.setPen(DashboardInk::muted());
            painter.drawText(m_positionRect, Qt::AlignCenter | Qt::TextSingleLine, positionText());
        }
        return;
    }
    // The empty state: symbol, message and leagues, centred as a group.
    const QRectF area = m_emptyRect;
    const qreal symbolSide = Symbol::side(kEmptySymbolPt);
    const QFontMetricsF messageMetrics(messageFont());
    // The very tall rectangle leaves only the width as a limit, so the result is the height of the
    // wrapped message. Font, width and wrapping must match the drawing below, or the text would
    // not fit its place.
    const QRectF messageBounds
        = messageMetrics.boundingRect(QRectF(0, 0, area.width(), 1e6), Qt::AlignHCenter | Qt::TextWordWrap, message());
    const QFontMetricsF leaguesMetrics(leaguesFont());
    // Adds up the same parts and gaps, in the same order, as the drawing below steps through.
    const qreal total = symbolSide + kRowSpacing + messageBounds.height() + kRowSpacing + leaguesMetrics.height();
    qreal y = area.top() + qMax<qreal>(0, (area.height() - total) / 2);
    Symbol::paint(painter, QStringLiteral("sportscourt"),
        QRectF(area.center().x() - symbolSide / 2, y, symbolSide, symbolSide), kEmptySymbolPt,
        DashboardInk::secondary());
    y += symbolSide + kRowSpacing;
    painter.setFont(messageFont());
    painter.setPen(DashboardInk::secondary());
    painter.drawText(QRectF(area.left(), y, area.width(), messageBounds.height()),
        Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, message());
    y += messageBounds.height() + kRowSpacing;
    painter.setFont(leaguesFont());
    painter.setPen(DashboardInk::muted());
    // Kept to one line and shortened with an ellipsis, as the total above allows a single line's
    // height for the leagues.
    painter.drawText(QRectF(area.left(), y, area.width(), leaguesMetrics.height()),
        Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine,
        leaguesMetrics.elidedText(leaguesLine(), Qt::ElideRight, area.width()));
}
