// The stocks takeover of the opened notch: a strip along the notch with the way back, and a
// card with the symbol tabs, the current symbol's header and price, its chart over the
// chosen span with three axis labels, the span chips and the user's holding. The chart of
// the shown symbol and span is fetched while it is on screen (a fetch keyed "SYMBOL|SPAN",
// cancelled when the key changes or the dashboard leaves the screen).
#pragma once

#include "services/HttpJson.h"
#include "services/StockQuote.h"
#include "views/kit/DashboardBackButton.h"

#include <QList>
#include <QWidget>
#include <optional>

class DashboardChip;
class NotchViewModel;
class QPainter;
class StockChartView;
class StocksController;
class StyledButton;

class StocksDashboard : public QWidget
{
    Q_OBJECT

public:
    static constexpr qreal kInset = 12; // what the opened view passes
    static constexpr qreal kStripOutdent = 4;
    static constexpr qreal kBackSide = DashboardBackButton::kSide;
    static constexpr qreal kCardTop = 10;
    static constexpr qreal kCardPadding = 12;
    static constexpr qreal kCardRadius = 16;
    static constexpr qreal kRowSpacing = 6;
    static constexpr qreal kChipSpacing = 4;

    StocksDashboard(NotchViewModel &vm, qreal inset, QWidget *parent = nullptr);
    ~StocksDashboard() override;

    // What is shown, for tests.
    StyledButton *backButton() const { return m_back; }
    const QList<DashboardChip *> &symbolChips() const { return m_tabs; }
    const QList<DashboardChip *> &rangeChips() const { return m_ranges; }
    StockChartView *chartView() const { return m_chart; }
    QRectF cardRect() const;
    QString priceText() const;
    QString changeText() const; // the pill: "+1.23 (0.54%)"; empty without a quote
    QString sublineText() const;
    QString footerText() const;
    QStringList axisTexts() const;
    QColor tint() const;
    // The key of the chart fetch running now; empty when none runs.
    QString fetchingKey() const { return m_chartRequest.isPending() ? m_chartKey : QString(); }

    static QString subline(const StockQuote &quote);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void paintHeader(QPainter &painter, const QString &symbol, const std::optional<StockQuote> &quote) const;
    void paintPrice(QPainter &painter, const std::optional<StockQuote> &quote) const;
    void paintFooter(QPainter &painter) const;
    void refresh();
    void rebuildTabs();
    void followChart();
    void layoutChildren();
    std::optional<StockQuote> quote() const;
    std::optional<StockChart> currentChart() const;
    // The holding's shares, value and gain with their colours; none without a holding.
    QList<std::pair<QString, QColor>> footerParts() const;

    NotchViewModel &m_vm;
    StocksController &m_stocks;
    qreal m_inset;
    StyledButton *m_back;
    QList<DashboardChip *> m_tabs;
    QList<DashboardChip *> m_ranges;
    StockChartView *m_chart;
    HttpJson::Handle m_chartRequest;
    QString m_chartKey;
    QRectF m_headerRect, m_priceRect, m_axisRect, m_footerRect;
};
