// The enrolment's ring around the camera picture: a faint track, an arc that fills by
// fifths from the top, clockwise, and one dot per pose where the head turns to.
#pragma once

#include "model/FaceEnrollment.h"
#include "views/kit/Animator.h"

#include <QColor>
#include <QWidget>
#include <array>
#include <memory>
#include <optional>
#include <set>

class ProgressRing : public QWidget
{
    Q_OBJECT

public:
    using Step = FaceEnrollment::Step;

    static constexpr qreal kLineWidth = 5;
    static constexpr qreal kDotPt = 9;
    static constexpr qreal kCurrentDotPt = 12;
    static constexpr double kLeastArc = 0.001;
    // Room on every side of the ring's frame for half a stroke, half a dot and its glow.
    static constexpr int kOverhangPt = 10;

    explicit ProgressRing(const QColor &tint, QWidget *parent = nullptr);

    // Degrees from the positive x axis, y growing downwards (so −90 is the top).
    static double dotAngle(Step step);
    // Where a step's dot sits in a ring frame of `size`.
    static QPointF dotCentre(Step step, QSizeF size);

    // Springs to the new fraction.
    void setProgress(double progress);
    void setCaptured(const std::set<Step> &captured);
    void setCurrent(std::optional<Step> current);

    // The fraction of the circle the arc covers now (never below kLeastArc, never above 1).
    double arcFraction() const;
    // A dot's diameter now.
    qreal dotDiameter(Step step) const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    struct Dot
    {
        std::unique_ptr<Animator> captured; // 0…1
        std::unique_ptr<Animator> current; // 0…1
    };

    QColor m_tint;
    Animator m_progress;
    std::array<Dot, FaceEnrollment::kStepCount> m_dots;
};
