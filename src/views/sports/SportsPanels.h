// The four panels under the sports dashboard's segment chips (compared statistics, plays,
// standings, box score) and the one-line placeholder that stands in for a panel without data.
// Each is drawn from the values it is given; only the standings placeholder starts work (the
// league's standings, while it is on screen).
#pragma once

#include "services/HttpJson.h"
#include "services/SportsDetail.h"
#include "services/SportsGame.h"

#include <QLabel>
#include <QSet>
#include <QWidget>
#include <functional>
#include <optional>

class SportsController;

namespace SportsPanels {

inline constexpr qreal kPlaceholderPt = 11;

QString compareWaiting(const SportsGame &game); // "Stats arrive once the game starts" / "Loading stats…"
QString playsWaiting(const SportsGame &game);
QString playersWaiting(const SportsGame &game);
inline const QString kStandingsWaiting = QStringLiteral("Loading standings…");

QLabel *placeholder(const QString &text, QWidget *parent = nullptr);

// The players panel's tables of the chosen team (0 away, 1 home, clamped).
QList<PlayerTable> tablesFor(const SportsGame &game, const std::optional<GameDetail> &detail, int team);
// The standings group shown for a chosen position, clamped to the last.
int shownGroup(int chosen, qsizetype count);

} // namespace SportsPanels

// "Loading standings…", asking for the league's standings while it is on screen.
class StandingsLoader : public QLabel
{
    Q_OBJECT

public:
    StandingsLoader(SportsController &sports, SportsLeague league, QWidget *parent = nullptr);
    ~StandingsLoader() override;
    bool isLoading() const { return m_request.isPending(); }

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    SportsController &m_sports;
    SportsLeague m_league;
    HttpJson::Handle m_request;
};

// Three equal columns of compared statistics, away beside home.
class CompareGrid : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kColumns = 3;
    static constexpr qreal kGap = 6;
    static constexpr qreal kCellPadding = 6;
    static constexpr qreal kCellRadius = 10;
    static constexpr qreal kHairlineHeight = 22;

    CompareGrid(const SportsGame &game, const QList<StatCompare> &stats, QWidget *parent = nullptr);
    QRectF cellRect(int index) const;
    static qreal cellHeight();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    SportsGame m_game;
    QList<StatCompare> m_stats;
};

// The plays, newest first; scoring plays stand out with the running score.
class PlaysList : public QWidget
{
    Q_OBJECT

public:
    static constexpr qreal kRowSpacing = 3;
    static constexpr qreal kTimeWidth = 40;
    static constexpr qreal kItemSpacing = 8;
    static constexpr QSizeF kRowPadding {6, 3};
    static constexpr qreal kRowRadius = 8;

    explicit PlaysList(const QList<PlayEntry> &plays, QWidget *parent = nullptr);
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QList<QRectF> rowRects(qreal width) const;
    static QString runningScore(const PlayEntry &play);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    qreal rowHeight(const PlayEntry &play, qreal width) const;

    QList<PlayEntry> m_plays;
};

// A standings group: the header over ranked rows; favourites in semibold.
class StandingsRows : public QWidget
{
    Q_OBJECT

public:
    static constexpr qreal kRankWidth = 16;
    static constexpr qreal kLogoSide = 14;
    static constexpr qreal kValueWidth = 36;
    static constexpr qreal kSpacing = 6;
    static constexpr qreal kSidePadding = 6;
    static constexpr qreal kRowSpacing = 2;

    StandingsRows(const StandingsGroup &group, const QSet<QString> &favourites, QWidget *parent = nullptr);
    QSize sizeHint() const override;
    static qreal rowHeight();
    QRectF rowRect(int index) const;
    // Where the header's "#" and labels stand, shared with the rows below.
    static QRectF rankColumn(qreal width, qreal top, qreal height);
    static QRectF valueColumn(qreal width, qsizetype count, qsizetype index, qreal top, qreal height);

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    StandingsGroup m_group;
    QSet<QString> m_favourites;
};

class StandingsHeader : public QWidget
{
    Q_OBJECT

public:
    static constexpr qreal kFontPt = 9;
    explicit StandingsHeader(const QList<QString> &labels, QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QList<QString> m_labels;
};

// One team's box-score tables.
class PlayerTables : public QWidget
{
    Q_OBJECT

public:
    static constexpr qreal kTableSpacing = 6;
    static constexpr qreal kLineSpacing = 2;
    static constexpr qreal kSidePadding = 6;
    static constexpr qreal kSpacing = 6;
    static constexpr qreal kValueWidth = 36;
    static constexpr qreal kHeaderPt = 9;
    static constexpr qreal kLinePt = 11;
    static constexpr qreal kPositionPt = 8;

    explicit PlayerTables(const QList<PlayerTable> &tables, QWidget *parent = nullptr);
    QSize sizeHint() const override;
    static QString heading(const PlayerTable &table)
    {
        return table.title.isEmpty() ? QStringLiteral("Player") : table.title;
    }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QList<PlayerTable> m_tables;
};
