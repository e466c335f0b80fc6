// The green check mark that draws itself when a face is recognised: a ring that closes and
// fills into a disc, a white tick on top, a swell and a settle. Each frame is a function of
// its time alone, so any moment can be drawn directly.
#pragma once

#include "views/kit/Animator.h"

#include <QWidget>
#include <optional>

class FaceIDCheck : public QWidget
{
    Q_OBJECT

public:
    struct Frame
    {
        double ringLength = 0; // fraction of the circle
        double ringWidth = 0; // points
        double tickLength = 0; // fraction of the tick's path
        double scale = 1;

        bool operator==(const Frame &) const = default;
    };

    static constexpr qint64 kDurationMs = 800;
    // The swell after the tick lands grows the mark to at most this much of its size.
    static constexpr double kSwellScale = 0.07;
    static constexpr double kLargestScale = 1 + kSwellScale;

    // sRGB (0.3, 0.85, 0.39): the disc, and the badge's face symbol.
    static const QColor &green();

    // The frame at time `t` (0…1, clamped) of a check mark `size` points square.
    static Frame frame(double t, qreal size);
    // Draws one frame centred in `square`, which is `size` points on each side.
    static void paint(QPainter &painter, const QRectF &square, const Frame &frame);

    // With a progress the one frame at that time; without, the animation plays once when
    // the view is first shown (finished at once under the render flag).
    explicit FaceIDCheck(qreal size, std::optional<double> progress = std::nullopt, QWidget *parent = nullptr);

    // The time the view draws now.
    double time() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    qreal m_size;
    std::optional<double> m_progress;
    Animator m_time;
    bool m_started = false;
};
