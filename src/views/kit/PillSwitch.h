// The settings kit's on/off switch: a capsule track with a sliding white knob, in a normal
// (40 × 24) and a compact (30 × 18) size. It is a checkable button, so assistive tools see
// a standard toggle; a change of the value from anywhere (a click, or setChecked with its
// signals blocked) moves the knob on a spring.
#pragma once

#include "views/kit/Animator.h"
#include "views/kit/RowDimming.h"

#include <QAbstractButton>

class PillSwitch : public QAbstractButton
{
    Q_OBJECT

public:
    struct Geometry
    {
        qreal width;
        qreal height;
        qreal inset;
        qreal knob;
    };
    static constexpr Geometry kNormal {40, 24, 2.5, 19};
    static constexpr Geometry kCompact {30, 18, 2, 14};
    static constexpr Spring kToggleSpring {0.25, 0.7};
    static constexpr qreal kDisabledOpacity = RowDimming::kDisabledOpacity;

    explicit PillSwitch(bool on = false, bool compact = false, QWidget *parent = nullptr);

    const Geometry &metrics() const { return m_compact ? kCompact : kNormal; }
    bool isCompact() const { return m_compact; }
    bool isHovering() const { return m_hovering; }
    // 0 off … 1 on, following the spring.
    qreal knobProgress() const { return m_progress.value(); }
    // Where the knob is heading: 1 on, 0 off.
    qreal knobTarget() const { return m_progress.target(); }
    // The knob's square in the switch's coordinates, for the current progress.
    QRectF knobRect() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void checkStateSet() override;
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;

private:
    void followCheckState();
    bool m_compact;
    bool m_hovering = false;
    Animator m_progress;
};
