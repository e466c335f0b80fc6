// The Nook's weather card: the temperature with the condition and its picture, today's high
// and low and the place, or while there is no forecast a sentence on what is missing. The
// whole card opens the weather dashboard; coming on screen starts the weather controller.
#pragma once

#include <QWidget>

class NotchViewModel;
struct WeatherSnapshot;
class StyledButton;

class WeatherWidget : public QWidget
{
    Q_OBJECT

public:
    // How far the sentence of a card without a forecast may shrink to fit a narrow card.
    static constexpr qreal kMinimumPlaceholderScale = 0.7;
    static constexpr qreal kTemperaturePt = 20;
    static constexpr qreal kMinimumTemperaturePt = 9;
    static constexpr qreal kPaddingPt = 10;
    static constexpr qreal kMinimumPaddingPt = 4;
    static constexpr qreal kPaddingShare = 0.08; // of the card's width, between the two above
    static constexpr qreal kSymbolWidthPt = 32;
    static constexpr qreal kSymbolGapPt = 8;
    static constexpr qreal kArrowGapPt = 3;
    static constexpr qreal kRangeGapPt = 10;

    explicit WeatherWidget(NotchViewModel &vm, QWidget *parent = nullptr);

    QString placeholderTitle() const;
    QString placeholderSubtitle() const;
    // The loaded card's texts: temperature, condition, high, low, place ("" without one).
    QStringList loadedTexts() const;
    StyledButton *button() const { return m_button; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void paintCard(QPainter &painter, const QRectF &rect) const;
    // No forecast yet: why, and what happens next.
    void paintPlaceholder(QPainter &painter, const QRectF &rect) const;
    void paintForecast(QPainter &painter, const QRectF &rect, const WeatherSnapshot &snapshot) const;

    NotchViewModel &m_vm;
    StyledButton *m_button = nullptr;
};
