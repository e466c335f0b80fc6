/*
 * Lists as many of the user's symbols as fit the height, one button per row, and opens the
 * dashboard on the symbol clicked. refresh() picks the symbols into m_shown, matches the number of
 * buttons to it and places them; it runs at construction, on resize and from the observer. A row
 * is tied to a place in m_shown and looks up its texts only when drawn. rowParts() decides what a
 * row has room for, and both painting and the geometry queries go through it, so they agree.
 */
#include "views/stocks/StocksWidget.h"

#include "model/NotchViewModel.h"
#include "services/StocksController.h"
#include "views/kit/DashboardInk.h"
#include "views/kit/ElidedLine.h"
#include "views/kit/PlainPressStyle.h"
#include "views/kit/RowLayout.h"
#include "views/kit/StyledButton.h"
#include "views/kit/Symbol.h"
#include "views/kit/Typeface.h"
#include "views/notch/NotchViewing.h"
#include "views/stocks/StockCharts.h"
#include "views/stocks/StockStyle.h"

#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

namespace {

// These fonts also measure the columns in rowParts(), so changing a size shifts the width at which
// the sparkline or the price gives way.
QFont symbolFont()
{
    return Typeface::text(12, QFont::Bold);
}

QFont nameFont()
{
    return Typeface::text(9);
}

QFont priceFont()
{
    return Typeface::digits(12, QFont::DemiBold);
}

QFont changeFont()
{
    return Typeface::digits(9, QFont::DemiBold);
}

} // namespace

StocksWidget::StocksWidget(NotchViewModel &vm, QWidget *parent)
    : QWidget(parent)
    , m_vm(vm)
    , m_stocks(vm.stocks())
{
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    NotchViewing::observe(vm, this, [this] { refresh(); });
    refresh();
}

int StocksWidget::rowsFitting(qreal contentHeight)
{
    // n rows need n heights but only n - 1 gaps, so one gap is added before dividing. If rows were
    // 30 high with gaps of 6, a height of 100 would give 106 / 36 = 2.9, so two rows. The result
    // is at least 1 even when nothing fits, which means m_shown is empty only if there are no
    // symbols.
    return qMax(1, int(std::floor((contentHeight + kRowSpacing) / (kRowHeight + kRowSpacing))));
}

void StocksWidget::showEvent(QShowEvent *)
{
    m_stocks.kickRefresh();
}

void StocksWidget::resizeEvent(QResizeEvent *)
{
    // The number of rows depends on the height, so a resize may add or remove buttons and not just
    // move them.
    refresh();
}

void StocksWidget::refresh()
{
    const QRectF content = QRectF(rect()).adjusted(kPadding, kPadding, -kPadding, -kPadding);
    // Set before the buttons are touched, as their number, names and drawing all follow from it.
    m_shown = m_stocks.symbols().mid(0, rowsFitting(content.height()));
    // Rows are kept by place; each one draws whichever symbol is at its place now.
    while (m_rows.size() > m_shown.size())
        delete m_rows.takeLast();
    while (m_rows.size() < m_shown.size()) {
        const qsizetype index = m_rows.size();
        ButtonLabel label;
        // The closures hold a place and not a symbol. Buttons are added and removed only at the
        // end, so a button's index stays true for its whole life. The bounds check covers a moment
        // when m_shown is already shorter than the list of buttons.
        label.draw = [this, index](QPainter &painter, const QRectF &r) {
            if (index < m_shown.size())
                paintRow(painter, r, m_shown[index]);
        };
        auto *row = new StyledButton(label, std::make_unique<PlainPressStyle>(), this);
        connect(row, &QAbstractButton::clicked, this, [this, index] {
            if (index >= m_shown.size())
                return;
            // The symbol is selected before the takeover opens, so that the dashboard finds it as
            // the current one.
            m_stocks.setSelectedSymbol(m_shown[index]);
            m_vm.openTakeover(NotchViewModel::Takeover::stocks);
        });
        row->show();
        m_rows << row;
    }
    for (qsizetype i = 0; i < m_rows.size(); ++i) {
        // The row is drawn by hand and has no text of its own, so the symbol is given as its name
        // for assistive tools.
        m_rows[i]->setAccessibleName(m_shown[i]);
        m_rows[i]->setToolTip(m_shown[i]);
    }
    layoutRows();
    // A new price changes neither size nor position, so the rows are told to repaint. The update()
    // after it is for the empty message, which the widget itself paints.
    for (StyledButton *row : m_rows)
        row->update();
    update();
}

void StocksWidget::layoutRows()
{
    const QRectF content = QRectF(rect()).adjusted(kPadding, kPadding, -kPadding, -kPadding);
    qreal y = content.top();
    for (StyledButton *row : m_rows) {
        const QRectF r(content.left(), y, content.width(), kRowHeight);
        // The label is taken, given the row's new size and set again, which keeps its draw closure
        // while the width follows the widget.
        ButtonLabel label = row->label();
        label.drawSize = r.size();
        row->setLabel(label);
        row->setGeometry(r.toAlignedRect());
        y += kRowHeight + kRowSpacing;
    }
}

QRectF StocksWidget::sparklineRect(int row) const
{
    if (row < 0 || row >= m_rows.size())
        return {};
    // Uses the same split as paintRow(), in the button's own coordinates, so the answer is where
    // the line is really drawn; it is empty when the sparkline has given way.
    const RowParts parts = rowParts(QRectF(m_rows[row]->rect()), m_shown[row]);
    if (!parts.placed[1].shown)
        return {};
    const QRectF r = QRectF(m_rows[row]->rect());
    return QRectF(parts.placed[1].left, (r.height() - Sparkline::kSize.height()) / 2, Sparkline::kSize.width(),
        Sparkline::kSize.height());
}

StocksWidget::RowParts StocksWidget::rowParts(const QRectF &rect, const QString &symbol) const
{
    // The symbol must be in m_shown: for any other, rowTexts() returns an empty list and the
    // indexing below would fail. The results keep a fixed order, with the names at 0, the
    // sparkline at 1 and the price column at 2.
    const int index = int(m_shown.indexOf(symbol));
    const QStringList texts = rowTexts(index);
    const bool quoted = m_stocks.quotes().contains(symbol);
    const QFontMetricsF price(priceFont()), change(changeFont()), sym(symbolFont()), name(nameFont());
    // Price and change share a column as wide as the wider of the two: 48 and 36 give 48. Without
    // a quote only the dash counts.
    const qreal priceWidth = qMax(price.horizontalAdvance(texts[2]), quoted ? change.horizontalAdvance(texts[3]) : 0);
    const std::optional<StockChart> chart = m_stocks.chart(symbol, ChartRange::day);
    // A line needs at least two points.
    const bool spark = chart && chart->points.size() >= 2;
    // The ticker symbol names the row and stays whole; the sparkline gives way first, then the
    // price column shrinks its digits, and goes only when even they leave no room for it.
    const qreal symbolWidth = sym.horizontalAdvance(texts[0]);
    const qreal nameWidth = qMax(symbolWidth, name.horizontalAdvance(texts[1]));
    const QList<RowLayout::Part> parts {{nameWidth, symbolWidth, 0, true, kMinGap},
        {spark ? Sparkline::kSize.width() : 0, spark ? Sparkline::kSize.width() : 0, kSparklineImportance, false, 0},
        {priceWidth, priceWidth * kLeastPriceScale, kPriceImportance, false, 0}};
    QList<RowLayout::Placed> placed = RowLayout::lay(parts, rect.left(), rect.width(), kItemSpacing);
    // Marked hidden whatever the layout made of its zero width. paintRow() relies on this, since
    // it reads the chart without checking that there is one.
    if (!spark)
        placed[1].shown = false;
    // Once even the shrunken price column has no room, the row changes form: the text block takes
    // the full width and the price moves under the symbol.
    const bool stacked = !placed[2].shown;
    if (stacked)
        placed[0] = {rect.left(), rect.width(), true};
    return {placed, texts, quoted, priceWidth, stacked};
}

bool StocksWidget::isStacked(int row) const
{
    if (row < 0 || row >= m_rows.size())
        return false;
    return rowParts(QRectF(m_rows[row]->rect()), m_shown[row]).stacked;
}

void StocksWidget::paintStackedRow(QPainter &painter, const QRectF &rect, const QStringList &texts)
{
    // The price in the company's place, its digits smaller down to a least size, then cut.
    // Digits do not scale quite evenly: smaller in small steps until the price fits.
    QFont priceText = changeFont();
    for (qreal size = priceText.pointSizeF();
         QFontMetricsF(priceText).horizontalAdvance(texts[2]) > rect.width() && size > kLeastStackedPricePt;) {
        // Each pass takes off 5 per cent, so a start at 9 would go 9, 8.55, 8.12 and so on. qMax
        // makes the last step land exactly on the least size, which ends the loop; a price still
        // too wide is then cut by the elided line.
        size = qMax(kLeastStackedPricePt, size * 0.95);
        priceText.setPointSizeF(size);
    }
    const QFontMetricsF sym(symbolFont()), price(priceText);
    const qreal block = sym.height() + 1 + price.height();
    const qreal y = rect.top() + (rect.height() - block) / 2;
    painter.setFont(symbolFont());
    painter.setPen(DashboardInk::strong());
    drawElidedLine(painter, QRectF(rect.left(), y, rect.width(), sym.height()), Qt::AlignLeft | Qt::AlignVCenter, texts[0]);
    painter.setFont(priceText);
    drawElidedLine(painter, QRectF(rect.left(), y + sym.height() + 1, rect.width(), price.height()),
        Qt::AlignLeft | Qt::AlignVCenter, texts[2]);
}

QStringList StocksWidget::rowTexts(int row) const
{
    // A valid row gives four texts in fixed order: symbol, name, price, change. Callers index them
    // directly.
    if (row < 0 || row >= m_shown.size())
        return {};
    const QString &symbol = m_shown[row];
    const auto it = m_stocks.quotes().constFind(symbol);
    if (it == m_stocks.quotes().constEnd()) {
        // Without a quote the name's place tells why: the symbol was refused, or its quote is
        // still to come. The price is then a dash and the change is empty.
        const QString name
            = StocksController::isRefused(symbol) ? StocksController::kUnknownSymbol : QStringLiteral("Loading…");
        return {symbol, name, QStringLiteral("\u2013"), QString()};
    }
    return {symbol, it->name, QStringLiteral("$") + StockStyle::money(it->price),
        StockStyle::signedPercent(StockStyle::changePercent(*it))};
}

void StocksWidget::paintRow(QPainter &painter, const QRectF &rect, const QString &symbol) const
{
    const RowParts row = rowParts(rect, symbol);
    const QStringList &texts = row.texts;
    const auto quote = m_stocks.quotes().constFind(symbol);
    // The iterator is dereferenced only if rowParts() found the symbol in the same map a moment
    // earlier.
    const QColor tint = row.quoted ? StockStyle::tint(*quote) : StockStyle::up();

    // The painter belongs to the button, so its state is restored on both ways out, the stacked
    // one included.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (row.stacked) {
        paintStackedRow(painter, rect, texts);
        painter.restore();
        return;
    }
    const QFontMetricsF sym(symbolFont()), name(nameFont());

    // The price column, right-aligned, its digits smaller when the row is short of room.
    if (const RowLayout::Placed &at = row.placed[2]; at.shown) {
        // Digits do not scale quite evenly: smaller in small steps until both lines fit.
        qreal scale = row.priceWidth > 0 ? qMin<qreal>(1, at.width / row.priceWidth) : 1;
        // The first guess is the plain ratio: a column of 45 for a text of 60 gives 0.75. If a
        // line is still too wide the scale drops by 2 per cent, to 0.735 and on, for at most 20
        // tries; after that the elided line cuts what is left over. Both fonts share the scale, so
        // they keep their proportion.
        QFont priceText = priceFont(), changeText = changeFont();
        for (int step = 0; step < 20; ++step) {
            priceText.setPointSizeF(priceFont().pointSizeF() * scale);
            changeText.setPointSizeF(changeFont().pointSizeF() * scale);
            if (QFontMetricsF(priceText).horizontalAdvance(texts[2]) <= at.width
                && (!row.quoted || QFontMetricsF(changeText).horizontalAdvance(texts[3]) <= at.width))
                break;
            scale *= 0.98;
        }
        const QFontMetricsF price(priceText), change(changeText);
        const qreal right = at.left + at.width;
        // Without a quote the change line and its gap are left out, so the dash alone sits centred
        // in the row.
        const qreal priceBlock = price.height() + (row.quoted ? 1 + change.height() : 0);
        const qreal y = rect.top() + (rect.height() - priceBlock) / 2;
        painter.setFont(priceText);
        painter.setPen(DashboardInk::strong());
        drawElidedLine(
            painter, QRectF(at.left, y, right - at.left, price.height()), Qt::AlignRight | Qt::AlignVCenter, texts[2]);
        if (row.quoted) {
            painter.setFont(changeText);
            painter.setPen(tint);
            drawElidedLine(painter, QRectF(at.left, y + price.height() + 1, right - at.left, change.height()),
                Qt::AlignRight | Qt::AlignVCenter, texts[3]);
        }
    }

    if (const RowLayout::Placed &at = row.placed[1]; at.shown) {
        const std::optional<StockChart> chart = m_stocks.chart(symbol, ChartRange::day);
        Sparkline::paint(painter,
            QRectF(at.left, rect.top() + (rect.height() - Sparkline::kSize.height()) / 2, Sparkline::kSize.width(),
                Sparkline::kSize.height()),
            chart->points, tint);
    }

    // Symbol over name, left-aligned.
    const RowLayout::Placed &at = row.placed[0];
    // Symbol and name are centred as one block with a gap of 1 between the lines, whatever the
    // price column beside them takes.
    const qreal nameBlock = sym.height() + 1 + name.height();
    const qreal y = rect.top() + (rect.height() - nameBlock) / 2;
    painter.setFont(symbolFont());
    painter.setPen(DashboardInk::strong());
    drawElidedLine(painter, QRectF(at.left, y, at.width, sym.height()), Qt::AlignLeft | Qt::AlignVCenter, texts[0]);
    painter.setFont(nameFont());
    painter.setPen(DashboardInk::muted());
    drawElidedLine(painter, QRectF(at.left, y + sym.height() + 1, at.width, name.height()),
        Qt::AlignLeft | Qt::AlignVCenter, texts[1]);
    painter.restore();
}

void StocksWidget::paintEvent(QPaintEvent *)
{
    // The rows draw themselves, so the widget has something to paint only when there are none.
    if (!m_shown.isEmpty())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area = QRectF(rect()).adjusted(kPadding, kPadding, -kPadding, -kPadding);
    const QFont title = Typeface::text(11, QFont::Medium);
    const QFont hint = Typeface::text(9);
    const qreal side = Symbol::side(kEmptySymbolPt);
    // Symbol, title and hint are centred as one stack with gaps of 5. With heights of 20, 14 and
    // 11 the stack is 55, so in an area 155 high it starts 50 down. The steps of y below use the
    // same gaps and must change with them.
    const qreal total = side + 5 + QFontMetricsF(title).height() + 5 + QFontMetricsF(hint).height();
    qreal y = area.top() + (area.height() - total) / 2;
    Symbol::paint(painter, QStringLiteral("chart.line.uptrend.xyaxis"),
        QRectF(area.center().x() - side / 2, y, side, side), kEmptySymbolPt, DashboardInk::secondary());
    y += side + 5;
    painter.setFont(title);
    painter.setPen(DashboardInk::secondary());
    drawElidedLine(painter, QRectF(area.left(), y, area.width(), QFontMetricsF(title).height()),
        Qt::AlignHCenter | Qt::AlignTop, QStringLiteral("No symbols yet"));
    y += QFontMetricsF(title).height() + 5;
    painter.setFont(hint);
    painter.setPen(DashboardInk::muted());
    drawElidedLine(painter, QRectF(area.left(), y, area.width(), QFontMetricsF(hint).height()),
        Qt::AlignHCenter | Qt::AlignTop, QStringLiteral("Add tickers in Settings → Widgets"));
}
