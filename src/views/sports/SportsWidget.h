// The Nook's sports card: the selected game (league, status, both teams and the score) with a
// pager through the day's games; a click on the teams opens the sports dashboard. Without a
// game it says whether scores are still coming, that there are none, or why they are not.
// Coming on screen asks the controller for a refresh.
#pragma once

#include "services/SportsGame.h"

#include <QWidget>
#include <optional>

class NotchViewModel;
class SportsController;
class StyledButton;

class SportsWidget : public QWidget
{
    Q_OBJECT

public:
    static constexpr QMarginsF kPadding {8, 6, 8, 6};
    static constexpr qreal kRowSpacing = 5;
    static constexpr qreal kHeaderSpacing = 6;
    static constexpr qreal kTeamsSpacing = 8;
    static constexpr qreal kLogoSide = 30;
    // A narrow card draws the logos smaller, down to this, to keep the score between them; a
    // card narrower still lists the teams on two lines, each with its score.
    static constexpr qreal kMinimumLogoSide = 18;
    static constexpr qreal kCompactTeamPt = 11;
    static constexpr qreal kCompactScorePt = 13;
    static constexpr qreal kScoreSize = 21;
    static constexpr qreal kStatusSize = 10;
    static constexpr qreal kPagerSpacing = 6;
    static constexpr qreal kPagerButton = 18;
    static constexpr qreal kPagerSymbolPt = 9;
    static constexpr qreal kPositionPt = 10;
    static constexpr qreal kEmptySymbolPt = 19;
    static constexpr qreal kMessagePt = 11;
    static constexpr qreal kLeaguesPt = 9;

    explicit SportsWidget(NotchViewModel &vm, QWidget *parent = nullptr);

    // What is shown, for tests.
    const std::optional<SportsGame> &shownGame() const { return m_game; }
    QString message() const; // the empty state's
    QString leaguesLine() const;
    QString positionText() const; // "2 of 5"; empty without a pager
    StyledButton *teamsButton() const { return m_teams; }
    StyledButton *previousButton() const { return m_previous; }
    StyledButton *nextButton() const { return m_next; }
    QRectF tagRect() const { return m_tagRect; }
    QRectF statusRect() const { return m_statusRect; }
    QRectF positionRect() const { return m_positionRect; }
    // Inside the teams button.
    QRectF awayRect() const;
    QRectF homeRect() const;
    QRectF scoreRect() const;
    // The logos' side, and whether the teams are listed on two lines instead.
    qreal logoSide() const;
    bool isCompact() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void refresh();
    void layoutChildren();
    void paintTeams(QPainter &painter, const QRectF &rect) const;
    void paintCompactTeams(QPainter &painter, const QRectF &rect) const;
    // Whether the two team columns with logos of `side` and the score fit across `width`.
    bool teamsFit(qreal side, qreal width) const;
    qreal logoSideFor(qreal width) const;
    bool compactFor(qreal width) const;

    NotchViewModel &m_vm;
    SportsController &m_sports;
    std::optional<SportsGame> m_game;
    StyledButton *m_teams;
    StyledButton *m_previous;
    StyledButton *m_next;
    QRectF m_tagRect;
    QRectF m_statusRect;
    QRectF m_positionRect;
    QRectF m_emptyRect;
};
