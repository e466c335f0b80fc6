// The pulsing red dot of a running recording: full opacity down to 0.62 and back, 0.9 s each
// way, for as long as it is shown; a newly shown dot starts again from full. Still under the
// render flag.
#pragma once

#include "views/kit/Animator.h"

#include <QWidget>

class RecordingDot : public QWidget
{
    Q_OBJECT

public:
    static constexpr qreal kDimOpacity = 0.62;
    static constexpr qint64 kSwingMs = 900;
    static constexpr QRgb kRed = qRgb(255, 59, 48); // sRGB 1.0, 0.23, 0.19

    explicit RecordingDot(qreal size, QWidget *parent = nullptr);

    qreal opacity() const { return m_opacity.value(); }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void swingTo(double target);

    qreal m_size;
    Animator m_opacity {1};
};
