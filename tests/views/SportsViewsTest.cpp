// The sports views: the small parts, the closed notch's score, the Nook card and the dashboard,
// drawn from the controller's render fixture, and the dashboard's fetches over a local server.
#include "NotchViewsFixture.h"
#include "services/ArtworkLoader.h"
#include "services/RemoteImageCache.h"
#include "services/SportsController.h"
#include "support/FakeHttpServer.h"
#include "support/Wait.h"
#include "views/kit/LayoutFaults.h"

#include "views/kit/DashboardChip.h"
#include "views/kit/DashboardInk.h"
#include "views/kit/RemoteImage.h"
#include "views/kit/StyledButton.h"
#include "views/notch/ClosedView.h"
#include "views/notch/CutoutRow.h"
#include "views/sports/GameStatus.h"
#include "views/sports/LeagueTag.h"
#include "views/sports/ScoreText.h"
#include "views/sports/SportsContent.h"
#include "views/sports/SportsDashboard.h"
#include "views/sports/SportsPanels.h"
#include "views/sports/SportsScoreAccessory.h"
#include "views/sports/SportsWidget.h"
#include "views/sports/TeamColumn.h"
#include <QBuffer>

namespace {

// The default size of card(). The right-edge check in the pager test measures against this width,
// so it holds only for a card made at this size.
constexpr QSize kCardSize {300, 124};

// The views read the one shared controller. A test therefore sets games, section and settings
// first, makes the view, and after a later change runs the due work with clock().runDue() before
// reading the view again.
class SportsViews : public NotchViewsFixture
{
protected:
    // The fixtures are served over plain http on this machine, which only tests allow.
    SportsViews() { ArtworkLoader::setLoopbackHttpAllowed(true); }
    // The switch is static and outlives the fixture object, so it is turned back here; otherwise
    // plain http would stay allowed for the tests that run after this one.
    ~SportsViews() override { ArtworkLoader::setLoopbackHttpAllowed(false); }

    SportsController &sports() { return SportsController::shared(); }

    // The card is already shown when it is returned, so callers can read its rectangles and pixels
    // at once. State that the first layout needs must be set before the call.
    std::unique_ptr<SportsWidget> card(QSize size = kCardSize)
    {
        auto view = std::make_unique<SportsWidget>(*vm);
        view->resize(size);
        showOffscreen(*view);
        return view;
    }

    // Status and takeover are set before the view is made, because the size is asked of the model
    // afterwards. The panel must be open first: a click that asks for the takeover while it is
    // closed does nothing, as the paging test checks.
    std::unique_ptr<SportsDashboard> dashboard()
    {
        vm->setStatus(NotchStatus::opened);
        vm->openTakeover(NotchViewModel::Takeover::sports);
        auto view = std::make_unique<SportsDashboard>(*vm, SportsDashboard::kInset);
        view->resize(vm->contentSize(NotchStatus::opened).toSize());
        showOffscreen(*view);
        return view;
    }

    // Builds a game with empty scores and no league set, so it keeps the default league. Tests
    // that need scores fill them in themselves.
    static SportsGame game(const char *id, GameState state, const char *away = "LAL", const char *home = "BOS")
    {
        SportsGame g;
        g.id = QString::fromLatin1(id);
        g.state = state;
        // Any state other than live reads "Final", a scheduled game included, so tests about a
        // game without detail text clear this field.
        g.detail = state == GameState::live ? QStringLiteral("3rd - 5:10") : QStringLiteral("Final");
        g.away.abbreviation = QString::fromLatin1(away);
        g.away.name = QStringLiteral("Away");
        g.home.abbreviation = QString::fromLatin1(home);
        g.home.name = QStringLiteral("Home");
        return g;
    }
};

// Works on the static size functions and on chips that are never shown, so no games or settings
// are needed.
TEST_F(SportsViews, PartsKeepTheirSizesAcrossStates)
{
    EXPECT_EQ(LeagueTag::text(SportsLeague::ucl), QStringLiteral("CHAMPIONS LEAGUE"));
    EXPECT_EQ(LeagueTag::text(SportsLeague::ncaab), QStringLiteral("NCAA BASKETBALL"));

    // The two flags are selected and compact, in that order. A selected chip must measure the same
    // as an unselected one, or choosing a segment would shift its neighbours.
    const DashboardChip regular(QStringLiteral("Compare"), false, false);
    const DashboardChip selected(QStringLiteral("Compare"), true, false);
    const DashboardChip compact(QStringLiteral("Compare"), false, true);
    EXPECT_EQ(regular.size(), selected.size());
    EXPECT_LT(compact.width(), regular.width());
    EXPECT_LT(compact.height(), regular.height());

    SportsTeam team;
    team.abbreviation = QStringLiteral("KC");
    // The logo side of 30 plus 12 gives 42, because "KC" itself is narrower than that.
    EXPECT_EQ(TeamColumn::sizeFor(team, 30, true).width(), 42) << "narrow abbreviations: logo plus 12";
    EXPECT_EQ(TeamColumn::sizeFor(team, 30, true), TeamColumn::sizeFor(team, 30, false)) << "no record, two items";
    // The flag asks for the record line, but room is kept only when the team has a record. With
    // "2-0" set, the same two calls differ in height.
    team.record = QStringLiteral("2-0");
    EXPECT_GT(TeamColumn::sizeFor(team, 30, true).height(), TeamColumn::sizeFor(team, 30, false).height());

    // The scheduled game gets a score on purpose. It must still measure narrower than the final
    // game, whose scores are empty here, so the state decides what is laid out and not the score
    // field.
    SportsGame scheduled = game("s", GameState::scheduled);
    scheduled.away.score = QStringLiteral("99");
    const SportsGame final = game("f", GameState::final);
    EXPECT_LT(ScoreText::sizeFor(scheduled, 21).width(), ScoreText::sizeFor(final, 21).width()) << "vs, not scores";
    // Two six-digit scores in a width of 1 would need a scale far below the limit, so the floor is
    // returned instead of something unreadably small.
    SportsGame wide = final;
    wide.away.score = wide.home.score = QStringLiteral("123456");
    EXPECT_EQ(ScoreText::fitScale(wide, 21, 1), ScoreText::kMinimumScale);
    // Spare room does not enlarge the score: with 200 to fill, the scale stops at 1.
    EXPECT_EQ(ScoreText::fitScale(final, 21, 200), 1);

    const QRectF place(0, 0, 120, 20);
    EXPECT_TRUE(GameStatus::dotRect(place, final, 10).isEmpty());
    // The dot measures 5.5, which is why the live game without text below takes a width of 6 whole
    // pixels.
    EXPECT_EQ(GameStatus::dotRect(place, game("l", GameState::live), 10).size(), QSizeF(5.5, 5.5));
    SportsGame silentLive = game("l", GameState::live);
    silentLive.detail.clear();
    SportsGame silentFinal = final;
    silentFinal.detail.clear();
    EXPECT_EQ(GameStatus::sizeFor(silentLive, 10).width(), 6) << "the dot alone, without a gap";
    EXPECT_EQ(GameStatus::sizeFor(silentFinal, 10).width(), 0) << "no dot, no room";
}

TEST_F(SportsViews, TheCardShowsTheSelectedGameWithItsPager)
{
    ScopedRenderMode render;
    // The fixture supplies three games with the NBA one first. It is applied before card(), so the
    // first layout already has a game to show.
    sports().applyFixture();
    auto view = card();
    const QImage picture = renderToPng(*view, QStringLiteral("sports-card"), Qt::black);
    EXPECT_EQ(view->positionText(), QStringLiteral("1 of 3"));
    EXPECT_EQ(view->tagRect().left(), SportsWidget::kPadding.left()) << "the league at the left edge";
    // A tolerance of 1 is enough here because only rounding can part the status from the padding
    // edge.
    EXPECT_NEAR(view->statusRect().right(), kCardSize.width() - SportsWidget::kPadding.right(), 1)
        << "the status at the right edge";
    EXPECT_LT(view->awayRect().right(), view->scoreRect().left());
    EXPECT_LT(view->scoreRect().right(), view->homeRect().left());
    // The team and score rectangles are relative to the teams button, not to the card: they start
    // at 0 and end at the button's width. Reading a pixel from the picture therefore needs the
    // button's position added, as is done for the logo below.
    EXPECT_EQ(view->awayRect().left(), 0);
    EXPECT_EQ(view->homeRect().right(), view->teamsButton()->width());

    // The status rectangle is already in the card's coordinates, so its dot can be sampled without
    // an offset. The size passed must be the one the card draws with, or the dot would be looked
    // for in the wrong place.
    const QRectF dot = GameStatus::dotRect(view->statusRect(), *view->shownGame(), SportsWidget::kStatusSize);
    EXPECT_TRUE(near(pixelAt(picture, dot.center()), DashboardInk::liveDot(), 20)) << "the red live dot";
    // The away logo's monogram circle takes the Lakers' purple at 0.45 over black.
    const QPointF logo = view->teamsButton()->geometry().topLeft()
        + TeamColumn::logoRect(view->awayRect(), view->shownGame()->away, SportsWidget::kLogoSide, false).topLeft()
        + QPointF(4, SportsWidget::kLogoSide / 2);
    // The sample lies 4 in from the logo's left edge at half its height, which is inside the
    // circle but away from the letters in its middle.
    const QColor purple = pixelAt(picture, logo);
    // Purple is tested by order, with blue and red both above green, so small changes in blending
    // do not break the check.
    EXPECT_GT(purple.blue(), purple.green());
    EXPECT_GT(purple.red(), purple.green());
}

TEST_F(SportsViews, TheCardPagesAndOpensTheDashboard)
{
    ScopedRenderMode render;
    sports().applyFixture();
    auto view = card();
    view->nextButton()->click();
    // The click may leave work queued, so it is run before the card's text is read.
    clock().runDue();
    EXPECT_EQ(sports().selectedGameID(), QStringLiteral("fixture-nfl"));
    EXPECT_EQ(view->positionText(), QStringLiteral("2 of 3"));
    // Two clicks come before a single run of the due work: from game 2 to game 1, then round to
    // game 3. Each step must start from the current selection and not from the text last shown.
    view->previousButton()->click();
    view->previousButton()->click();
    clock().runDue();
    EXPECT_EQ(view->positionText(), QStringLiteral("3 of 3")) << "wraps past the first game";
    renderToPng(*view, QStringLiteral("sports-card-final"), Qt::black);

    // The same click is tried with the panel closed and then opened, to show that the card itself
    // leaves the takeover alone until there is a panel to fill.
    view->teamsButton()->click();
    EXPECT_EQ(vm->nookTakeover(), std::nullopt) << "not while the panel is closed";
    vm->setStatus(NotchStatus::opened);
    view->teamsButton()->click();
    EXPECT_EQ(vm->nookTakeover(), NotchViewModel::Takeover::sports);
}

TEST_F(SportsViews, TheEmptyCardSaysWhyAndNamesTheLeagues)
{
    // This id names no league the card can show, so its line falls back to the four names expected
    // below instead of staying blank.
    settings().setSportsLeagues({"cricket"});
    auto view = card();
    EXPECT_FALSE(view->shownGame());
    EXPECT_FALSE(view->teamsButton()->isVisible());
    EXPECT_EQ(view->message(), QStringLiteral("Checking today's games…"));
    EXPECT_EQ(view->leaguesLine(), QStringLiteral("NBA · NFL · MLB · NHL"));
    renderToPng(*view, QStringLiteral("sports-card-empty"), Qt::black);

    // No due work is run between this change and the check, so the line has to follow the setting
    // at once.
    settings().setSportsLeagues({"epl"});
    EXPECT_EQ(view->leaguesLine(), QStringLiteral("Premier League"));
    FakeHttpServer server;
    // The address is set before sports are switched on, so a fetch started by the switch goes to
    // the local server.
    settings().setSportsServiceURL(server.baseUrl());
    settings().setShowSports(true);
    server.setDefault(HttpResponse::json(R"({"events": []})"));
    bool over = false;
    // The callback only marks the end of the refresh, whether it succeeded or failed; the outcome
    // is read from the card's message. The flag is cleared again before the second refresh, or
    // that wait would pass at once.
    sports().refreshScoreboards([&] { over = true; });
    ASSERT_TRUE(waitUntil([&] { return over; }));
    clock().runDue();
    EXPECT_EQ(view->message(), QStringLiteral("No games today"));
    // The list was already empty after the first answer, so this shows that a failure takes
    // precedence over the "No games today" text.
    server.setDefault(HttpResponse::withStatus(500));
    over = false;
    sports().refreshScoreboards([&] { over = true; });
    ASSERT_TRUE(waitUntil([&] { return over; }));
    clock().runDue();
    EXPECT_EQ(view->message(), QStringLiteral("The scores service refused the request."));
}

TEST_F(SportsViews, TheScoreAccessoryPutsTheLogoOutside)
{
    ScopedRenderMode render;
    sports().applyFixture();
    // A copy, so both accessories can be built from its two teams without depending on the
    // controller's list afterwards.
    const SportsGame nba = sports().games().first();
    SportsScoreAccessory leading(nba.away, true);
    SportsScoreAccessory trailing(nba.home, false);
    for (SportsScoreAccessory *view : {&leading, &trailing}) {
        view->resize(view->sizeHint());
        showOffscreen(*view);
    }
    const QImage left = renderToPng(leading, QStringLiteral("sports-accessory-leading"), Qt::black);
    renderToPng(trailing, QStringLiteral("sports-accessory-trailing"), Qt::black);
    // The leading half has its logo left of the score and the trailing half has it on the right,
    // so the two scores face the housing between them.
    EXPECT_LT(leading.logoRect().right(), leading.scoreRect().left());
    EXPECT_GT(trailing.logoRect().left(), trailing.scoreRect().right());
    EXPECT_EQ(leading.logoRect().size(), QSizeF(16, 16));
    EXPECT_EQ(leading.size(), trailing.size()) << "same fonts and spacing, scores of equal width";
    // Five left of the centre of a 16 wide logo is 3 inside its edge, on the circle and beside the
    // letters.
    EXPECT_GT(pixelAt(left, leading.logoRect().center() - QPointF(5, 0)).blue(), 40) << "tinted with the team colour";

    SportsTeam colourless = nba.away;
    colourless.color.reset();
    colourless.score = QStringLiteral("7");
    // Taken before the new team is set, because setTeam has to resize the view itself: nothing
    // here calls resize afterwards. Going to the single digit "7" must make it narrower.
    const QSize before = leading.size();
    leading.setTeam(colourless);
    EXPECT_LT(leading.width(), before.width()) << "the score is laid out at its ideal width";
    const QImage grey = renderToPng(leading, QStringLiteral("sports-accessory-no-colour"), Qt::black);
    const QColor tint = pixelAt(grey, leading.logoRect().center() - QPointF(5, 0));
    // The grey of 0.55 drawn at 0.45 over black gives 0.2475, about 63 of 255 in each channel, and
    // 12 either way is accepted.
    EXPECT_TRUE(near(tint, QColor::fromRgbF(0.55 * 0.45, 0.55 * 0.45, 0.55 * 0.45), 12)) << "the muted grey";
}

TEST_F(SportsViews, TheClosedNotchShowsBothScoresBesideTheHousing)
{
    ScopedRenderMode render;
    // The views are registered, the setting is on and the games are in place before the root is
    // made, so the closed notch can choose the sports score when it is built.
    SportsContent::registerViews();
    settings().setShowSports(true);
    sports().applyFixture();
    makeRoot();
    clock().runDue();
    auto *view = root->findChild<ClosedView *>();
    ASSERT_TRUE(view);
    EXPECT_EQ(view->accessory(), ClosedView::Accessory::sportsScore);
    // The cast gives null for an empty half as well as for a widget of another kind, so the one
    // assertion below covers both.
    auto *away = qobject_cast<SportsScoreAccessory *>(view->row().leading());
    auto *home = qobject_cast<SportsScoreAccessory *>(view->row().trailing());
    ASSERT_TRUE(away && home);
    EXPECT_EQ(away->team().abbreviation, QStringLiteral("LAL"));
    EXPECT_EQ(home->team().abbreviation, QStringLiteral("BOS"));
    picture(QStringLiteral("sports-closed-notch"));

    // One score is changed in copies of the game and of the list, and the whole list is then
    // handed back. The check afterwards reads through the old "home" pointer, so the row must keep
    // its accessories when only the score changes.
    SportsGame later = sports().games().first();
    later.home.score = QStringLiteral("111");
    QList<SportsGame> games = sports().games();
    games[0] = later;
    sports().setGamesForTesting(games);
    clock().runDue();
    EXPECT_EQ(home->team().score, QStringLiteral("111")) << "updated in place";
}

TEST_F(SportsViews, TheDashboardDrawsEachSegment)
{
    ScopedRenderMode render;
    sports().applyFixture();
    auto view = dashboard();
    // Asserted rather than expected, because the loop below indexes all four chips.
    ASSERT_EQ(view->segmentChips().size(), 4);
    EXPECT_EQ(view->titleText(), QStringLiteral("Lakers at Celtics"));
    EXPECT_EQ(view->subtitleText(), QStringLiteral("NBA · TD Garden"));
    EXPECT_TRUE(view->previousButton()->isVisible());
    EXPECT_LT(view->backButton()->geometry().right(), view->previousButton()->geometry().left());
    EXPECT_LT(view->awayRect().right(), view->scoreRect().left());
    // The allowance of 1 lets the two rectangles touch after rounding.
    EXPECT_LT(view->scoreRect().bottom(), view->statusRect().top() + 1) << "the status under the score";

    const struct
    {
        SportsDashboardSection section;
        const char *picture;
    } cases[] = {
        {SportsDashboardSection::compare, "sports-dashboard-compare"},
        {SportsDashboardSection::plays, "sports-dashboard-plays"},
        {SportsDashboardSection::standings, "sports-dashboard-standings"},
        {SportsDashboardSection::players, "sports-dashboard-players"},
    };
    for (const auto &c : cases) {
        // The section's enum value is used as the chip's index, so the chips must stand in the
        // order of the enum. Inserting a section in one place only would break this.
        view->segmentChips()[int(c.section)]->click();
        clock().runDue();
        EXPECT_EQ(sports().dashboardSection(), c.section);
        // Checks all four chips on each pass, so a chip that stays selected after another is
        // chosen is caught too.
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(view->segmentChips()[i]->isSelected(), i == int(c.section));
        renderToPng(*view, QString::fromLatin1(c.picture), Qt::black);
        // The panel is asked for again on each pass, since a new section brings a different panel
        // and an earlier pointer may be stale.
        ASSERT_TRUE(view->panel());
        EXPECT_GT(view->panel()->geometry().top(), view->segmentChips().first()->geometry().bottom());
    }

    // Compare: six cells, two full rows of three.
    sports().setDashboardSection(SportsDashboardSection::compare);
    // Here the section was set on the controller and not by a chip, so the dashboard must follow
    // the controller whoever changes it.
    clock().runDue();
    auto *grid = qobject_cast<CompareGrid *>(view->panel());
    ASSERT_TRUE(grid);
    // Cells are numbered along the rows: 0 to 2 share the first row, and 3 begins the second at
    // the left edge.
    EXPECT_EQ(grid->cellRect(2).top(), grid->cellRect(0).top());
    EXPECT_GT(grid->cellRect(3).top(), grid->cellRect(0).bottom());
    EXPECT_EQ(grid->cellRect(3).left(), 0);

    // Players: the team chips; the home chip shows the home team's table.
    sports().setDashboardSection(SportsDashboardSection::players);
    clock().runDue();
    QList<DashboardChip *> chips = view->panel()->findChildren<DashboardChip *>();
    ASSERT_EQ(chips.size(), 2);
    EXPECT_EQ(chips[0]->title(), QStringLiteral("LAL"));
    chips[1]->click();
    // Index 0 is the away team and 1 the home team. The choice takes effect with the click,
    // without running due work.
    EXPECT_EQ(view->playersTeam(), 1);
    // The chips are looked up again because the click may rebuild the panel, which would leave the
    // old pointers hanging.
    chips = view->panel()->findChildren<DashboardChip *>();
    EXPECT_TRUE(chips[1]->isSelected());

    // Standings: one chip per conference.
    sports().setDashboardSection(SportsDashboardSection::standings);
    clock().runDue();
    chips = view->panel()->findChildren<DashboardChip *>();
    ASSERT_EQ(chips.size(), 2);
    EXPECT_EQ(chips[1]->title(), QStringLiteral("Western Conference"));
    chips[1]->click();
    renderToPng(*view, QStringLiteral("sports-dashboard-standings-west"), Qt::black);
    // Read as an index into the conferences, so the second chip gives 1.
    EXPECT_EQ(view->standingsGroup(), 1);

    view->backButton()->click();
    EXPECT_EQ(vm->nookTakeover(), std::nullopt);
}

TEST_F(SportsViews, PanelsWaitInWordsThatFollowTheGame)
{
    const SportsGame scheduled = game("s", GameState::scheduled);
    const SportsGame live = game("l", GameState::live);
    EXPECT_EQ(SportsPanels::compareWaiting(scheduled), QStringLiteral("Stats arrive once the game starts"));
    EXPECT_EQ(SportsPanels::playsWaiting(scheduled), QStringLiteral("Play-by-play starts with the game"));
    EXPECT_EQ(SportsPanels::playersWaiting(scheduled), QStringLiteral("Box score starts with the game"));
    EXPECT_EQ(SportsPanels::compareWaiting(live), QStringLiteral("Loading stats…"));
    EXPECT_EQ(SportsPanels::playsWaiting(live), QStringLiteral("Loading plays…"));
    EXPECT_EQ(SportsPanels::playersWaiting(live), QStringLiteral("Loading players…"));
    // With two groups, a wanted index of 2 comes back as 1. With no groups the answer is 0 and not
    // -1, so a caller must still check for an empty list before using it.
    EXPECT_EQ(SportsPanels::shownGroup(2, 2), 1);
    EXPECT_EQ(SportsPanels::shownGroup(0, 0), 0);

    GameDetail detail;
    // One table, for the away team of game() and with an empty title. Tables are matched to a team
    // by abbreviation, so asking for team 1, which is BOS, finds nothing.
    detail.players = {{"LAL", "", {"PTS"}, {{"1", "A", "", {"3"}}}}};
    EXPECT_EQ(SportsPanels::tablesFor(live, detail, 0).size(), 1);
    EXPECT_TRUE(SportsPanels::tablesFor(live, detail, 1).isEmpty()) << "no home table: the placeholder";
    EXPECT_TRUE(SportsPanels::tablesFor(live, detail, 7).isEmpty()) << "clamped to the home team";
    // The table's title is empty, so the heading falls back to a general word.
    EXPECT_EQ(PlayerTables::heading(detail.players.first()), QStringLiteral("Player"));
    // The last two fields are the away and the home score. Both are needed: with one missing, the
    // whole text is left out rather than shown as half a score.
    EXPECT_EQ(PlaysList::runningScore({"p", "", "", "t", true, "", "3"}), QString()) << "no away score";
    EXPECT_EQ(PlaysList::runningScore({"p", "", "", "t", true, "101", "98"}), QStringLiteral("101–98"));
}

TEST_F(SportsViews, TheDashboardWithoutGamesShowsItsMessageOnly)
{
    // Nothing is fetched in this test, yet the dashboard says there are no games, where the card
    // in the same position says it is still checking.
    auto view = dashboard();
    EXPECT_EQ(view->messageText(), QStringLiteral("No games today"));
    EXPECT_FALSE(view->previousButton()->isVisible());
    EXPECT_FALSE(view->panel());
    // The chips still exist without games and are only hidden, so code that walks them needs no
    // special case.
    for (DashboardChip *chip : view->segmentChips())
        EXPECT_FALSE(chip->isVisible());
    // Without a game there is nothing to ask for again, so the timer must not run.
    EXPECT_FALSE(view->isTicking());
    renderToPng(*view, QStringLiteral("sports-dashboard-empty"), Qt::black);
}

TEST_F(SportsViews, TwoLogosOfOneAddressMakeOneDownloadAndAFailureIsAskedAgain)
{
    FakeHttpServer server;
    QImage green(32, 32, QImage::Format_RGB32);
    // A plain colour in a format without alpha, so any point of the drawn picture can be compared
    // with exactly this green.
    green.fill(QColor(0, 200, 0));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    green.save(&buffer, "PNG");
    // The json helper serves here only as a successful answer that carries the PNG bytes.
    server.route("/bos.png", HttpResponse::json(png));
    server.route("/missing.png", HttpResponse::withStatus(404, "<html>gone</html>"));
    const QUrl logo(server.baseUrl() + QStringLiteral("/bos.png"));

    // Both views are shown before the event loop gets a turn, so the second asks for the address
    // while the first download is still under way. The single request counted below proves that
    // they share it.
    RemoteImage first(logo, QStringLiteral("BOS"), Qt::gray, 30);
    RemoteImage second(logo, QStringLiteral("BOS"), Qt::gray, 30);
    showOffscreen(first);
    showOffscreen(second);
    ASSERT_TRUE(waitUntil([&] { return !RemoteImageCache::shared().image(logo).isNull(); }));
    EXPECT_EQ(server.requests().size(), 1);
    for (RemoteImage *view : {&first, &second}) {
        const QImage picture = renderToPng(*view, QStringLiteral("sports-remote-image"), Qt::black);
        EXPECT_TRUE(near(pixelAt(picture, QPointF(15, 15)), QColor(0, 200, 0))) << "the downloaded picture";
    }

    const QUrl missing(server.baseUrl() + QStringLiteral("/missing.png"));
    RemoteImage broken(missing, QStringLiteral("NYK"), QColor(0, 0, 255), 30);
    showOffscreen(broken);
    // The count covers the whole server: one request for the shared picture and one for the
    // missing one.
    ASSERT_TRUE(server.waitForRequests(2));
    // The server seeing the request does not mean that the client has handled the answer. The
    // failure must be over before the view is drawn and shown again, or the last step could meet a
    // download still in flight.
    ASSERT_TRUE(waitUntil([&] { return !RemoteImageCache::shared().isInFlight(missing); }));
    const QImage monogram = renderToPng(broken, QStringLiteral("sports-remote-image-missing"), Qt::black);
    // Blue at 0.45 over black is 114.75, rounded to 115. The point is near the circle's left edge,
    // clear of the letters.
    EXPECT_TRUE(near(pixelAt(monogram, QPointF(4, 15)), QColor(0, 0, qRound(255 * 0.45)), 12)) << "the tinted circle";
    // Hiding and showing makes the view ask afresh, so a failed address must not be remembered as
    // settled.
    broken.hide();
    broken.show();
    ASSERT_TRUE(server.waitForRequests(3)) << "shown again, asked again";
}

class SportsDashboardFetches : public SportsViews
{
protected:
    // The base constructor has already allowed plain http and the server member already exists
    // when this body runs, so its address is valid.
    SportsDashboardFetches() { settings().setSportsServiceURL(server.baseUrl()); }

    // Counts the detail requests for one game. The query must match exactly, so a request with any
    // further parameter would not be counted.
    int summaryRequests(const QByteArray &event) const
    {
        int count = 0;
        for (const HttpRequest &request : server.requests())
            count += request.path.endsWith("/summary") && request.query == "event=" + event ? 1 : 0;
        return count;
    }

    // Views made in a test body are destroyed before this member, so the server outlives the
    // fetches they hold open.
    FakeHttpServer server;
};

TEST_F(SportsDashboardFetches, ALiveGameIsFetchedWhenShownAndOnEveryTick)
{
    // A stalled answer keeps the fetch open, so the checks can see it in progress. The games name
    // no league, so this path relies on the default being the NBA.
    server.route("/apis/site/v2/sports/basketball/nba/summary", HttpResponse::stall());
    // The live game stands first and is the one the dashboard opens on; the final one is reached
    // by paging.
    sports().setGamesForTesting({game("live", GameState::live), game("done", GameState::final, "SF", "PIT")});
    auto view = dashboard();
    ASSERT_TRUE(server.waitForRequests(1));
    EXPECT_EQ(summaryRequests("live"), 1);
    EXPECT_TRUE(view->isFetchingDetail());
    EXPECT_TRUE(view->isTicking());

    // The first request is still unanswered at this point, and the tick must ask again all the
    // same.
    clock().advance(SportsDashboard::kTickMs);
    ASSERT_TRUE(server.waitForRequests(2));
    EXPECT_EQ(summaryRequests("live"), 2);

    // Paging cancels the shown game's fetch and starts the next game's; a final game is not
    // fetched again on ticks.
    view->nextButton()->click();
    clock().runDue();
    ASSERT_TRUE(server.waitForRequests(3));
    EXPECT_EQ(summaryRequests("done"), 1);
    // Three ticks would give three more requests if a final game were asked about repeatedly.
    clock().advance(3 * SportsDashboard::kTickMs);
    // The absence of a request cannot be waited for, so this condition is never met and the wait
    // simply runs out, giving an unwanted request time to arrive before the counts are read.
    waitUntil([] { return false; }, 100);
    EXPECT_EQ(summaryRequests("done"), 1);
    EXPECT_EQ(summaryRequests("live"), 2);

    // Leaving the screen must stop the open fetch and the timer together, or a hidden dashboard
    // would go on asking.
    view->hide();
    EXPECT_FALSE(view->isFetchingDetail());
    EXPECT_FALSE(view->isTicking());
}

TEST_F(SportsDashboardFetches, TheStandingsPlaceholderFetchesOnlyWhileOnScreen)
{
    server.route("/apis/v2/sports/basketball/nba/standings", HttpResponse::stall());
    // The detail is answered at once while the standings stall, so only the standings fetch stays
    // open.
    server.route("/apis/site/v2/sports/basketball/nba/summary", HttpResponse::json("{}"));
    sports().setGamesForTesting({game("final", GameState::final)});
    // Chosen before the dashboard is made, so its first panel is already the loading placeholder.
    sports().setDashboardSection(SportsDashboardSection::standings);
    auto view = dashboard();
    auto *loader = qobject_cast<StandingsLoader *>(view->panel());
    ASSERT_TRUE(loader);
    EXPECT_EQ(loader->text(), QStringLiteral("Loading standings…"));
    // Looks for the path instead of counting, because the detail request may arrive before or
    // after the one for the standings.
    ASSERT_TRUE(waitUntil([this] {
        for (const HttpRequest &request : server.requests()) {
            if (request.path.endsWith("/standings"))
                return true;
        }
        return false;
    }));
    EXPECT_TRUE(loader->isLoading());
    // The guarded pointer turns null when the widget is deleted. The placeholder may be deleted at
    // once or a little later, and the check below accepts either, testing for null before it asks.
    const QPointer<StandingsLoader> leaving(loader);
    sports().setDashboardSection(SportsDashboardSection::compare);
    clock().runDue();
    EXPECT_TRUE(!leaving || !leaving->isLoading()) << "its fetch ends as it leaves the screen";
    EXPECT_FALSE(qobject_cast<StandingsLoader *>(view->panel()));
}

} // namespace

TEST_F(SportsViews, ASqueezedCardKeepsTheScoreWholeAndItsTextsApart)
{
    // From the narrowest card of a full Nook on a small screen to a roomy one, for a live game
    // among several and one not started: the scores whole, no text cut without "…" or over
    // another or under a pager button.
    const auto scored = [](SportsGame g) {
        // The game is taken by value, so the scores go into a copy. They are needed because game()
        // leaves them empty.
        g.away.score = QStringLiteral("104");
        g.home.score = QStringLiteral("108");
        return g;
    };
    // Two games bring in the pager, and a single scheduled one gives a card without scores. The
    // lists are written with their type because the loop could not deduce it from bare braces.
    for (const auto &games :
        {QList<SportsGame> {scored(game("live", GameState::live)), scored(game("final", GameState::final))},
            QList<SportsGame> {game("later", GameState::scheduled)}}) {
        sports().setGamesForTesting(games);
        for (const int width : {50, 64, 77, 100, 119, 160, 240}) {
            SCOPED_TRACE(QStringLiteral("%1 at %2").arg(games.first().id).arg(width).toStdString());
            // A fresh card for each width, so no layout from a wider pass can carry over.
            auto view = card(QSize(width, 130));
            const LayoutFaults::Reading reading = LayoutFaults::read(*view);
            EXPECT_TRUE(reading.faults.isEmpty()) << reading.faults.join(QLatin1Char('\n')).toStdString();
            // A game not yet started shows no scores, so only the other list is searched for the
            // whole "104".
            if (games.first().state != GameState::scheduled) {
                EXPECT_TRUE(reading.texts.contains(games.first().away.score))
                    << reading.texts.join(QLatin1String(" | ")).toStdString();
            }
        }
    }
}
