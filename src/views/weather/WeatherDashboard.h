// The weather takeover: a strip with Back and Refresh along the notch band, and one rounded
// card with the current conditions and the coming hours, or what is missing and the one
// action that helps. Coming on screen starts the weather controller.
#pragma once

#include <QWidget>
#include <optional>

class HourlyStrip;
class NotchViewModel;
class RenderableScrollView;
class Spinner;
class StyledButton;
struct HourlyForecast;
struct WeatherSnapshot;

class WeatherDashboard : public QWidget
{
    Q_OBJECT

public:
    static constexpr qreal kInset = 14;
    static constexpr int kMaxColumns = 16;

    WeatherDashboard(NotchViewModel &vm, qreal inset, QWidget *parent = nullptr);

    bool canRefresh() const;
    QString unavailableSubtitle() const;
    bool unavailableActionDisabled() const;
    void unavailableAction();
    // The sentence of a settings page that could not be opened, shown under the action.
    const QString &pageMessage() const { return m_pageMessage; }

    StyledButton *backButton() const { return m_back; }
    StyledButton *refreshButton() const { return m_refresh; }
    StyledButton *actionButton() const { return m_action; }
    QRectF cardRect() const;
    // The hour labels in the order shown.
    QStringList hourLabels() const;
    // The row of hours and the view that scrolls it sideways.
    HourlyStrip *hourlyStrip() const { return m_hours; }
    RenderableScrollView *hourlyScroll() const { return m_hoursScroll; }
    // "H: 24°C  L: 15°C", "Feels: 19°C", "Wind: 14 km/h" of the card (dashes while unavailable).
    QStringList detailTexts() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void refresh();
    void layoutChildren();
    void paintLoaded(QPainter &p, const QRectF &content, const WeatherSnapshot &s) const;
    void paintUnavailable(QPainter &p, const QRectF &content) const;
    qreal paintDetails(QPainter &p, QPointF at, const QStringList &texts) const;
    void paintHours(QPainter &p, QPointF at, const QList<HourlyForecast> &hours) const;
    // Where the hourly section starts in a card loaded with a forecast.
    qreal loadedHoursTop(const QRectF &content) const;
    static qreal headingHeight();

    NotchViewModel &m_vm;
    qreal m_inset;
    StyledButton *m_back = nullptr;
    StyledButton *m_refresh = nullptr;
    Spinner *m_refreshSpinner = nullptr;
    StyledButton *m_action = nullptr;
    Spinner *m_progress = nullptr;
    HourlyStrip *m_hours = nullptr;
    RenderableScrollView *m_hoursScroll = nullptr;
    QString m_pageMessage;
};
