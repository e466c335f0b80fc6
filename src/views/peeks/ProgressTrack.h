// The update peek's progress bar: a 6 pt capsule track with an accent bar, as long as the
// fraction (at least 6 pt), or, without one, a short bar sweeping from end to end and back.
#pragma once

#include "views/kit/Animator.h"

#include <QWidget>
#include <optional>

class ProgressTrack : public QWidget
{
    Q_OBJECT

public:
    static constexpr qreal kHeightPt = 6;
    static constexpr qreal kMinBarPt = 6;
    static constexpr qreal kSweepBarShare = 0.28;
    static constexpr qint64 kFractionEaseMs = 250;
    static constexpr qint64 kSweepMs = 1000;

    explicit ProgressTrack(std::optional<double> fraction, QWidget *parent = nullptr);

    std::optional<double> fraction() const { return m_fraction; }
    void setFraction(std::optional<double> fraction);
    // The bar as drawn now, in the widget's coordinates.
    QRectF barRect() const;
    bool isSweeping() const { return m_sweep.isRunning(); }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void sweep(bool toEnd);
    void updateAccessibleName();

    std::optional<double> m_fraction;
    Animator m_shown {0}; // the fraction as drawn
    Animator m_sweep {0}; // 0 at the left end, 1 at the right
};
