// The playback bar of the music views: how far the track has played, with its times, and a
// click or drag anywhere on the bar to seek there (sent once, on release). The widget style
// puts the times under the bar, the takeover style beside it.
#pragma once

#include "views/kit/Animator.h"
#include "views/kit/Blur.h"

#include <QWidget>
#include <optional>

class MediaController;

class ProgressScrubber : public QWidget
{
    Q_OBJECT

public:
    enum class Style { widget, takeover };

    static constexpr qreal kFrameHeight = 15;
    static constexpr qreal kHoverScale = 1.12;
    static constexpr qint64 kHoverMs = 120;
    static constexpr qreal kWidgetTimeGap = 4; // bar to times
    static constexpr qreal kTimesSpacing = 6; // between the two times, at the least
    static constexpr qreal kTakeoverGap = 12; // times to bar
    static constexpr qreal kMinimumTotalSeconds = 0.01;

    ProgressScrubber(MediaController &media, Style style, QWidget *parent = nullptr);
    ~ProgressScrubber() override;

    Style style() const { return m_style; }
    static qreal knobDiameter(Style style) { return style == Style::widget ? 15 : 13; }
    static qreal barHeight(Style style) { return style == Style::widget ? 5 : 6; }

    // Minutes and seconds of a whole number of seconds ("1:05"); "0:00" for what is not finite.
    static QString clock(double seconds);

    // Seconds of the whole track (at least 0.01) and the bar's position 0…1.
    double total() const;
    double fraction() const;
    std::optional<double> dragFraction() const { return m_dragFraction; }
    bool isHovering() const { return m_hovering; }
    // The texts as drawn: elapsed, and the total (widget) or "-" and the remaining time (takeover).
    QString leadingText() const;
    QString trailingText() const;

    // The 15-point frame of the bar, and the knob's rectangle (before its hover scale).
    QRectF barFrame() const;
    QRectF knobRect() const;
    qreal knobOpacity() const;
    qreal knobScale() const;
    qreal playedWidth() const;
    // Width the knob's centre travels over.
    qreal usableWidth() const;

    // The whole bar fades when there is nothing to show (the widget's no-track state).
    void setContentOpacity(qreal opacity);
    // The widget style's times under the bar; a tile too low for them leaves them out.
    bool showsTimes() const { return m_showsTimes; }
    void setShowsTimes(bool shows);
    // Whether both times fit side by side in `width`, with room between them (the elapsed time
    // is taken as wide as the total, so they do not come and go as it grows).
    bool timesFit(qreal width) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void changeEvent(QEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QFont timeFont() const;
    QRectF hitRect() const;
    void setHovering(bool hovering);
    void dragTo(qreal x);
    void updateKnobEmphasis();
    void abandonDrag();
    // The elapsed time moved: repaints only the parts whose pixels change.
    void elapsedMoved();

    // What a repaint shows that the playing time moves: the texts and the played length (in
    // sixteenths of a device pixel).
    struct Shown
    {
        QString leading, trailing;
        qint64 played = 0;
        bool operator==(const Shown &) const = default;
    };
    Shown shown() const;

    MediaController &m_media;
    Style m_style;
    std::optional<double> m_dragFraction;
    bool m_hovering = false;
    qreal m_contentOpacity = 1;
    bool m_showsTimes = true;
    // 1 while hovered or dragged, eased.
    Animator m_emphasis {0};
    Shown m_shown;
    // The knob's shadow, for the knob size and pixel scale it was made at.
    Blur::Shadow m_knobShadow;
    QSizeF m_knobShadowSize;
    qreal m_knobShadowScale = 0;
};
