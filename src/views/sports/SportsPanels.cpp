/*
 * Supplies the contents of the dashboard's sections: waiting texts, a grid of compared statistics,
 * a list of plays, standings with their header, and player tables. The widgets paint from the data
 * given at construction, and the drawing goes through shared font and line helpers. The lists take
 * their size hints from the same height functions as their painting, so the two have to change
 * together. Network work hangs on visibility: the standings placeholder fetches, and the standings
 * rows load logos, when they are shown.
 */
#include "views/sports/SportsPanels.h"

#include "services/RemoteImageCache.h"
#include "services/SportsController.h"
#include "views/kit/ContinuousShape.h"
#include "views/kit/DashboardInk.h"
#include "views/kit/Ink.h"
#include "views/kit/RemoteImage.h"
#include "views/kit/Typeface.h"

#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

namespace {

QFont textFont(qreal size, QFont::Weight weight = QFont::Normal)
{
    return Typeface::text(size, weight);
}

QFont digits(qreal size, QFont::Weight weight = QFont::Normal)
{
    return Typeface::digits(size, weight);
}

// Elides with the font the painter has at the moment of the call, so callers must set the font
// first; otherwise the text is measured and drawn in the font of the piece before.
void drawLine(QPainter &painter, const QRectF &rect, const QString &text, Qt::Alignment alignment)
{
    const QString shown = QFontMetricsF(painter.font()).elidedText(text, Qt::ElideRight, rect.width());
    painter.drawText(rect, alignment | Qt::AlignVCenter | Qt::TextSingleLine, shown);
}

// A compared value: shrinks to 70 % before it is cut.
void drawValue(QPainter &painter, const QRectF &rect, const QString &text)
{
    QFont value = digits(14, QFont::Bold);
    // A text 100 wide in a place of 80 is drawn at 14 * 0.8 = 11.2. In a place of 50 the scale
    // stops at 0.7, which gives 9.8, and drawLine shortens the rest.
    const qreal natural = QFontMetricsF(value).horizontalAdvance(text);
    if (natural > rect.width() && natural > 0)
        value = digits(14 * qMax(0.7, rect.width() / natural), QFont::Bold);
    // The painter is left with this font, so a caller has to set its own again before drawing
    // anything else.
    painter.setFont(value);
    drawLine(painter, rect, text, Qt::AlignHCenter);
}

constexpr qreal kValuePt = 14;
constexpr qreal kSideLabelPt = 8;
constexpr qreal kStatLabelPt = 9;

// The height of one compared side: value, a gap of 1, team label. It is measured at the full value
// size, so a shrunk value does not move the rows.
qreal sideHeight()
{
    return QFontMetricsF(digits(kValuePt, QFont::Bold)).height() + 1
        + QFontMetricsF(textFont(kSideLabelPt, QFont::DemiBold)).height();
}

} // namespace

namespace SportsPanels {

// Each state other than scheduled gets the loading text, even when a detail has arrived but its
// list is empty. The two functions below follow the same rule.
QString compareWaiting(const SportsGame &game)
{
    return game.state == GameState::scheduled ? QStringLiteral("Stats arrive once the game starts")
                                              : QStringLiteral("Loading stats…");
}

QString playsWaiting(const SportsGame &game)
{
    return game.state == GameState::scheduled ? QStringLiteral("Play-by-play starts with the game")
                                              : QStringLiteral("Loading plays…");
}

QString playersWaiting(const SportsGame &game)
{
    return game.state == GameState::scheduled ? QStringLiteral("Box score starts with the game")
                                              : QStringLiteral("Loading players…");
}

QLabel *placeholder(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    // Keeps Qt from guessing rich text, so a character such as < appears as it is.
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    label->setFont(Typeface::text(kPlaceholderPt));
    label->setAttribute(Qt::WA_TranslucentBackground);
    QPalette palette = label->palette();
    // QLabel draws plain text in the WindowText role. The colour is read once, when the label is
    // made.
    palette.setColor(QPalette::WindowText, DashboardInk::muted());
    label->setPalette(palette);
    label->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    return label;
}

// A team of 0 or less means away, and a larger number means home. Tables are matched by
// abbreviation, so a table whose team is written differently from the game's is left out; with no
// match the result is empty and the dashboard shows the waiting text.
QList<PlayerTable> tablesFor(const SportsGame &game, const std::optional<GameDetail> &detail, int team)
{
    const QString key = qMin(team, 1) <= 0 ? game.away.abbreviation : game.home.abbreviation;
    QList<PlayerTable> tables;
    if (detail) {
        for (const PlayerTable &table : detail->players) {
            if (table.team == key)
                tables << table;
        }
    }
    return tables;
}

// Brings a stored choice into range: 3 with two groups gives 1, and a negative one gives 0. An
// empty list also gives 0, which is no valid index there, so callers have to test for emptiness
// first.
int shownGroup(int chosen, qsizetype count)
{
    return count <= 0 ? 0 : qBound(0, chosen, int(count) - 1);
}

} // namespace SportsPanels

// Standings placeholder -----------------------------------------------------------------------

StandingsLoader::StandingsLoader(SportsController &sports, SportsLeague league, QWidget *parent)
    : QLabel(parent)
    , m_sports(sports)
    , m_league(league)
{
    // A throwaway placeholder supplies text, font, colours and size policy, so this label looks
    // like the other waiting texts. It has no parent to delete it, hence the delete at the end.
    QLabel *look = SportsPanels::placeholder(SportsPanels::kStandingsWaiting);
    setText(look->text());
    setTextFormat(Qt::PlainText);
    setAlignment(look->alignment());
    setFont(look->font());
    setPalette(look->palette());
    setSizePolicy(look->sizePolicy());
    setAttribute(Qt::WA_TranslucentBackground);
    delete look;
}

StandingsLoader::~StandingsLoader()
{
    m_request.cancel();
}

// Starts the fetch only once the label is on screen, and drops an earlier request so that
// m_request stands for the latest one. The label does not show the result itself: the dashboard
// reads the standings from the controller and puts a table in its place.
void StandingsLoader::showEvent(QShowEvent *)
{
    m_request.cancel();
    m_request = m_sports.refreshStandings(m_league);
}

void StandingsLoader::hideEvent(QHideEvent *)
{
    m_request.cancel();
}

// Compare -------------------------------------------------------------------------------------

CompareGrid::CompareGrid(const SportsGame &game, const QList<StatCompare> &stats, QWidget *parent)
    : QWidget(parent)
    , m_game(game)
    , m_stats(stats)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

// Padding, statistic label, a gap of 4, the higher of divider and side, padding. paintEvent walks
// down the cell in the same steps, so a change here needs one there.
qreal CompareGrid::cellHeight()
{
    return kCellPadding + QFontMetricsF(textFont(kStatLabelPt, QFont::DemiBold)).height() + 4
        + qMax(kHairlineHeight, sideHeight()) + kCellPadding;
}

// Fills rows from left to right: with three columns, index 4 lands in row 1, column 1. The gaps
// between columns are taken off before the width is divided, and a column is at least 10 wide.
// Rows keep their height however low the widget is.
QRectF CompareGrid::cellRect(int index) const
{
    const qreal columnWidth = qMax<qreal>(10, (width() - (kColumns - 1) * kGap) / kColumns);
    const int row = index / kColumns, column = index % kColumns;
    return {column * (columnWidth + kGap), row * (cellHeight() + kGap), columnWidth, cellHeight()};
}

void CompareGrid::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QFont statLabel = textFont(kStatLabelPt, QFont::DemiBold);
    const QFont sideLabel = textFont(kSideLabelPt, QFont::DemiBold);
    const qreal valueHeight = QFontMetricsF(digits(kValuePt, QFont::Bold)).height();
    for (int i = 0; i < m_stats.size(); ++i) {
        const StatCompare &stat = m_stats[i];
        const QRectF cell = cellRect(i);
        painter.setPen(Qt::NoPen);
        painter.setBrush(DashboardInk::cellFill());
        painter.drawPath(ContinuousShape::roundedRect(cell, kCellRadius));

        qreal y = cell.top() + kCellPadding;
        const qreal labelHeight = QFontMetricsF(statLabel).height();
        painter.setFont(statLabel);
        painter.setPen(DashboardInk::muted());
        drawLine(painter, QRectF(cell.left(), y, cell.width(), labelHeight), stat.label.toUpper(), Qt::AlignHCenter);
        y += labelHeight + 4;

        const qreal rowHeight = qMax(kHairlineHeight, sideHeight());
        // One unit is kept for the divider: a cell 101 wide gives two halves of 50, with the line
        // from 50 to 51.
        const qreal half = (cell.width() - 1) / 2;
        // Sides and divider are each centred in the row, so the lower of them sits in the middle
        // of the other.
        const qreal sideTop = y + (rowHeight - sideHeight()) / 2;
        const auto side = [&](qreal left, const QString &value, const QString &label) {
            painter.setPen(DashboardInk::strong());
            drawValue(painter, QRectF(left, sideTop, half, valueHeight), value);
            painter.setFont(sideLabel);
            painter.setPen(DashboardInk::muted());
            drawLine(painter, QRectF(left, sideTop + valueHeight + 1, half, QFontMetricsF(sideLabel).height()), label,
                Qt::AlignHCenter);
        };
        side(cell.left(), stat.away, m_game.away.abbreviation);
        painter.fillRect(QRectF(cell.left() + half, y + (rowHeight - kHairlineHeight) / 2, 1, kHairlineHeight),
            Ink::glass ? Ink::primary(0.1) : QColor::fromRgbF(1, 1, 1, 0.1));
        side(cell.left() + half + 1, stat.home, m_game.home.abbreviation);
    }
}

// Plays ---------------------------------------------------------------------------------------

namespace {

// rowHeight and paintEvent both use this font. The bolder text of a scoring play can wrap sooner,
// so measuring it in the normal weight could give too low a row.
QFont playFont(const PlayEntry &play)
{
    return textFont(11, play.scoring ? QFont::DemiBold : QFont::Normal);
}

QFont clockFont()
{
    return digits(10, QFont::DemiBold);
}

QFont periodFont()
{
    return textFont(8);
}

QFont runningFont()
{
    return digits(10, QFont::Bold);
}

} // namespace

PlaysList::PlaysList(const QList<PlayEntry> &plays, QWidget *parent)
    : QWidget(parent)
    , m_plays(plays)
{
    setAttribute(Qt::WA_TranslucentBackground);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Wrapping makes the height depend on the width, so layouts are told to ask heightForWidth.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

// Empty for a play that does not score or has no away score. Callers take empty to mean that no
// score is drawn and leave its room to the text.
QString PlaysList::runningScore(const PlayEntry &play)
{
    if (!play.scoring || play.awayScore.isEmpty())
        return {};
    return play.awayScore + QStringLiteral("\u2013") + play.homeScore;
}

qreal PlaysList::rowHeight(const PlayEntry &play, qreal width) const
{
    const QString score = runningScore(play);
    const qreal scoreWidth = score.isEmpty() ? 0 : QFontMetricsF(runningFont()).horizontalAdvance(score) + kItemSpacing;
    // Has to match the text's place in paintEvent: the row without its padding, the time column, a
    // gap and the score with its gap. The floor of 10 keeps the measuring width positive in a very
    // narrow list.
    const qreal textWidth = qMax<qreal>(10, width - 2 * kRowPadding.width() - kTimeWidth - kItemSpacing - scoreWidth);
    // The measuring rectangle is 1e6 high so that only the width limits the text. With a line
    // spacing of 13, a text that wraps to 39 is held to 26.
    const QFontMetricsF metrics(playFont(play));
    // At most two lines.
    const qreal textHeight
        = qMin(metrics.boundingRect(QRectF(0, 0, textWidth, 1e6), Qt::TextWordWrap, play.text).height(),
            2 * metrics.lineSpacing());
    // The time column can be higher than a one-line text. Without a clock the period moves up into
    // the clock's line, so no second line is counted.
    qreal timeHeight = QFontMetricsF(clockFont()).height();
    if (!play.clock.isEmpty())
        timeHeight += QFontMetricsF(periodFont()).height();
    return std::ceil(qMax(textHeight, timeHeight) + 2 * kRowPadding.height());
}

// Stacks the rows from y = 0. Both the height and the painting come from here, and the gap after
// the last row belongs to no rectangle, so the list ends exactly at that row's bottom.
QList<QRectF> PlaysList::rowRects(qreal width) const
{
    QList<QRectF> rects;
    qreal y = 0;
    for (const PlayEntry &play : m_plays) {
        const qreal height = rowHeight(play, width);
        rects << QRectF(0, y, width, height);
        y += height + kRowSpacing;
    }
    return rects;
}

int PlaysList::heightForWidth(int width) const
{
    const QList<QRectF> rects = rowRects(width);
    return rects.isEmpty() ? 0 : int(std::ceil(rects.last().bottom()));
}

QSize PlaysList::sizeHint() const
{
    // The height is worked out for the present width, but for no less than 200, so a list that is
    // still narrow does not ask for the height of heavily wrapped rows.
    const int width = qMax(200, this->width());
    return {width, heightForWidth(width)};
}

void PlaysList::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QList<QRectF> rects = rowRects(width());
    for (int i = 0; i < m_plays.size(); ++i) {
        const PlayEntry &play = m_plays[i];
        const QRectF row = rects[i];
        if (play.scoring) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(DashboardInk::cellFill());
            painter.drawPath(ContinuousShape::roundedRect(row, kRowRadius));
        }
        const QRectF inner
            = row.adjusted(kRowPadding.width(), kRowPadding.height(), -kRowPadding.width(), -kRowPadding.height());
        // The time column: the clock over the period, or the period alone in the clock's place.
        const QFontMetricsF clockMetrics(clockFont());
        painter.setFont(clockFont());
        painter.setPen(DashboardInk::secondary());
        const QRectF clockRect(inner.left(), inner.top(), kTimeWidth, clockMetrics.height());
        drawLine(painter, clockRect, play.clock.isEmpty() ? play.period : play.clock, Qt::AlignRight);
        if (!play.clock.isEmpty()) {
            painter.setFont(periodFont());
            painter.setPen(DashboardInk::muted());
            drawLine(painter,
                QRectF(inner.left(), clockRect.bottom(), kTimeWidth, QFontMetricsF(periodFont()).height()), play.period,
                Qt::AlignRight);
        }
        // Moves left past the score, if there is one, so that the text ends kItemSpacing before
        // it.
        qreal right = inner.right();
        const QString score = runningScore(play);
        if (!score.isEmpty()) {
            const QFontMetricsF metrics(runningFont());
            const qreal width = metrics.horizontalAdvance(score);
            painter.setFont(runningFont());
            painter.setPen(Ink::accent());
            painter.drawText(QRectF(right - width, inner.top(), width, metrics.height()),
                Qt::AlignRight | Qt::AlignTop | Qt::TextSingleLine, score);
            right -= width + kItemSpacing;
        }
        const qreal left = inner.left() + kTimeWidth + kItemSpacing;
        painter.setFont(playFont(play));
        painter.setPen(play.scoring ? DashboardInk::strong() : DashboardInk::secondary());
        // Text beyond the height that rowHeight granted is cut by the clip. Saving and restoring
        // confines the clip to this text; left in place, it would hide the following rows.
        painter.save();
        const QRectF textRect(left, inner.top(), qMax<qreal>(0, right - left), inner.height());
        painter.setClipRect(textRect);
        painter.drawText(textRect, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, play.text);
        painter.restore();
    }
}

// Standings -----------------------------------------------------------------------------------

namespace {

QFont headerFont()
{
    return textFont(StandingsHeader::kFontPt, QFont::DemiBold);
}

QFont rowFont(bool favourite)
{
    return textFont(11, favourite ? QFont::DemiBold : QFont::Normal);
}

QFont rowDigits(bool favourite)
{
    return digits(11, favourite ? QFont::DemiBold : QFont::Normal);
}

} // namespace

StandingsRows::StandingsRows(const StandingsGroup &group, const QSet<QString> &favourites, QWidget *parent)
    : QWidget(parent)
    , m_group(group)
    , m_favourites(favourites)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    RemoteImage::watch(this);
}

// Measured in the normal weight for favourites as well, so all rows are equally high and rowRect
// can multiply by the index. A text height of 14 beside a logo of 16 would give 16 + 4 = 20.
qreal StandingsRows::rowHeight()
{
    return std::ceil(qMax(QFontMetricsF(rowFont(false)).height(), kLogoSide) + 4);
}

QSize StandingsRows::sizeHint() const
{
    const qsizetype count = m_group.rows.size();
    // One gap fewer than rows, and none for an empty group: five rows of 20 with gaps of 2 would
    // need 100 + 8 = 108.
    return {200, int(count * rowHeight() + qMax<qsizetype>(0, count - 1) * kRowSpacing)};
}

QRectF StandingsRows::rowRect(int index) const
{
    return {0, index * (rowHeight() + kRowSpacing), qreal(width()), rowHeight()};
}

QRectF StandingsRows::rankColumn(qreal, qreal top, qreal height)
{
    return {kSidePadding, top, kRankWidth, height};
}

// Counts from the right edge: the last column ends at the side padding, and each earlier one lies
// a value width and a gap further left. Of three columns, index 0 ends two such steps before the
// last. Header and rows both call this with the number of labels, which keeps each label above its
// values.
QRectF StandingsRows::valueColumn(qreal width, qsizetype count, qsizetype index, qreal top, qreal height)
{
    const qreal right = width - kSidePadding - (count - 1 - index) * (kValueWidth + kSpacing);
    return {right - kValueWidth, top, kValueWidth, height};
}

// Loading is requested here rather than in paintEvent, which runs far more often.
void StandingsRows::showEvent(QShowEvent *)
{
    for (const StandingsRow &row : m_group.rows)
        RemoteImageCache::shared().load(row.logoURL);
}

void StandingsRows::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qsizetype columns = m_group.labels.size();
    for (int i = 0; i < m_group.rows.size(); ++i) {
        const StandingsRow &row = m_group.rows[i];
        const bool favourite = m_favourites.contains(row.abbreviation);
        const QRectF rect = rowRect(i);
        painter.setFont(rowDigits(favourite));
        painter.setPen(DashboardInk::muted());
        drawLine(painter, rankColumn(width(), rect.top(), rect.height()), QString::number(row.rank), Qt::AlignRight);
        const qreal logoLeft = kSidePadding + kRankWidth + kSpacing;
        RemoteImage::paint(painter, QRectF(logoLeft, rect.center().y() - kLogoSide / 2, kLogoSide, kLogoSide),
            row.logoURL, row.abbreviation, DashboardInk::muted());
        const qreal nameLeft = logoLeft + kLogoSide + kSpacing;
        // The name ends a gap before the first value column, or at the side padding when there are
        // no columns. Only the column's left edge matters, so top and height are passed as 0.
        const qreal nameRight
            = columns > 0 ? valueColumn(width(), columns, 0, 0, 0).left() - kSpacing : width() - kSidePadding;
        painter.setFont(rowFont(favourite));
        painter.setPen(DashboardInk::strong());
        drawLine(painter, QRectF(nameLeft, rect.top(), qMax<qreal>(0, nameRight - nameLeft), rect.height()), row.name,
            Qt::AlignLeft);
        painter.setFont(rowDigits(favourite));
        // Rows may have fewer or more values than there are labels: missing ones leave their
        // column empty, and surplus ones are not drawn.
        for (qsizetype v = 0; v < qMin(columns, row.values.size()); ++v)
            drawLine(
                painter, valueColumn(width(), columns, v, rect.top(), rect.height()), row.values[v], Qt::AlignRight);
    }
}

StandingsHeader::StandingsHeader(const QList<QString> &labels, QWidget *parent)
    : QWidget(parent)
    , m_labels(labels)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QSize StandingsHeader::sizeHint() const
{
    return {200, int(std::ceil(QFontMetricsF(headerFont()).height()))};
}

void StandingsHeader::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setFont(headerFont());
    painter.setPen(DashboardInk::muted());
    const qreal h = height();
    drawLine(painter, StandingsRows::rankColumn(width(), 0, h), QStringLiteral("#"), Qt::AlignRight);
    // Equal to logoLeft in the rows, so "Team" begins above the logos and not above the names.
    const qreal teamLeft = StandingsRows::kSidePadding + StandingsRows::kRankWidth + StandingsRows::kSpacing;
    const qsizetype columns = m_labels.size();
    const qreal teamRight = columns > 0
        ? StandingsRows::valueColumn(width(), columns, 0, 0, h).left() - StandingsRows::kSpacing
        : width() - StandingsRows::kSidePadding;
    drawLine(
        painter, QRectF(teamLeft, 0, qMax<qreal>(0, teamRight - teamLeft), h), QStringLiteral("Team"), Qt::AlignLeft);
    for (qsizetype i = 0; i < columns; ++i)
        drawLine(painter, StandingsRows::valueColumn(width(), columns, i, 0, h), m_labels[i], Qt::AlignRight);
}

// Players -------------------------------------------------------------------------------------

namespace {

qreal lineHeight()
{
    return std::ceil(QFontMetricsF(textFont(PlayerTables::kLinePt)).height() + 2);
}

qreal headerHeight()
{
    return std::ceil(QFontMetricsF(textFont(PlayerTables::kHeaderPt, QFont::DemiBold)).height());
}

// Each line brings the gap above it, so a table without lines is just its header. A header of 10
// and three lines of 14 with gaps of 2 would make 10 + 3 * 16 = 58. paintEvent advances y by the
// same steps.
qreal tableHeight(const PlayerTable &table)
{
    return headerHeight() + table.lines.size() * (PlayerTables::kLineSpacing + lineHeight());
}

} // namespace

PlayerTables::PlayerTables(const QList<PlayerTable> &tables, QWidget *parent)
    : QWidget(parent)
    , m_tables(tables)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QSize PlayerTables::sizeHint() const
{
    qreal height = 0;
    for (const PlayerTable &table : m_tables)
        height += tableHeight(table);
    // Gaps count only between tables. paintEvent adds one after the last table too, but nothing is
    // drawn below it.
    height += qMax<qsizetype>(0, m_tables.size() - 1) * kTableSpacing;
    return {200, int(std::ceil(height))};
}

void PlayerTables::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const qreal left = kSidePadding, right = width() - kSidePadding;
    auto valueRect = [&](qsizetype count, qsizetype index, qreal top, qreal height) {
        // Counted from the right as in the standings, but with this widget's own widths; the last
        // column ends at right.
        const qreal end = right - (count - 1 - index) * (kValueWidth + kSpacing);
        return QRectF(end - kValueWidth, top, kValueWidth, height);
    };
    qreal y = 0;
    for (const PlayerTable &table : m_tables) {
        const qsizetype columns = table.labels.size();
        // Depends on the table's own labels, so a table with fewer columns leaves more room for
        // the names.
        const qreal valuesLeft = columns > 0 ? valueRect(columns, 0, 0, 0).left() - kSpacing : right;
        painter.setFont(textFont(kHeaderPt, QFont::DemiBold));
        painter.setPen(DashboardInk::muted());
        drawLine(
            painter, QRectF(left, y, qMax<qreal>(0, valuesLeft - left), headerHeight()), heading(table), Qt::AlignLeft);
        for (qsizetype i = 0; i < columns; ++i)
            drawLine(painter, valueRect(columns, i, y, headerHeight()), table.labels[i], Qt::AlignRight);
        y += headerHeight();
        for (const PlayerLine &line : table.lines) {
            y += kLineSpacing;
            const QRectF row(left, y, right - left, lineHeight());
            const QFont nameFont = textFont(kLinePt);
            painter.setFont(nameFont);
            painter.setPen(DashboardInk::strong());
            const qreal nameRoom = qMax<qreal>(0, valuesLeft - left);
            // Shortened here and not by drawLine, because the width that is really drawn decides
            // where the position starts.
            const QString name = QFontMetricsF(nameFont).elidedText(line.name, Qt::ElideRight, nameRoom);
            const qreal nameWidth = QFontMetricsF(nameFont).horizontalAdvance(name);
            painter.drawText(QRectF(left, row.top(), nameWidth, row.height()),
                Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, name);
            // The position is dropped when the name leaves no room: with left at 8, a name 60 wide
            // and a gap of 4, the values have to begin beyond 72.
            if (!line.position.isEmpty() && left + nameWidth + kSpacing < valuesLeft) {
                painter.setFont(textFont(kPositionPt, QFont::DemiBold));
                painter.setPen(DashboardInk::muted());
                drawLine(painter,
                    QRectF(
                        left + nameWidth + kSpacing, row.top(), valuesLeft - left - nameWidth - kSpacing, row.height()),
                    line.position, Qt::AlignLeft);
            }
            painter.setFont(digits(kLinePt));
            painter.setPen(DashboardInk::strong());
            for (qsizetype i = 0; i < qMin(columns, line.values.size()); ++i)
                drawLine(painter, valueRect(columns, i, row.top(), row.height()), line.values[i], Qt::AlignRight);
            y += lineHeight();
        }
        y += kTableSpacing;
    }
}
