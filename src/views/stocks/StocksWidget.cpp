#include "views/stocks/StocksWidget.h"

#include "model/NotchViewModel.h"
#include "services/StocksController.h"
#include "views/kit/DashboardInk.h"
#include "views/kit/ElidedLine.h"
#include "views/kit/PlainPressStyle.h"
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
    return qMax(1, int(std::floor((contentHeight + kRowSpacing) / (kRowHeight + kRowSpacing))));
}

void StocksWidget::showEvent(QShowEvent *)
{
    m_stocks.kickRefresh();
}

void StocksWidget::resizeEvent(QResizeEvent *)
{
    refresh();
}

void StocksWidget::refresh()
{
    const QRectF content = QRectF(rect()).adjusted(kPadding, kPadding, -kPadding, -kPadding);
    m_shown = m_stocks.symbols().mid(0, rowsFitting(content.height()));
    // Rows are kept by place; each one draws whichever symbol is at its place now.
    while (m_rows.size() > m_shown.size())
        delete m_rows.takeLast();
    while (m_rows.size() < m_shown.size()) {
        const qsizetype index = m_rows.size();
        ButtonLabel label;
        label.draw = [this, index](QPainter &painter, const QRectF &r) {
            if (index < m_shown.size())
                paintRow(painter, r, m_shown[index]);
        };
        auto *row = new StyledButton(label, std::make_unique<PlainPressStyle>(), this);
        connect(row, &QAbstractButton::clicked, this, [this, index] {
            if (index >= m_shown.size())
                return;
            m_stocks.setSelectedSymbol(m_shown[index]);
            m_vm.openTakeover(NotchViewModel::Takeover::stocks);
        });
        row->show();
        m_rows << row;
    }
    for (qsizetype i = 0; i < m_rows.size(); ++i) {
        m_rows[i]->setAccessibleName(m_shown[i]);
        m_rows[i]->setToolTip(m_shown[i]);
    }
    layoutRows();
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
    const QString &symbol = m_shown[row];
    const std::optional<StockChart> chart = m_stocks.chart(symbol, ChartRange::day);
    if (!chart || chart->points.size() < 2)
        return {};
    const QStringList texts = rowTexts(row);
    const qreal priceWidth = qMax(QFontMetricsF(priceFont()).horizontalAdvance(texts[2]),
        QFontMetricsF(changeFont()).horizontalAdvance(texts[3]));
    const QRectF r = QRectF(m_rows[row]->rect());
    const QRectF spark(r.right() - priceWidth - kItemSpacing - Sparkline::kSize.width(),
        (r.height() - Sparkline::kSize.height()) / 2, Sparkline::kSize.width(), Sparkline::kSize.height());
    // As paintRow: none where it would take the ticker symbol's place.
    if (spark.left() - kMinGap - r.left() < QFontMetricsF(symbolFont()).horizontalAdvance(texts[0]))
        return {};
    return spark;
}

QStringList StocksWidget::rowTexts(int row) const
{
    if (row < 0 || row >= m_shown.size())
        return {};
    const QString &symbol = m_shown[row];
    const auto it = m_stocks.quotes().constFind(symbol);
    if (it == m_stocks.quotes().constEnd()) {
        const QString name
            = StocksController::isRefused(symbol) ? StocksController::kUnknownSymbol : QStringLiteral("Loading…");
        return {symbol, name, QStringLiteral("\u2013"), QString()};
    }
    return {symbol, it->name, QStringLiteral("$") + StockStyle::money(it->price),
        StockStyle::signedPercent(StockStyle::changePercent(*it))};
}

void StocksWidget::paintRow(QPainter &painter, const QRectF &rect, const QString &symbol) const
{
    const int index = int(m_shown.indexOf(symbol));
    const QStringList texts = rowTexts(index);
    const auto quote = m_stocks.quotes().constFind(symbol);
    const bool quoted = quote != m_stocks.quotes().constEnd();
    const QColor tint = quoted ? StockStyle::tint(*quote) : StockStyle::up();

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QFontMetricsF price(priceFont()), change(changeFont()), sym(symbolFont()), name(nameFont());
    const qreal priceWidth = qMax(price.horizontalAdvance(texts[2]), quoted ? change.horizontalAdvance(texts[3]) : 0);

    // The price column, right-aligned.
    const qreal right = rect.right();
    const qreal priceBlock = price.height() + (quoted ? 1 + change.height() : 0);
    qreal y = rect.top() + (rect.height() - priceBlock) / 2;
    painter.setFont(priceFont());
    painter.setPen(DashboardInk::strong());
    painter.drawText(QRectF(right - priceWidth, y, priceWidth, price.height()),
        Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, texts[2]);
    if (quoted) {
        painter.setFont(changeFont());
        painter.setPen(tint);
        painter.drawText(QRectF(right - priceWidth, y + price.height() + 1, priceWidth, change.height()),
            Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, texts[3]);
    }

    qreal nameRight = right - priceWidth - kItemSpacing - kMinGap;
    const std::optional<StockChart> chart = m_stocks.chart(symbol, ChartRange::day);
    const QRectF spark(right - priceWidth - kItemSpacing - Sparkline::kSize.width(),
        rect.top() + (rect.height() - Sparkline::kSize.height()) / 2, Sparkline::kSize.width(),
        Sparkline::kSize.height());
    // The ticker symbol names the row: in a narrow card the sparkline gives way to it.
    const bool sparkFits = spark.left() - kMinGap - rect.left() >= sym.horizontalAdvance(texts[0]);
    if (chart && chart->points.size() >= 2 && sparkFits) {
        Sparkline::paint(painter, spark, chart->points, tint);
        nameRight = spark.left() - kMinGap;
    }

    // Symbol over name, left-aligned.
    const qreal nameBlock = sym.height() + 1 + name.height();
    y = rect.top() + (rect.height() - nameBlock) / 2;
    const qreal textWidth = qMax<qreal>(0, nameRight - rect.left());
    painter.setFont(symbolFont());
    painter.setPen(DashboardInk::strong());
    painter.drawText(QRectF(rect.left(), y, textWidth, sym.height()),
        Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, elidedOrNothing(sym, texts[0], textWidth));
    painter.setFont(nameFont());
    painter.setPen(DashboardInk::muted());
    painter.drawText(QRectF(rect.left(), y + sym.height() + 1, textWidth, name.height()),
        Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, elidedOrNothing(name, texts[1], textWidth));
    painter.restore();
}

void StocksWidget::paintEvent(QPaintEvent *)
{
    if (!m_shown.isEmpty())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area = QRectF(rect()).adjusted(kPadding, kPadding, -kPadding, -kPadding);
    const QFont title = Typeface::text(11, QFont::Medium);
    const QFont hint = Typeface::text(9);
    const qreal side = Symbol::side(kEmptySymbolPt);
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
