/*
 * Builds the dashboard from child widgets for the chips, the chart and the back button, and paints
 * the card and its other texts itself. Quotes, symbols and span are read from the controller at
 * each use, so refresh() is what brings the screen in line with them: it runs at construction and
 * from the observer. layoutChildren() leaves behind four rectangles that paintEvent() and its
 * helpers draw into. The chart request and its key are kept between refreshes, so an unchanged
 * symbol and span start no second fetch.
 */
#include "views/stocks/StocksDashboard.h"

#include "model/NotchViewModel.h"
#include "services/StocksController.h"
#include "views/kit/ContinuousShape.h"
#include "views/kit/DashboardBackButton.h"
#include "views/kit/DashboardChip.h"
#include "views/kit/DashboardInk.h"
#include "views/kit/StyledButton.h"
#include "views/kit/Typeface.h"
#include "views/notch/NotchViewing.h"
#include "views/stocks/StockCharts.h"
#include "views/stocks/StockStyle.h"

#include <QFontMetricsF>
#include <QPainter>

namespace {

// The fonts are functions shared by layoutChildren() and the paint methods: rows are measured with
// the same font they are drawn in, so a size changed here moves both together.
QFont symbolFont()
{
    return Typeface::text(15, QFont::Bold);
}
QFont nameFont()
{
    return Typeface::text(10);
}
QFont bigPriceFont()
{
    return Typeface::digits(26, QFont::Bold);
}
QFont currencyFont()
{
    return Typeface::text(10, QFont::DemiBold);
}
QFont pillFont()
{
    return Typeface::digits(10, QFont::Bold);
}
QFont sublineFont()
{
    return Typeface::text(9);
}
QFont axisFont()
{
    return Typeface::digits(8);
}
QFont footerFont()
{
    return Typeface::digits(10, QFont::DemiBold);
}
QFont promptFont()
{
    return Typeface::text(12);
}

const QString kPrompt = QStringLiteral("Add tickers in Settings → Widgets");

} // namespace

// The view model and its controller are held by reference and must outlive the dashboard.
StocksDashboard::StocksDashboard(NotchViewModel &vm, qreal inset, QWidget *parent)
    : QWidget(parent)
    , m_vm(vm)
    , m_stocks(vm.stocks())
    , m_inset(inset)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);

    m_back = DashboardBackButton::make(this);
    connect(m_back, &QAbstractButton::clicked, this, [this] { m_vm.closeTakeover(); });

    // The chips are made in the order of allCases(), and refresh() pairs chip and span by index,
    // so the two orders must stay the same.
    for (ChartRange range : ChartRanges::allCases()) {
        auto *chip = new DashboardChip(ChartRanges::rawValue(range), false, true, this);
        connect(chip, &QAbstractButton::clicked, this, [this, range] { m_stocks.setRange(range); });
        m_ranges << chip;
    }
    m_chart = new StockChartView(this);

    // Comes last because refresh() touches the back button, the span chips and the chart view,
    // which must all exist by then. The widget is not visible yet, so this first refresh starts no
    // chart fetch; showEvent() does.
    NotchViewing::observe(vm, this, [this] { refresh(); });
    refresh();
}

StocksDashboard::~StocksDashboard()
{
    m_chartRequest.cancel();
}

QRectF StocksDashboard::cardRect() const
{
    // The top edge clears the notch strip and the other three sides keep the inset. With an inset
    // of 12 and a notch 32 high, the card starts at y = 32 + 10 = 42 and ends 12 short of the
    // left, right and bottom edges.
    return QRectF(rect()).adjusted(m_inset, m_vm.geometry().notchHeight + kCardTop, -m_inset, -m_inset);
}

// Empty both when no symbol is current and when the current symbol has no quote yet; callers treat
// the two alike. The quote is returned as a copy, so it does not hang on the controller's map.
std::optional<StockQuote> StocksDashboard::quote() const
{
    const std::optional<QString> symbol = m_stocks.currentSymbol();
    if (!symbol)
        return std::nullopt;
    const auto it = m_stocks.quotes().constFind(*symbol);
    if (it == m_stocks.quotes().constEnd())
        return std::nullopt;
    return *it;
}

std::optional<StockChart> StocksDashboard::currentChart() const
{
    const std::optional<QString> symbol = m_stocks.currentSymbol();
    return symbol ? m_stocks.chart(*symbol, m_stocks.range()) : std::nullopt;
}

QColor StocksDashboard::tint() const
{
    const std::optional<StockChart> chart = currentChart();
    // Over a span other than the day the colour follows the chart, last point against first: 100
    // to 104 is up, 104 to 100 is down, and equal ends or an empty chart count as up. For the day,
    // or while the chart is missing, the quote decides, and without a quote it is up.
    if (m_stocks.range() != ChartRange::day && chart) {
        const double first = chart->points.isEmpty() ? 0 : chart->points.first().value;
        const double last = chart->points.isEmpty() ? 0 : chart->points.last().value;
        return last >= first ? StockStyle::up() : StockStyle::down();
    }
    if (const std::optional<StockQuote> q = quote())
        return StockStyle::tint(*q);
    return StockStyle::up();
}

QString StocksDashboard::priceText() const
{
    const std::optional<StockQuote> q = quote();
    return q ? StockStyle::money(q->price) : QStringLiteral("\u2013");
}

QString StocksDashboard::changeText() const
{
    const std::optional<StockQuote> q = quote();
    if (!q)
        return {};
    return StockStyle::signedText(StockStyle::change(*q), false) + QStringLiteral(" (")
        + StockStyle::percent(StockStyle::changePercent(*q)) + u')';
}

QString StocksDashboard::subline(const StockQuote &quote)
{
    // While the market is open the price above is the current one, so no figure is repeated here.
    // Otherwise the closing price is given, and the extended price is added only if there is one
    // and the state is not fully closed, with the state's own raw value in lower case as its
    // label.
    if (quote.marketState == MarketState::open)
        return QStringLiteral("Live");
    QString text = QStringLiteral("Closed at $") + StockStyle::money(quote.price);
    if (quote.extendedPrice && quote.marketState != MarketState::closed) {
        text += QStringLiteral(" \u00B7 ") + MarketStates::rawValue(quote.marketState).toLower() + QStringLiteral(" $")
            + StockStyle::money(*quote.extendedPrice);
    }
    return text;
}

QString StocksDashboard::sublineText() const
{
    const std::optional<StockQuote> q = quote();
    return q ? subline(*q) : QString();
}

QList<std::pair<QString, QColor>> StocksDashboard::footerParts() const
{
    const std::optional<QString> symbol = m_stocks.currentSymbol();
    const std::optional<StocksController::Performance> p = symbol ? m_stocks.performance(*symbol) : std::nullopt;
    if (!p)
        return {};
    const double gain = p->value - p->costBasis;
    // A cost basis of zero would divide by zero, so the percentage is then 0 while the gain is
    // still shown in full. With a basis of 1000 and a value of 1150, the gain is 150 and the
    // percentage 150 / 1000 * 100 = 15.
    const double gainPercent = p->costBasis > 0 ? gain / p->costBasis * 100 : 0;
    return {
        {StockStyle::shares(p->shares) + QStringLiteral(" sh"), DashboardInk::muted()},
        {QStringLiteral("$") + StockStyle::money(p->value), DashboardInk::strong()},
        {StockStyle::signedText(gain, true) + QStringLiteral(" (") + StockStyle::signedPercent(gainPercent) + u')',
            gain >= 0 ? StockStyle::up() : StockStyle::down()},
    };
}

QString StocksDashboard::footerText() const
{
    const QList<std::pair<QString, QColor>> parts = footerParts();
    // No parts means no current symbol or no performance for it. paintFooter() takes the hint from
    // here, but draws existing parts one by one in their own colours instead of this joined text.
    if (parts.isEmpty())
        return QStringLiteral("Add your invested amount in Settings to track performance.");
    QStringList texts;
    for (const auto &part : parts)
        texts << part.first;
    return texts.join(u' ');
}

QStringList StocksDashboard::axisTexts() const
{
    // The list has three entries in every case, with empty strings for missing labels, because
    // paintEvent() indexes 0 to 2 without checking.
    const std::optional<StockChart> chart = currentChart();
    if (!chart)
        return {QString(), QString(), QString()};
    return {StockStyle::axisStart(*chart).value_or(QString()), StockStyle::axisMiddle(*chart).value_or(QString()),
        StockStyle::axisEnd(*chart).value_or(QString())};
}

void StocksDashboard::refresh()
{
    // The order matters: the tabs must match the symbols before one is selected, and the layout
    // comes after the tabs are rebuilt because it places and measures those very chips. The final
    // update() repaints the texts, which can change without any child moving.
    rebuildTabs();
    const std::optional<QString> current = m_stocks.currentSymbol();
    for (DashboardChip *chip : m_tabs)
        chip->setSelected(current && chip->title() == *current);
    for (qsizetype i = 0; i < m_ranges.size(); ++i) {
        m_ranges[i]->setSelected(ChartRanges::allCases()[i] == m_stocks.range());
        m_ranges[i]->setVisible(bool(current));
    }
    m_chart->setVisible(bool(current));
    m_chart->setChart(currentChart(), tint());
    followChart();
    layoutChildren();
    update();
}

void StocksDashboard::rebuildTabs()
{
    const QStringList symbols = m_stocks.symbols();
    QStringList titles;
    for (DashboardChip *chip : m_tabs)
        titles << chip->title();
    // Compares the order as well as the contents. An unchanged list keeps its chips, so a refresh
    // caused by a new price does not replace them.
    if (titles == symbols)
        return;
    // A tab may be the one whose click changed the list: it goes once that click is over.
    for (DashboardChip *chip : m_tabs) {
        // Deletion waits for the event loop, so the chip is hidden now, and the list is cleared
        // below so that selection and layout no longer see it.
        chip->hide();
        chip->deleteLater();
    }
    m_tabs.clear();
    for (const QString &symbol : symbols) {
        auto *chip = new DashboardChip(symbol, false, false, this);
        connect(chip, &QAbstractButton::clicked, this,
            [this, symbol] { m_stocks.setSelectedSymbol(std::optional<QString>(symbol)); });
        // A child added to a parent that is already on screen stays hidden until it is shown
        // explicitly.
        chip->show();
        m_tabs << chip;
    }
}

// The chart fetch belongs to the shown symbol and span while they are on screen.
void StocksDashboard::followChart()
{
    const std::optional<QString> symbol = m_stocks.currentSymbol();
    // An empty key stands for nothing to fetch: no current symbol, or the dashboard is not
    // visible.
    const QString key = symbol && isVisible() ? StocksController::key(*symbol, m_stocks.range()) : QString();
    // The key stays set after its fetch has ended, so repeated refreshes do not ask again for the
    // same symbol and span.
    if (key == m_chartKey)
        return;
    m_chartRequest.cancel();
    m_chartKey = key;
    // A key is only built when there is a symbol, so a non-empty key means the optional can be
    // dereferenced here. The returned handle is kept because cancelling goes through it.
    if (!key.isEmpty())
        m_chartRequest = m_stocks.ensureChart(*symbol, m_stocks.range());
}

void StocksDashboard::showEvent(QShowEvent *)
{
    followChart();
}

void StocksDashboard::hideEvent(QHideEvent *)
{
    m_chartRequest.cancel();
    // Forgetting the key makes the next showEvent() see a change and ask for the chart again; with
    // the old key left in place, followChart() would return early.
    m_chartKey.clear();
}

void StocksDashboard::resizeEvent(QResizeEvent *)
{
    layoutChildren();
}

// Works down the card with y as the running top edge. Tabs, header, price, axis, span chips and
// footer take their natural heights, and the chart gets what is left. Chips and chart are moved
// here, while the painted rows are only recorded as rectangles.
void StocksDashboard::layoutChildren()
{
    const qreal strip = m_vm.geometry().notchHeight;
    m_back->setGeometry(
        QRectF(m_inset + kStripOutdent, DashboardBackButton::topIn(strip), kBackSide, kBackSide).toRect());

    const QRectF inner = cardRect().adjusted(kCardPadding, kCardPadding, -kCardPadding, -kCardPadding);
    qreal y = inner.top();
    // Tabs, centred as a row.
    qreal tabsWidth = -kChipSpacing, tabsHeight = 0;
    // The width starts at minus one gap because each chip adds its own width and a gap, one more
    // than lies between them. Three chips of 40 with gaps of 4 give -4 + 3 * 44 = 128, that is 120
    // for the chips and 8 for two gaps.
    for (DashboardChip *chip : m_tabs) {
        tabsWidth += chip->width() + kChipSpacing;
        tabsHeight = qMax<qreal>(tabsHeight, chip->height());
    }
    qreal x = inner.center().x() - tabsWidth / 2;
    for (DashboardChip *chip : m_tabs) {
        chip->move(QPointF(x, y).toPoint());
        x += chip->width() + kChipSpacing;
    }
    if (!m_tabs.isEmpty())
        y += tabsHeight + kRowSpacing;
    // Without a symbol only the prompt is painted and refresh() has hidden the chart and the span
    // chips, so the rest needs no place. Clearing the rectangles drops those of an earlier symbol.
    if (!m_stocks.currentSymbol()) {
        m_headerRect = m_priceRect = m_axisRect = m_footerRect = {};
        return;
    }

    const qreal headerHeight
        = qMax(QFontMetricsF(symbolFont()).height(), MarketBadge::sizeFor(MarketState::open).height());
    m_headerRect = QRectF(inner.left(), y, inner.width(), headerHeight);
    y += headerHeight + kRowSpacing;
    // The 2 is the gap between price and pill and the 4 is the pill's vertical padding; both must
    // match the pill rectangle in paintPrice().
    const qreal priceHeight = QFontMetricsF(bigPriceFont()).height() + 2 + QFontMetricsF(pillFont()).height() + 4;
    m_priceRect = QRectF(inner.left(), y, inner.width(), priceHeight);
    y += priceHeight + kRowSpacing;

    const qreal footerHeight = QFontMetricsF(footerFont()).height();
    const qreal rangesHeight = m_ranges.isEmpty() ? 0 : m_ranges.first()->height();
    const qreal axisHeight = QFontMetricsF(axisFont()).height();
    const qreal bottomBlock = axisHeight + kRowSpacing + rangesHeight + kRowSpacing + footerHeight;
    // The chart takes the height left above the bottom block. With 200 left, and 10, 20 and 12 for
    // axis, chips and footer, the block is 10 + 6 + 20 + 6 + 12 = 54 and the chart gets 200 - 6 -
    // 54 = 140, so the footer ends on the card's inner edge. On a card too short the chart goes to
    // zero and the rows below run past that edge.
    const qreal chartHeight = qMax<qreal>(0, inner.bottom() - y - kRowSpacing - bottomBlock);
    m_chart->setGeometry(QRectF(inner.left(), y, inner.width(), chartHeight).toAlignedRect());
    y += chartHeight + kRowSpacing;
    m_axisRect = QRectF(inner.left(), y, inner.width(), axisHeight);
    y += axisHeight + kRowSpacing;

    qreal rangesWidth = -kChipSpacing;
    for (DashboardChip *chip : m_ranges)
        rangesWidth += chip->width() + kChipSpacing;
    x = inner.center().x() - rangesWidth / 2;
    for (DashboardChip *chip : m_ranges) {
        chip->move(QPointF(x, y).toPoint());
        x += chip->width() + kChipSpacing;
    }
    y += rangesHeight + kRowSpacing;
    m_footerRect = QRectF(inner.left(), y, inner.width(), footerHeight);
}

void StocksDashboard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // Only the card and its texts are painted here; the back button, chips and chart are child
    // widgets that draw themselves on top.
    painter.setBrush(DashboardInk::cardFill());
    painter.drawPath(ContinuousShape::roundedRect(cardRect(), kCardRadius));

    const std::optional<QString> symbol = m_stocks.currentSymbol();
    if (!symbol) {
        painter.setFont(promptFont());
        painter.setPen(DashboardInk::muted());
        painter.drawText(cardRect(), Qt::AlignCenter | Qt::TextWordWrap, kPrompt);
        return;
    }
    const std::optional<StockQuote> q = quote();
    paintHeader(painter, *symbol, q);
    paintPrice(painter, q);

    // Axis labels: start, middle, end.
    const QStringList axis = axisTexts();
    painter.setFont(axisFont());
    painter.setPen(DashboardInk::muted());
    painter.drawText(m_axisRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, axis[0]);
    painter.drawText(m_axisRect, Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextSingleLine, axis[1]);
    painter.drawText(m_axisRect, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, axis[2]);

    paintFooter(painter);
}

// Symbol, name, and the market badge at the right.
void StocksDashboard::paintHeader(QPainter &painter, const QString &symbol, const std::optional<StockQuote> &q) const
{
    const QFontMetricsF symbolMetrics(symbolFont());
    const qreal symbolWidth = symbolMetrics.horizontalAdvance(symbol);
    painter.setFont(symbolFont());
    painter.setPen(DashboardInk::strong());
    painter.drawText(QRectF(m_headerRect.left(), m_headerRect.top(), symbolWidth, m_headerRect.height()),
        Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, symbol);
    // Without a quote there is no badge, and the name's room would reach to the right edge.
    qreal badgeLeft = m_headerRect.right();
    if (q) {
        const QSizeF badge = MarketBadge::sizeFor(q->marketState);
        badgeLeft = m_headerRect.right() - badge.width();
        MarketBadge::paint(painter,
            QRectF(badgeLeft, m_headerRect.center().y() - badge.height() / 2, badge.width(), badge.height()),
            q->marketState);
    }
    const QFontMetricsF nameMetrics(nameFont());
    const qreal nameLeft = m_headerRect.left() + symbolWidth + 6;
    // Room between symbol and badge, with a gap of 6 on both sides. With the header starting at 0,
    // a symbol 50 wide and a badge starting at 240, the name begins at 56 and may take 240 - 6 -
    // 56 = 178 before it is cut with an ellipsis.
    const qreal nameWidth = qMax<qreal>(0, badgeLeft - 6 - nameLeft);
    painter.setFont(nameFont());
    painter.setPen(DashboardInk::muted());
    // On the symbol's baseline.
    painter.drawText(
        QPointF(nameLeft, m_headerRect.center().y() + symbolMetrics.ascent() / 2 - symbolMetrics.descent() / 2),
        nameMetrics.elidedText(q ? q->name : QString(), Qt::ElideRight, nameWidth));
}

// The price, its currency, and the change as a pill with the subline beside it.
void StocksDashboard::paintPrice(QPainter &painter, const std::optional<StockQuote> &q) const
{
    const QFontMetricsF big(bigPriceFont());
    const QString price = priceText();
    painter.setFont(bigPriceFont());
    painter.setPen(DashboardInk::strong());
    // Price and currency differ in size, so both are drawn from this one baseline and not from the
    // top of a box.
    const qreal baseline = m_priceRect.top() + big.ascent();
    painter.drawText(QPointF(m_priceRect.left(), baseline), price);
    if (q) {
        painter.setFont(currencyFont());
        painter.setPen(DashboardInk::muted());
        painter.drawText(QPointF(m_priceRect.left() + big.horizontalAdvance(price) + 4, baseline), q->currency);

        const QColor color = tint();
        const QFontMetricsF pill(pillFont());
        const QString change = changeText();
        // The pill is sized from its text, with 6 of padding at each end and 2 above and below: a
        // text 70 wide gives a pill 82 wide.
        const QRectF pillRect(m_priceRect.left(), m_priceRect.top() + big.height() + 2,
            pill.horizontalAdvance(change) + 12, pill.height() + 4);
        // The fill is the text's own colour at 16 per cent opacity, so pill and text change colour
        // together.
        QColor fill = color;
        fill.setAlphaF(0.16f);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawPath(ContinuousShape::capsule(pillRect));
        painter.setFont(pillFont());
        painter.setPen(color);
        painter.drawText(pillRect, Qt::AlignCenter | Qt::TextSingleLine, change);
        const QFontMetricsF sub(sublineFont());
        // The subline starts 8 after the pill and gets the rest of the row. A long change text can
        // use that up, so the width is held at zero or more before the text is elided to it.
        const QRectF subRect(pillRect.right() + 8, pillRect.top(),
            qMax<qreal>(0, m_priceRect.right() - pillRect.right() - 8), pillRect.height());
        painter.setFont(sublineFont());
        painter.setPen(DashboardInk::muted());
        painter.drawText(subRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
            sub.elidedText(sublineText(), Qt::ElideRight, subRect.width()));
    }
}

// The holding, or how to add one.
void StocksDashboard::paintFooter(QPainter &painter) const
{
    const QList<std::pair<QString, QColor>> parts = footerParts();
    if (parts.isEmpty()) {
        painter.setFont(sublineFont());
        painter.setPen(DashboardInk::muted());
        painter.drawText(m_footerRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, footerText());
        return;
    }
    painter.setFont(footerFont());
    const QFontMetricsF footer(footerFont());
    qreal x = m_footerRect.left();
    for (const auto &[text, color] : parts) {
        painter.setPen(color);
        // The rectangle is exactly as wide as the measured text, so clipping is turned off to keep
        // rounding from shaving the last glyph.
        painter.drawText(QRectF(x, m_footerRect.top(), footer.horizontalAdvance(text), m_footerRect.height()),
            Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextDontClip, text);
        x += footer.horizontalAdvance(text) + 6;
    }
}
