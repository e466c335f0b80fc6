// The sports takeover of the opened notch: a strip along the notch with the way back and a
// game pager, and a card with the selected game's title, scoreboard, segment chips and the
// chosen panel. It fetches the shown game's detail when the game comes on screen (a fetch
// keyed by the game, cancelled when the game changes or the dashboard leaves the screen)
// and again every 20 seconds while that game is live.
#pragma once

#include "core/TaskSlot.h"
#include "services/HttpJson.h"
#include "services/SportsDetail.h"
#include "services/SportsGame.h"
#include "views/kit/DashboardBackButton.h"

#include <QList>
#include <QPointer>
#include <QWidget>
#include <optional>

class DashboardChip;
class NotchViewModel;
class SportsController;
class StyledButton;

class SportsDashboard : public QWidget
{
    Q_OBJECT

public:
    static constexpr qreal kInset = 12; // what the opened view passes
    static constexpr qint64 kTickMs = 20 * 1000;
    static constexpr qreal kStripOutdent = 4;
    static constexpr qreal kBackSide = DashboardBackButton::kSide;
    static constexpr qreal kPagerSide = 24;
    static constexpr qreal kPagerSpacing = 4;
    static constexpr qreal kCardTop = 10;
    static constexpr qreal kCardPadding = 12;
    static constexpr qreal kCardRadius = 16;
    static constexpr qreal kRowSpacing = 8;
    static constexpr qreal kLogoSide = 38;
    static constexpr qreal kScoreSize = 30;
    static constexpr qreal kStatusSize = 11;
    static constexpr qreal kScoreboardSpacing = 12;
    static constexpr qreal kScoreboardPadding = 6;
    static constexpr qreal kChipSpacing = 4;

    SportsDashboard(NotchViewModel &vm, qreal inset, QWidget *parent = nullptr);
    ~SportsDashboard() override;

    // What is shown, for tests.
    const std::optional<SportsGame> &shownGame() const { return m_game; }
    QString titleText() const;
    QString subtitleText() const;
    QString messageText() const; // without a game
    StyledButton *backButton() const { return m_back; }
    StyledButton *previousButton() const { return m_previous; }
    StyledButton *nextButton() const { return m_next; }
    const QList<DashboardChip *> &segmentChips() const { return m_segments; }
    QWidget *panel() const { return m_panel; }
    QRectF cardRect() const;
    QRectF scoreboardRect() const { return m_scoreboardRect; }
    QRectF awayRect() const;
    QRectF homeRect() const;
    QRectF scoreRect() const;
    QRectF statusRect() const;
    bool isFetchingDetail() const { return m_detailRequest.isPending(); }
    bool isTicking() const { return m_tick.isPending(); }
    int playersTeam() const { return m_playersTeam; }
    int standingsGroup() const { return m_standingsGroup; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    struct PanelKey
    {
        SportsDashboardSection section;
        QString gameId;
        GameState state;
        QString away, home;
        std::optional<GameDetail> detail;
        QList<StandingsGroup> standings;
        QSet<QString> favourites;
        int playersTeam;
        int standingsGroup;
        bool operator==(const PanelKey &other) const = default;
    };

    void refresh();
    void layoutChildren();
    void startDetail();
    void followTick();
    void rebuildPanel(bool force = false);
    void dropPanel();
    QWidget *makePanel(const SportsGame &game);
    QWidget *chipRow(const QStringList &titles, int selected, const std::function<void(int)> &choose);
    qreal stripHeight() const;

    NotchViewModel &m_vm;
    SportsController &m_sports;
    qreal m_inset;
    std::optional<SportsGame> m_game;
    StyledButton *m_back;
    StyledButton *m_previous;
    StyledButton *m_next;
    QList<DashboardChip *> m_segments;
    QPointer<QWidget> m_panel;
    std::optional<PanelKey> m_panelKey;
    QRectF m_headerRect;
    QRectF m_scoreboardRect;
    QRectF m_panelRect;
    int m_playersTeam = 0;
    int m_standingsGroup = 0;
    QString m_detailGameId;
    HttpJson::Handle m_detailRequest;
    TaskSlot m_tick;
};
