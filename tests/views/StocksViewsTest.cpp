// The stocks views: formatting, the chart's geometry, the card, the closed notch's ticker and
// the dashboard, drawn from the controller's render fixture, and the dashboard's chart fetch
// over a local server.
#include "NotchViewsFixture.h"
#include "services/StocksController.h"
#include "support/FakeHttpServer.h"
#include "support/ScopedIcuLocale.h"
#include "support/Wait.h"

#include "views/kit/DashboardChip.h"
#include "views/kit/LayoutFaults.h"
#include "views/kit/StyledButton.h"
#include "views/notch/ClosedView.h"
#include "views/notch/CutoutRow.h"
#include "views/stocks/StockCharts.h"
#include "views/stocks/StockStyle.h"
#include "views/stocks/StockTickerAccessory.h"
#include "views/stocks/StocksContent.h"
#include "views/stocks/StocksDashboard.h"
#include "views/stocks/StocksWidget.h"

namespace {

// Works as the sports fixture does: quotes, range and selection live in the shared controller, and
// a view is read after the state is set and the due work has run.
class StocksViews : public NotchViewsFixture
{
protected:
    StocksController &stocks() { return StocksController::shared(); }

    // Takes the height inside the padding, the same measure rowsFitting() uses, so card(116) can
    // be compared with it directly. The padding is added above and below.
    std::unique_ptr<StocksWidget> card(qreal innerHeight)
    {
        auto view = std::make_unique<StocksWidget>(*vm);
        view->resize(QSizeF(300, innerHeight + 2 * StocksWidget::kPadding).toSize());
        showOffscreen(*view);
        return view;
    }

    // The panel is opened and the takeover set before the size is asked for, as contentSize() is
    // read from the model in that state.
    std::unique_ptr<StocksDashboard> dashboard()
    {
        vm->setStatus(NotchStatus::opened);
        vm->openTakeover(NotchViewModel::Takeover::stocks);
        auto view = std::make_unique<StocksDashboard>(*vm, StocksDashboard::kInset);
        view->resize(vm->contentSize(NotchStatus::opened).toSize());
        showOffscreen(*view);
        return view;
    }

    // A previous close of 0 stands for none. The extended price stays unset unless given, which is
    // different from a price of 0.
    static StockQuote quote(const char *symbol, double price, double previousClose, MarketState state,
        std::optional<double> extended = std::nullopt)
    {
        StockQuote q;
        q.symbol = QString::fromLatin1(symbol);
        q.name = QStringLiteral("Name of ") + q.symbol;
        q.price = price;
        q.previousClose = previousClose;
        q.marketState = state;
        q.extendedPrice = extended;
        return q;
    }

    // Builds a chart with one point per hour. Without a start it uses a fixed UTC moment, so the
    // result does not depend on the day the test runs.
    static StockChart chartOf(ChartRange range, const QList<double> &values, QDateTime start = {})
    {
        StockChart chart;
        chart.range = range;
        // The default argument is an invalid date, which is what marks "no start given".
        if (!start.isValid())
            start = QDateTime(QDate(2024, 1, 5), QTime(15, 0), Qt::UTC);
        for (qsizetype i = 0; i < values.size(); ++i)
            chart.points.append({start.addSecs(i * 3600), values[i]});
        return chart;
    }
};

TEST(StockStyleText, MoneyChangeAndPercent)
{
    EXPECT_EQ(StockStyle::money(1234.5, "en_US"), "1,234.50");
    EXPECT_EQ(StockStyle::money(1234.5, "de_DE"), "1.234,50");
    // 0.125 is exact in binary, so it is a true tie: half-even goes to 0.12, where rounding half
    // up would give 0.13.
    EXPECT_EQ(StockStyle::money(0.125, "en_US"), "0.12") << "half-even";
    // Zero counts as a gain and carries a plus sign.
    EXPECT_EQ(StockStyle::signedText(0, false, "en_US"), "+0.00");
    // The sign comes from the value before rounding, so -0.004 keeps its minus although it is
    // written as 0.00. The sign also stands before the currency mark.
    EXPECT_EQ(StockStyle::signedText(-0.004, true, "en_US"), "-$0.00");
    EXPECT_EQ(StockStyle::signedText(-1.5, true, "en_US"), "-$1.50");
    EXPECT_EQ(StockStyle::shares(12.5, "en_US"), "12.5");
    // Shares show at most four decimals, and the line above shows that they are not padded with
    // zeros.
    EXPECT_EQ(StockStyle::shares(1.234567, "en_US"), "1.2346");
    EXPECT_EQ(StockStyle::percent(-0.5432), "0.54%") << "no sign, C digits in every locale";
    EXPECT_EQ(StockStyle::signedPercent(-0.5432), "-0.54%");

    StockQuote flat;
    // Only the price is set, so the percentage has no base to divide by and must come out as 0
    // rather than as an infinity.
    flat.price = 10;
    EXPECT_EQ(StockStyle::changePercent(flat), 0) << "no previous close";
    // No change takes the colour of a rise, in line with the plus sign that zero gets.
    EXPECT_EQ(StockStyle::tint(flat), StockStyle::up());
    EXPECT_EQ(StockStyle::stateColor(MarketState::closed), StockStyle::amber()) << "closed is amber, not grey";
}

TEST(StockStyleText, AxisLabels)
{
    StockChart quarter;
    quarter.range = ChartRange::quarter;
    // Both points are at local noon, far from midnight, so the labels' dates cannot slip to a
    // neighbouring day.
    quarter.points = {{QDateTime(QDate(2024, 1, 5), QTime(12, 0), Qt::LocalTime), 1},
        {QDateTime(QDate(2024, 4, 4), QTime(12, 0), Qt::LocalTime), 2}};
    EXPECT_EQ(StockStyle::axisStart(quarter), "Jan 5");
    // The middle is taken in time and not by index: January 5 to April 4 is 90 days, and 45 days
    // on is February 19. With two points, an index could only give January or April.
    EXPECT_EQ(StockStyle::axisMiddle(quarter), "Feb 2024");
    EXPECT_EQ(StockStyle::axisEnd(quarter), "Apr 4");

    StockChart day = quarter;
    day.range = ChartRange::day;
    day.points = {{QDateTime(QDate(2024, 3, 11), QTime(9, 35), Qt::LocalTime), 1},
        {QDateTime(QDate(2024, 3, 11), QTime(15, 55), Qt::LocalTime), 2}};
    // The locale's own clock (the tests' C locale reads as ICU's en_US_POSIX).
    const ScopedIcuLocale english("en_US");
    // The space before AM is the narrow no-break one that ICU writes, so an ordinary space would
    // fail the comparison.
    EXPECT_EQ(StockStyle::axisStart(day), QStringLiteral("9:35\u202FAM")) << "no session: the first point";
    // For a single day the middle label is the date, because the two ends already show the hours.
    EXPECT_EQ(StockStyle::axisMiddle(day), "Mar 11");
    // Once the session is known its hours replace those of the points: 9:30 instead of 9:35, and
    // 16:00 instead of 15:55.
    day.sessionOpen = QDateTime(QDate(2024, 3, 11), QTime(9, 30), Qt::LocalTime);
    day.sessionClose = QDateTime(QDate(2024, 3, 11), QTime(16, 0), Qt::LocalTime);
    EXPECT_EQ(StockStyle::axisStart(day), QStringLiteral("9:30\u202FAM"));
    EXPECT_EQ(StockStyle::axisEnd(day), QStringLiteral("4:00\u202FPM"));

    StockChart empty;
    // No points gives no label at all, which callers can tell apart from an empty text.
    EXPECT_EQ(StockStyle::axisStart(empty), std::nullopt);
    EXPECT_EQ(StockStyle::axisEnd(empty), std::nullopt);
}

TEST_F(StocksViews, ChartGeometry)
{
    const QSizeF canvas(300, 120);
    struct Case
    {
        const char *name;
        QList<double> values;
        double span;
    };
    // The cases fit a smallest span of 0.002 times the size of the price, with that size taken as
    // at least 1. So 0.5 gives 0.002, 200 gives 0.4, and -200 with a spread of only 0.1 is also
    // raised to 0.4. The spread of 10 is above the floor and stays.
    const std::vector<Case> cases {
        {"flat under one", {0.5, 0.5}, 0.002},
        {"flat at 200", {200, 200}, 0.4},
        {"all negative", {-200, -200.1}, 0.4},
        {"rising", {100, 110}, 10},
    };
    for (const Case &c : cases) {
        QList<ChartPoint> points;
        for (double v : c.values)
            points.append({QDateTime(), v});
        // Only the values and the canvas matter for the plot, so the points go in with invalid
        // dates.
        const ChartPlot plot = ChartPlot::of(points, canvas);
        EXPECT_NEAR(plot.span, c.span, 1e-9) << c.name;
        EXPECT_EQ(plot.at(0).x(), 0) << c.name;
        // A price with its minus sign is wider than the gutter, which widens for it.
        if (c.values.last() >= 0) {
            // The gutter for the price is 46 wide, which puts the last point at 254 on a canvas of
            // 300.
            EXPECT_EQ(plot.at(1).x(), 300 - 46) << c.name;
        } else {
            EXPECT_LT(plot.at(1).x(), 300 - 46) << c.name;
        }
    }
    const ChartPlot flat = ChartPlot::of({{QDateTime(), 0.5}, {QDateTime(), 0.5}}, canvas);
    // The lowest price maps to 110 on a canvas of 120. A flat line is all lowest price, so it
    // rests there and not in the middle.
    EXPECT_EQ(flat.at(1).y(), 120 - 10) << "a flat line lies 10 above the bottom";
    const ChartPlot rising = ChartPlot::of({{QDateTime(), 100}, {QDateTime(), 110}}, canvas);
    // The highest price maps to 10, so the line has 100 of the 120 to move in.
    EXPECT_EQ(rising.at(1).y(), 10);

    StockChartView view;
    view.resize(300, 120);
    view.setChart(chartOf(ChartRange::day, {100, 110}), StockStyle::up());
    showOffscreen(view);
    const QImage picture = renderToPng(view, QStringLiteral("stocks-chart-two-points"), Qt::black);
    // The view must place its end just as the bare plot does: x at 300 less 46, and y at the top
    // inset.
    EXPECT_EQ(view.endPoint(), QPointF(254, 10));
    EXPECT_EQ(view.priceRect().left(), 254 + 8);
    EXPECT_TRUE(near(pixelAt(picture, view.endPoint()), StockStyle::up(), 30)) << "the dot";
    // The sample at a height of 3 lies within the top inset, where not even the stroke of the line
    // should reach.
    EXPECT_LT(pixelAt(picture, QPointF(150, 3)).value(), 10) << "nothing above the line's top";
    // Passing no chart is how the view is put into its loading state, even after it has shown one.
    view.setChart(std::nullopt, StockStyle::up());
    EXPECT_TRUE(view.isLoading());
}

TEST_F(StocksViews, TheChartsEndPriceIsWholeBesideItsDotOrCutWithAnEllipsis)
{
    // Between them the rows cover a price that fits the usual gutter, longer ones that widen it,
    // and a view too narrow for any widening to help.
    const struct
    {
        double last;
        int width;
        bool whole;
    } cases[] = {
        {110, 300, true},
        {1214.7, 300, true},
        {622532, 300, true},
        {622532, 70, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.last);
        SCOPED_TRACE(c.width);
        StockChartView view;
        view.resize(c.width, 120);
        // The first value stays at 100, so only the length of the last price differs from case to
        // case.
        view.setChart(chartOf(ChartRange::day, {100, c.last}), StockStyle::up());
        showOffscreen(view);
        const QString price = QStringLiteral("$") + StockStyle::money(c.last);
        // The gap of 8 between dot and price holds however wide the gutter has become.
        EXPECT_EQ(view.priceRect().left(), view.endPoint().x() + 8);
        EXPECT_LE(view.priceRect().right(), c.width + 1);
        // A price below 1000 must leave the gutter at its usual 46, so ordinary charts keep the
        // same right edge.
        if (c.last < 1000) {
            EXPECT_EQ(view.endPoint().x(), c.width - 46) << "the gutter as it is";
        }
        const LayoutFaults::Reading reading = LayoutFaults::read(view);
        EXPECT_TRUE(reading.faults.isEmpty()) << reading.faults.join(QLatin1Char('\n')).toStdString();
        // The texts are joined before the check, so the cut case also requires that the price is
        // the only text: it must open with the dollar sign and close with the ellipsis.
        const QString shown = reading.texts.join(QLatin1Char('|'));
        if (c.whole) {
            EXPECT_TRUE(reading.texts.contains(price)) << shown.toStdString();
        } else {
            EXPECT_TRUE(shown.startsWith(QLatin1String("$")) && shown.endsWith(QChar(0x2026))) << shown.toStdString();
        }
    }
}

TEST_F(StocksViews, EveryRowOfTheCardShowsItsPriceAtEveryWidth)
{
    // From the narrowest card of a full Nook on a small screen to a roomy one: each row keeps
    // its symbol and its whole price, beside it or, where there is no room, under it.
    ScopedRenderMode render;
    settings().setStockSymbols({"BRK-A", "MSFT", "AAPL"});
    // The quotes are set directly and without charts, so each row has its price at once. BRK-A has
    // the longest one and is the hardest to fit.
    stocks().setQuotesForTesting({{"BRK-A", quote("BRK-A", 622532, 620000, MarketState::open)},
        {"MSFT", quote("MSFT", 1214.7, 1220, MarketState::closed)},
        {"AAPL", quote("AAPL", 189.5, 187, MarketState::open)}});
    for (const int width : {64, 80, 100, 140, 200, 300}) {
        SCOPED_TRACE(width);
        StocksWidget view(*vm);
        // Rows come every 30, being 26 high with a gap of 4, so an inner height of 90 has room for
        // all three.
        view.resize(width, 3 * 30 + 2 * int(StocksWidget::kPadding));
        showOffscreen(view);
        ASSERT_EQ(view.shownSymbols().size(), 3);
        const LayoutFaults::Reading reading = LayoutFaults::read(view);
        EXPECT_TRUE(reading.faults.isEmpty()) << reading.faults.join(QLatin1Char('\n')).toStdString();
        for (const auto &[symbol, price] : {std::pair {"BRK-A", 622532.0}, {"MSFT", 1214.7}, {"AAPL", 189.5}}) {
            EXPECT_TRUE(reading.texts.contains(QLatin1String(symbol))) << reading.texts.join('|').toStdString();
            EXPECT_TRUE(reading.texts.contains(QStringLiteral("$") + StockStyle::money(price)))
                << reading.texts.join('|').toStdString();
        }
        // Row 0 is enough to check, because it holds the longest price: if that one fits beside
        // its symbol, the shorter ones have room too.
        if (width >= 200) {
            EXPECT_FALSE(view.isStacked(0)) << "a roomy row keeps its price beside the symbol";
        }
    }
}

TEST_F(StocksViews, TheCardFitsRowsAndOpensTheDashboard)
{
    // Two rows need 26 + 4 + 26 = 56, and one less leaves room for a single row.
    EXPECT_EQ(StocksWidget::rowsFitting(56), 2);
    EXPECT_EQ(StocksWidget::rowsFitting(55), 1);
    // Even a height smaller than one row gives one, so the card is not left blank.
    EXPECT_EQ(StocksWidget::rowsFitting(10), 1);

    ScopedRenderMode render;
    // Ten symbols for a card with room for four: 4 times 26 plus 3 times 4 is 116, so the rest are
    // left out in the order of the setting.
    settings().setStockSymbols({"AAPL", "MSFT", "NVDA", "TSLA", "AMZN", "GOOG", "META", "NFLX", "AMD", "INTC"});
    stocks().applyFixture();
    auto view = card(116);
    const QImage picture = renderToPng(*view, QStringLiteral("stocks-card"), Qt::black);
    EXPECT_EQ(view->shownSymbols(), (QStringList {"AAPL", "MSFT", "NVDA", "TSLA"}));
    ASSERT_EQ(view->rows().size(), 4);
    // The top padding of 8 plus three steps of 30 puts the fourth row at 98.
    EXPECT_EQ(view->rows()[3]->geometry().top(), 8 + 3 * 30);
    EXPECT_EQ(view->rowTexts(0), (QStringList {"AAPL", "Apple Inc.", "$309.35", "-0.63%"}));
    EXPECT_EQ(view->rowTexts(1)[3], "+1.41%");
    // The fixture has no quote for TSLA, so the row keeps its place with a dash for the price and
    // an empty change.
    EXPECT_EQ(view->rowTexts(3), (QStringList {"TSLA", "Loading…", "\u2013", ""}));
    EXPECT_TRUE(view->sparklineRect(3).isEmpty()) << "no day chart, no sparkline";
    // The rectangle is relative to its row, so the row's position is added before looking for it
    // in the picture of the whole card.
    const QRectF spark = view->sparklineRect(0).translated(view->rows()[0]->geometry().topLeft());
    EXPECT_EQ(spark.size(), QSizeF(44, 16));
    bool red = false;
    // The line's exact path is not known here, so the area is searched and both loops stop at the
    // first pixel near the down colour.
    for (int x = int(spark.left()); x < spark.right() && !red; ++x)
        for (int y = int(spark.top()); y < spark.bottom() && !red; ++y)
            red = near(pixelAt(picture, QPointF(x, y) + QPointF(0.25, 0.25)), StockStyle::down(), 60);
    EXPECT_TRUE(red) << "AAPL fell: its sparkline is in the down colour";

    // With the panel closed the click still selects the symbol; only the takeover waits for an
    // open panel.
    view->rows()[1]->click();
    EXPECT_EQ(stocks().selectedSymbol(), "MSFT");
    EXPECT_EQ(vm->nookTakeover(), std::nullopt) << "not while the panel is closed";
    vm->setStatus(NotchStatus::opened);
    view->rows()[1]->click();
    EXPECT_EQ(vm->nookTakeover(), NotchViewModel::Takeover::stocks);

    // Entries that hold nothing but white space are dropped, so this list counts as having no
    // symbols at all.
    settings().setStockSymbols({" ", "", "\t"});
    clock().runDue();
    EXPECT_TRUE(view->isEmptyState());
    EXPECT_TRUE(view->rows().isEmpty());
    renderToPng(*view, QStringLiteral("stocks-card-empty"), Qt::black);
}

TEST_F(StocksViews, ASymbolTheClientRefusesSaysSoInsteadOfLoading)
{
    ScopedRenderMode render;
    // "a b" is not blank, so it is kept and put in capitals, but the space inside makes it a
    // symbol that cannot be asked about.
    settings().setStockSymbols({"AAPL", "a b", "TSLA"});
    stocks().applyFixture();
    auto view = card(116);
    renderToPng(*view, QStringLiteral("stocks-card-unknown-symbol"), Qt::black);
    ASSERT_EQ(view->shownSymbols(), (QStringList {"AAPL", "A B", "TSLA"}));
    // The row looks like one that is waiting, with a dash and no change, and only the second text
    // tells the two cases apart.
    EXPECT_EQ(view->rowTexts(1), (QStringList {"A B", "Unknown symbol", "\u2013", ""}));
    EXPECT_EQ(view->rowTexts(2)[1], "Loading…") << "a symbol that can be asked about waits for its quote";
}

TEST_F(StocksViews, TickerHalvesForEachMarketState)
{
    struct Case
    {
        const char *name;
        StockQuote quote;
        QString tag;
        QStringList right;
        QString arrow;
    };
    // Change and percentage are measured from the previous close to the regular price, also
    // outside the session: before the market 189.50 - 190 = -0.50, and 0.50 / 190 is 0.26%,
    // although the extended price is 189. Without a previous close, the change is the whole price
    // and the percentage 0.
    const std::vector<Case> cases {
        {"open", quote("AAPL", 190.12, 189.09, MarketState::open), "", {"+1.03", "0.54%"}, "arrow.up.right"},
        {"pre", quote("AAPL", 189.5, 190, MarketState::preMarket, 189), "PRE", {"-0.50", "0.26%"}, "arrow.down.right"},
        {"after-hours", quote("AAPL", 189.5, 187, MarketState::afterHours, 190.12), "AH", {"+2.50", "1.34%"},
            "arrow.up.right"},
        {"closed", quote("AAPL", 189.5, 0, MarketState::closed), "", {"+189.50", "0.00%"}, "arrow.up.right"},
    };
    for (const Case &c : cases) {
        StockTickerAccessory leading(c.quote, true);
        StockTickerAccessory trailing(c.quote, false);
        showOffscreen(leading);
        showOffscreen(trailing);
        renderToPng(leading, QStringLiteral("stocks-ticker-%1-leading").arg(c.name), Qt::black);
        const QImage right = renderToPng(trailing, QStringLiteral("stocks-ticker-%1-trailing").arg(c.name), Qt::black);
        EXPECT_EQ(leading.tagText(), c.tag) << c.name;
        QStringList left {"AAPL", "$189.50"};
        // Only the open case has another price, so the expected text is replaced for that one. The
        // tag is added further down only where there is one, so an empty tag must not appear as an
        // empty text.
        if (c.quote.price != 189.5)
            left[1] = QStringLiteral("$190.12");
        if (!c.tag.isEmpty())
            left << c.tag;
        EXPECT_EQ(leading.texts(), left) << c.name;
        EXPECT_EQ(trailing.texts(), c.right) << c.name;
        EXPECT_EQ(trailing.arrowSymbol(), c.arrow) << c.name;
        EXPECT_EQ(leading.size(), leading.sizeHint()) << "never squeezed";
        // The right half is drawn in the change's colour.
        const QColor tint = StockStyle::tint(c.quote);
        bool tinted = false;
        // The middle row of pixels is searched until one matches, since where the letters fall
        // depends on the font.
        for (int x = 0; x < right.width() && !tinted; ++x)
            tinted = near(right.pixelColor(x, right.height() / 2), tint, 40);
        EXPECT_TRUE(tinted) << c.name;
    }
}

TEST_F(StocksViews, TheClosedNotchTurnsTheTicker)
{
    ScopedRenderMode render;
    // As with the score, the views are registered and the symbols, setting and quotes are in place
    // before the root is made, so the notch can choose the ticker when it is built.
    StocksContent::registerViews();
    settings().setShowBatteryIndicator(false);
    settings().setStockSymbols({"AAPL", "MSFT"});
    settings().setShowStocks(true);
    stocks().applyFixture();
    makeRoot();
    clock().runDue();
    auto *view = root->findChild<ClosedView *>();
    ASSERT_TRUE(view);
    ASSERT_EQ(view->accessory(), ClosedView::Accessory::stockTicker);
    auto *left = qobject_cast<StockTickerAccessory *>(view->row().leading());
    auto *right = qobject_cast<StockTickerAccessory *>(view->row().trailing());
    ASSERT_TRUE(left && right);
    EXPECT_EQ(left->quote().symbol, "AAPL");
    EXPECT_EQ(left->tagText(), "AH");
    picture(QStringLiteral("stocks-closed-notch"));

    // One full interval turns the ticker by one symbol, from AAPL to MSFT, and the due work then
    // brings it to the row.
    clock().advance(StocksController::kTickerIntervalMs);
    clock().runDue();
    // The accessory is fetched again because the turn may have replaced the widget, which would
    // leave the earlier pointer stale.
    left = qobject_cast<StockTickerAccessory *>(view->row().leading());
    ASSERT_TRUE(left);
    EXPECT_EQ(left->quote().symbol, "MSFT");
    picture(QStringLiteral("stocks-closed-notch-next"));
}

TEST_F(StocksViews, TheDashboardForEachRange)
{
    ScopedRenderMode render;
    stocks().applyFixture();
    settings().setStockShares({{"NVDA", 12.5}});
    // The cost basis is for the whole holding and not for each share.
    settings().setStockCostBasis({{"NVDA", 2000}});
    auto view = dashboard();
    EXPECT_EQ(view->symbolChips().size(), 3);
    EXPECT_TRUE(view->symbolChips()[2]->isSelected()) << "NVDA";
    // The holding is worth 2,684, which for 12.5 shares means a price of 214.72. Less the cost of
    // 2,000 that is a gain of 684, and 684 / 2,000 is 34.20%.
    EXPECT_EQ(view->footerText(),
        QStringLiteral("12.5 sh $%1 +$%2 (+34.20%)").arg(StockStyle::money(2684), StockStyle::money(684)));
    for (qsizetype i = 0; i < view->rangeChips().size(); ++i) {
        view->rangeChips()[i]->click();
        clock().runDue();
        // The chips must stand in the order of allCases(), since the same index is used for both.
        const ChartRange range = ChartRanges::allCases()[i];
        EXPECT_EQ(stocks().range(), range);
        const QImage picture = renderToPng(
            *view, QStringLiteral("stocks-dashboard-%1").arg(ChartRanges::rawValue(range).toLower()), Qt::black);
        StockChartView *chart = view->chartView();
        // Asserted because the positions below mean little if the chart has been squeezed to
        // almost nothing.
        ASSERT_GT(chart->height(), 60) << "the chart takes the room left";
        EXPECT_EQ(chart->endPoint().x(), chart->width() - 46);
        EXPECT_EQ(chart->priceRect().left(), chart->endPoint().x() + 8);
        EXPECT_NEAR(chart->priceRect().center().y(), chart->endPoint().y(), 0.01);
        // The end point is relative to the chart, so the chart's own position is added to find the
        // dot in the picture of the dashboard.
        const QPointF dot = chart->geometry().topLeft() + chart->endPoint();
        EXPECT_TRUE(near(pixelAt(picture, dot), view->tint(), 40)) << ChartRanges::rawValue(range).toStdString();
        EXPECT_FALSE(view->axisTexts()[0].isEmpty());
        EXPECT_TRUE(view->chartView()->geometry().bottom() < view->rangeChips()[0]->geometry().top());
    }

    stocks().setQuotesForTesting({{"NVDA", quote("NVDA", 189.5, 187, MarketState::afterHours, 190.12)}});
    clock().runDue();
    renderToPng(*view, QStringLiteral("stocks-dashboard-after-hours"), Qt::black);
    EXPECT_EQ(view->sublineText(), "Closed at $189.50 \u00B7 after hours $190.12");
    // The change runs from 187 to the closing price of 189.50, and the after-hours 190.12 does not
    // enter it.
    EXPECT_EQ(view->changeText(), "+2.50 (1.34%)");
    // Without an extended price the line ends after the close. It is read with no due work run in
    // between, so it must follow the new quote at once.
    stocks().setQuotesForTesting({{"NVDA", quote("NVDA", 189.5, 187, MarketState::preMarket)}});
    EXPECT_EQ(view->sublineText(), "Closed at $189.50");
    stocks().setQuotesForTesting({{"NVDA", quote("NVDA", 189.5, 187, MarketState::open)}});
    EXPECT_EQ(view->sublineText(), "Live");

    view->backButton()->click();
    EXPECT_EQ(vm->nookTakeover(), std::nullopt);
}

TEST_F(StocksViews, TheDashboardWithoutSymbols)
{
    settings().setStockSymbols({});
    auto view = dashboard();
    EXPECT_TRUE(view->symbolChips().isEmpty());
    // The chart view exists even without symbols and is only hidden, so callers may use the
    // pointer without a check for null.
    EXPECT_FALSE(view->chartView()->isVisible());
    renderToPng(*view, QStringLiteral("stocks-dashboard-empty"), Qt::black);
}

TEST_F(StocksViews, TheDashboardFetchesTheShownChartOnly)
{
    FakeHttpServer server;
    // Stalled answers keep each fetch open, so the key of the current one can be read at any step
    // without a race against its end.
    server.setDefault(HttpResponse::stall());
    settings().setStocksServiceURL(server.baseUrl());
    settings().setStockSymbols({"AAPL", "MSFT"});
    auto view = dashboard();
    // The key joins symbol and range. It is there as soon as the dashboard is shown, before the
    // request is known to have reached the server.
    EXPECT_EQ(view->fetchingKey(), "AAPL|1D");
    ASSERT_TRUE(server.waitForRequests(1));
    EXPECT_EQ(server.requests()[0].query, "range=1d&interval=5m&includePrePost=false");

    stocks().setRange(ChartRange::year);
    clock().runDue();
    EXPECT_EQ(view->fetchingKey(), "AAPL|1Y");
    // Setting the same range once more must leave the running fetch alone; the limit on the number
    // of requests below covers this.
    stocks().setRange(ChartRange::year);
    clock().runDue();
    stocks().setSelectedSymbol(QStringLiteral("MSFT"));
    clock().runDue();
    EXPECT_EQ(view->fetchingKey(), "MSFT|1Y");
    // AAPL's year was cancelled at once (it may or may not have gone out); choosing the same
    // range again asks nothing.
    ASSERT_TRUE(waitUntil([&] { return server.requests().last().path == "/v8/finance/chart/MSFT"; }));
    // The range also decides the spacing of the points: a year asks for daily ones, where the
    // single day above asked for one every five minutes.
    EXPECT_EQ(server.requests().last().query, "range=1y&interval=1d&includePrePost=false");
    // At most three: AAPL for the day, AAPL for the year if it got out before it was cancelled,
    // and MSFT for the year.
    EXPECT_LE(server.requests().size(), 3);
    // Removes the symbol on show. The selection moves to the first one left while the chosen range
    // stays, so the key becomes AAPL with the year.
    settings().setStockSymbols({"AAPL"});
    clock().runDue();
    EXPECT_EQ(view->fetchingKey(), "AAPL|1Y") << "the removed symbol gives way to the first";
    view->hide();
    // An empty key means that no fetch is running, so hiding the dashboard must have ended the
    // open one.
    EXPECT_EQ(view->fetchingKey(), "");
}

} // namespace
