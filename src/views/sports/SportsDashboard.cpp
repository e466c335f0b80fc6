/*
 * Shows one selected game as a card with title, scoreboard, section chips and a panel, or a
 * message when there is no game. The controller holds the selection and the fetched data: the
 * pager and the section chips change it there, and refresh brings the result back by copying the
 * selected game, rebuilding the panel if its key differs, laying out and repainting. Title and
 * scoreboard are painted from rectangles that layoutChildren stores, while buttons, chips and
 * panel are child widgets. Fetching and ticking depend on visibility as well as on the game.
 */
#include "views/sports/SportsDashboard.h"

#include "model/NotchViewModel.h"
#include "services/RemoteImageCache.h"
#include "services/SportsController.h"
#include "views/kit/ContinuousShape.h"
#include "views/kit/DashboardBackButton.h"
#include "views/kit/DashboardChip.h"
#include "views/kit/DashboardInk.h"
#include "views/kit/MaybeScroll.h"
#include "views/kit/NotchIconButtonStyle.h"
#include "views/kit/PlainPressStyle.h"
#include "views/kit/RemoteImage.h"
#include "views/kit/StyledButton.h"
#include "views/kit/Symbol.h"
#include "views/kit/Typeface.h"
#include "views/notch/NotchViewing.h"
#include "views/sports/GameStatus.h"
#include "views/sports/ScoreText.h"
#include "views/sports/SportsPanels.h"
#include "views/sports/TeamColumn.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace {

QFont titleFont()
{
    return Typeface::text(13, QFont::DemiBold);
}

QFont subtitleFont()
{
    return Typeface::text(10);
}

QFont messageFont()
{
    return Typeface::text(13, QFont::Medium);
}

constexpr qreal kHeaderLineSpacing = 1;
constexpr qreal kStatusGap = 3;
constexpr qreal kPanelSpacing = 4;

} // namespace

SportsDashboard::SportsDashboard(NotchViewModel &vm, qreal inset, QWidget *parent)
    : QWidget(parent)
    , m_vm(vm)
    , m_sports(vm.sports())
    , m_inset(inset)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);

    m_back = DashboardBackButton::make(this);
    connect(m_back, &QAbstractButton::clicked, this, [this] { m_vm.closeTakeover(); });

    auto pagerButton = [this](const QString &symbol, const QString &name, int offset) {
        auto *button = new StyledButton(ButtonLabel::ofSymbol(symbol, 10, DashboardInk::secondary()),
            std::make_unique<NotchIconButtonStyle>(kPagerSide, NotchIconButtonStyle::kDefaultPressedScale), this);
        button->setFixedSize(int(kPagerSide), int(kPagerSide));
        button->setAccessibleName(name);
        connect(button, &QAbstractButton::clicked, this, [this, offset] { m_sports.select(offset); });
        return button;
    };
    m_previous = pagerButton(QStringLiteral("chevron.left"), QStringLiteral("Previous game"), -1);
    m_next = pagerButton(QStringLiteral("chevron.right"), QStringLiteral("Next game"), 1);

    // The chips stand in the order of allCases(); refresh pairs chip and section by index and
    // relies on this.
    for (SportsDashboardSection section : SportsDashboardSections::allCases()) {
        auto *chip = new DashboardChip(SportsDashboardSections::rawValue(section), false, false, this);
        connect(chip, &QAbstractButton::clicked, this, [this, section] { m_sports.setDashboardSection(section); });
        m_segments << chip;
    }

    RemoteImage::watch(this);
    NotchViewing::observe(vm, this, [this] { refresh(); });
    // Fills m_game and the panel before the first show. The widget is not visible yet, so logos,
    // detail fetch and tick wait for showEvent.
    refresh();
}

SportsDashboard::~SportsDashboard()
{
    m_detailRequest.cancel();
}

qreal SportsDashboard::stripHeight() const
{
    return m_vm.geometry().notchHeight;
}

// With an inset of 12 and a strip 32 high, the card starts at y = 32 + 10 = 42 and keeps 12 free
// at the left, right and bottom.
QRectF SportsDashboard::cardRect() const
{
    return QRectF(rect()).adjusted(m_inset, stripHeight() + kCardTop, -m_inset, -m_inset);
}

QString SportsDashboard::titleText() const
{
    return m_game ? m_game->away.name + QStringLiteral(" at ") + m_game->home.name : QString();
}

QString SportsDashboard::subtitleText() const
{
    if (!m_game)
        return {};
    QString subtitle = SportsLeagues::shortName(m_game->league);
    if (m_game->venue)
        subtitle += QStringLiteral(" · ") + *m_game->venue;
    return subtitle;
}

QString SportsDashboard::messageText() const
{
    // An error goes before the standard text, so a failed load does not read as a day without
    // games.
    return m_sports.lastError().value_or(QStringLiteral("No games today"));
}

// The ids are compared before m_game is replaced, with no game counting as an empty id. Only a
// change of id restarts the logos and the detail fetch; new data for the same game just goes
// through panel, layout and repaint.
void SportsDashboard::refresh()
{
    const std::optional<SportsGame> game = m_sports.selectedGame();
    const bool newGame = (game ? game->id : QString()) != (m_game ? m_game->id : QString());
    m_game = game;
    for (qsizetype i = 0; i < m_segments.size(); ++i)
        m_segments[i]->setSelected(SportsDashboardSections::allCases()[i] == m_sports.dashboardSection());
    // A button's label carries its own colour, so the present ink has to be set again here; the
    // painted text reads its ink at each paint.
    for (StyledButton *button : {m_previous, m_next}) {
        ButtonLabel label = button->label();
        label.color = DashboardInk::secondary();
        button->setLabel(label);
    }
    // A hidden dashboard starts nothing here: showEvent does it for whatever game m_game then
    // holds.
    if (newGame && isVisible()) {
        if (m_game) {
            TeamColumn::loadLogos(*m_game);
        }
        startDetail();
    }
    followTick();
    rebuildPanel();
    // rebuildPanel lays out only when it makes a new panel, so a changed number of games or
    // another text height still needs this call.
    layoutChildren();
    update();
}

// The detail fetch belongs to the shown game: a new game cancels the old game's fetch.
void SportsDashboard::startDetail()
{
    m_detailRequest.cancel();
    m_detailGameId = m_game ? m_game->id : QString();
    if (m_game)
        m_detailRequest = m_sports.refreshDetail(*m_game);
}

// Ticks while a game is on screen; only a live game is fetched on a tick, and those fetches
// are not cancelled with the dashboard.
void SportsDashboard::followTick()
{
    if (!m_game || !isVisible()) {
        m_tick.cancel();
        return;
    }
    // Each refresh comes through here. Leaving a pending timer alone keeps its 20 seconds running
    // instead of starting them over with every update.
    if (m_tick.isPending())
        return;
    // m_game is read when the tick fires, so paging to another game or a game going live needs no
    // new timer.
    m_tick.scheduleRepeating(kTickMs, [this] {
        if (m_game && m_game->state == GameState::live)
            m_sports.refreshDetail(*m_game);
    });
}

// Starts what refresh holds back while the dashboard is hidden. The detail is asked for at each
// show, also when the game is still the same one.
void SportsDashboard::showEvent(QShowEvent *)
{
    if (m_game) {
        TeamColumn::loadLogos(*m_game);
    }
    startDetail();
    followTick();
}

void SportsDashboard::hideEvent(QHideEvent *)
{
    m_detailRequest.cancel();
    m_tick.cancel();
}

// Makes a new panel when there is none, when the key differs or when forced. A panel works on the
// data it was made with, so anything new that makePanel reads has to go into PanelKey too;
// otherwise the old panel would stay on screen after that data changed.
void SportsDashboard::rebuildPanel(bool force)
{
    if (!m_game) {
        m_panelKey.reset();
        dropPanel();
        return;
    }
    const SportsGame &game = *m_game;
    // The scores are left out of the key: a changed score alone repaints the scoreboard and leaves
    // a scrolled list where it is.
    PanelKey key {m_sports.dashboardSection(), game.id, game.state, game.away.abbreviation, game.home.abbreviation,
        m_sports.detail(game), m_sports.standings().value(game.league), m_sports.favourites(), m_playersTeam,
        m_standingsGroup};
    // Only what a panel shows rebuilds it, so the standings placeholder's fetch is not
    // restarted by an unrelated change.
    if (!force && m_panel && m_panelKey == key)
        return;
    m_panelKey = key;
    dropPanel();
    m_panel = makePanel(game);
    // makePanel returns a widget without a parent. A child added to a window already on screen
    // stays hidden until show(), so it is placed first and shown last.
    m_panel->setParent(this);
    layoutChildren();
    m_panel->show();
}

// A chip of the panel may be the one whose click asked for the new panel: the old one goes
// once that click is over. Hiding it at once ends the standings placeholder's fetch.
void SportsDashboard::dropPanel()
{
    if (!m_panel)
        return;
    m_panel->hide();
    m_panel->deleteLater();
    // deleteLater keeps the object alive until the event loop runs again, so the QPointer would
    // not be null yet and layoutChildren would still place the old panel.
    m_panel = nullptr;
}

// Centres the chips between two stretches and reports a click as the chip's index. The row has no
// parent; the caller's layout has to take it over.
QWidget *SportsDashboard::chipRow(const QStringList &titles, int selected, const std::function<void(int)> &choose)
{
    auto *row = new QWidget;
    row->setAttribute(Qt::WA_TranslucentBackground);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(kChipSpacing);
    layout->addStretch(1);
    for (int i = 0; i < titles.size(); ++i) {
        auto *chip = new DashboardChip(titles[i], i == selected, true, row);
        // The function is captured by value, since the click comes after this call has returned.
        connect(chip, &QAbstractButton::clicked, this, [choose, i] { choose(i); });
        layout->addWidget(chip);
    }
    layout->addStretch(1);
    return row;
}

// Returns a widget without a parent that the caller must adopt. Compare, plays and players show a
// waiting text until the detail has entries for them. Standings come from a list kept per league,
// and their placeholder does the fetching itself.
QWidget *SportsDashboard::makePanel(const SportsGame &game)
{
    const std::optional<GameDetail> detail = m_sports.detail(game);
    switch (m_sports.dashboardSection()) {
    case SportsDashboardSection::compare:
        if (!detail || detail->compare.isEmpty())
            return SportsPanels::placeholder(SportsPanels::compareWaiting(game));
        return new CompareGrid(game, detail->compare);
    case SportsDashboardSection::plays:
        if (!detail || detail->plays.isEmpty())
            return SportsPanels::placeholder(SportsPanels::playsWaiting(game));
        return new MaybeScroll(new PlaysList(detail->plays));
    case SportsDashboardSection::standings: {
        const QList<StandingsGroup> groups = m_sports.standings().value(game.league);
        if (groups.isEmpty())
            return new StandingsLoader(m_sports, game.league);
        // The chosen group outlives a change of game, so it can be out of range for another
        // league: index 2 with only two groups shows index 1.
        const int shown = SportsPanels::shownGroup(m_standingsGroup, groups.size());
        auto *panel = new QWidget;
        auto *layout = new QVBoxLayout(panel);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(kPanelSpacing);
        if (groups.size() >= 2) {
            QStringList names;
            for (const StandingsGroup &group : groups)
                names << group.name;
            layout->addWidget(chipRow(names, shown, [this](int i) {
                // The member is part of the panel key, so changing it is enough for rebuildPanel
                // to see a difference.
                m_standingsGroup = i;
                rebuildPanel();
            }));
        }
        // The header stays outside the scrolled part, so the column names remain in view while the
        // rows move.
        layout->addWidget(new StandingsHeader(groups[shown].labels));
        layout->addWidget(new MaybeScroll(new StandingsRows(groups[shown], m_sports.favourites())), 1);
        return panel;
    }
    case SportsDashboardSection::players: {
        const QList<PlayerTable> tables = SportsPanels::tablesFor(game, detail, m_playersTeam);
        if (tables.isEmpty())
            return SportsPanels::placeholder(SportsPanels::playersWaiting(game));
        auto *panel = new QWidget;
        auto *layout = new QVBoxLayout(panel);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(kPanelSpacing);
        layout->addWidget(
            chipRow({game.away.abbreviation, game.home.abbreviation}, qMin(m_playersTeam, 1), [this](int i) {
                m_playersTeam = i;
                rebuildPanel();
            }));
        layout->addWidget(new MaybeScroll(new PlayerTables(tables)), 1);
        return panel;
    }
    }
    // Reached only with a section value outside the cases above, as each of them returns.
    return SportsPanels::placeholder(QString());
}

void SportsDashboard::resizeEvent(QResizeEvent *)
{
    layoutChildren();
}

QRectF SportsDashboard::awayRect() const
{
    if (!m_game)
        return {};
    const QSizeF size = TeamColumn::sizeFor(m_game->away, kLogoSide, true);
    return {m_scoreboardRect.left() + kScoreboardPadding, m_scoreboardRect.center().y() - size.height() / 2,
        size.width(), size.height()};
}

QRectF SportsDashboard::homeRect() const
{
    if (!m_game)
        return {};
    const QSizeF size = TeamColumn::sizeFor(m_game->home, kLogoSide, true);
    return {m_scoreboardRect.right() - kScoreboardPadding - size.width(),
        m_scoreboardRect.center().y() - size.height() / 2, size.width(), size.height()};
}

// Takes the room between the two team columns, less 12 on each side, and width 0 if they leave
// none. Score and status are centred as one stack: heights of 36 and 14 make 36 + 3 + 14 = 53, so
// the score starts 26.5 above the scoreboard's centre.
QRectF SportsDashboard::scoreRect() const
{
    if (!m_game)
        return {};
    const qreal left = awayRect().right() + kScoreboardSpacing;
    const qreal right = homeRect().left() - kScoreboardSpacing;
    const qreal scoreHeight = ScoreText::sizeFor(*m_game, kScoreSize).height();
    const qreal stack = scoreHeight + kStatusGap + GameStatus::sizeFor(*m_game, kStatusSize).height();
    return {left, m_scoreboardRect.center().y() - stack / 2, qMax<qreal>(0, right - left), scoreHeight};
}

QRectF SportsDashboard::statusRect() const
{
    if (!m_game)
        return {};
    const QRectF score = scoreRect();
    return {
        score.left(), score.bottom() + kStatusGap, score.width(), GameStatus::sizeFor(*m_game, kStatusSize).height()};
}

// Goes down the card with y, giving each row its height and then kRowSpacing; the panel gets what
// is left. The painting reads the rectangles stored here, so this has to run before a repaint that
// follows a new game or size.
void SportsDashboard::layoutChildren()
{
    const qreal strip = stripHeight();
    const qreal sideInset = m_inset + kStripOutdent;
    m_back->setGeometry(QRectF(sideInset, DashboardBackButton::topIn(strip), kBackSide, kBackSide).toRect());
    const bool pager = m_sports.games().size() >= 2;
    m_previous->setVisible(pager);
    m_next->setVisible(pager);
    if (pager) {
        // For a width of 400 and an inset of 12, right is 400 - 16 = 384, the next button starts
        // at 360 and the previous one at 384 - 48 - 4 = 332.
        const qreal right = width() - sideInset;
        const qreal top = DashboardBackButton::topIn(strip, kPagerSide);
        m_next->move(QPointF(right - kPagerSide, top).toPoint());
        m_previous->move(QPointF(right - 2 * kPagerSide - kPagerSpacing, top).toPoint());
    }

    const QRectF inner = cardRect().adjusted(kCardPadding, kCardPadding, -kCardPadding, -kCardPadding);
    for (DashboardChip *chip : m_segments)
        chip->setVisible(bool(m_game));
    if (!m_game) {
        // Emptied so that scoreboardRect() does not go on reporting the place of a game no longer
        // shown.
        m_headerRect = m_scoreboardRect = m_panelRect = {};
        return;
    }
    const SportsGame &game = *m_game;
    qreal y = inner.top();
    const qreal headerHeight
        = QFontMetricsF(titleFont()).height() + kHeaderLineSpacing + QFontMetricsF(subtitleFont()).height();
    m_headerRect = QRectF(inner.left(), y, inner.width(), headerHeight);
    y += headerHeight + kRowSpacing;

    const qreal teams = qMax(TeamColumn::sizeFor(game.away, kLogoSide, true).height(),
        TeamColumn::sizeFor(game.home, kLogoSide, true).height());
    // The same sum as the stack in scoreRect; both have to change together, or the status would
    // leave its row.
    const qreal middle
        = ScoreText::sizeFor(game, kScoreSize).height() + kStatusGap + GameStatus::sizeFor(game, kStatusSize).height();
    const qreal scoreboardHeight = qMax(teams, middle);
    m_scoreboardRect = QRectF(inner.left(), y, inner.width(), scoreboardHeight);
    y += scoreboardHeight + kRowSpacing;

    // Starts one gap below zero because the loop adds a gap for each chip: three chips of 50 give
    // -4 + 3 * 54 = 158, which is 150 and two gaps.
    qreal chipsWidth = -kChipSpacing;
    qreal chipsHeight = 0;
    for (DashboardChip *chip : m_segments) {
        chipsWidth += chip->width() + kChipSpacing;
        chipsHeight = qMax<qreal>(chipsHeight, chip->height());
    }
    qreal x = inner.center().x() - chipsWidth / 2;
    for (DashboardChip *chip : m_segments) {
        chip->move(QPointF(x, y + (chipsHeight - chip->height()) / 2).toPoint());
        x += chip->width() + kChipSpacing;
    }
    y += chipsHeight + kRowSpacing;

    m_panelRect = QRectF(inner.left(), y, inner.width(), qMax<qreal>(0, inner.bottom() - y));
    // The smallest whole-pixel rectangle around m_panelRect, so that rounding does not cut the
    // panel's edge.
    if (m_panel)
        m_panel->setGeometry(m_panelRect.toAlignedRect());
}

void SportsDashboard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(DashboardInk::cardFill());
    painter.drawPath(ContinuousShape::roundedRect(cardRect(), kCardRadius));

    if (!m_game) {
        painter.setFont(messageFont());
        painter.setPen(DashboardInk::secondary());
        painter.drawText(cardRect(), Qt::AlignCenter | Qt::TextWordWrap, messageText());
        return;
    }
    const QFontMetricsF title(titleFont());
    painter.setFont(titleFont());
    painter.setPen(DashboardInk::strong());
    const QRectF titleRect(m_headerRect.left(), m_headerRect.top(), m_headerRect.width(), title.height());
    painter.drawText(titleRect, Qt::AlignCenter | Qt::TextSingleLine,
        title.elidedText(titleText(), Qt::ElideRight, titleRect.width()));
    const QFontMetricsF subtitle(subtitleFont());
    painter.setFont(subtitleFont());
    painter.setPen(DashboardInk::muted());
    const QRectF subtitleRect(
        m_headerRect.left(), titleRect.bottom() + kHeaderLineSpacing, m_headerRect.width(), subtitle.height());
    painter.drawText(subtitleRect, Qt::AlignCenter | Qt::TextSingleLine,
        subtitle.elidedText(subtitleText(), Qt::ElideRight, subtitleRect.width()));

    TeamColumn::paint(painter, awayRect(), m_game->away, kLogoSide, true);
    TeamColumn::paint(painter, homeRect(), m_game->home, kLogoSide, true);
    ScoreText::paint(painter, scoreRect(), *m_game, kScoreSize);
    GameStatus::paint(painter, statusRect(), *m_game, kStatusSize);
}
