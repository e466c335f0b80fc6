// The face symbol in green that turns into the drawing check mark once the face is
// recognised, in a square of 1.3 × its size so nothing around it moves.
#pragma once

#include "views/kit/Animator.h"

#include <QWidget>

class FaceIDBadge : public QWidget
{
    Q_OBJECT

public:
    static constexpr qreal kFrameScale = 1.3;
    static constexpr qint64 kFadeMs = 160;

    FaceIDBadge(bool recognised, qreal size, QWidget *parent = nullptr);

    bool recognised() const { return m_recognised; }
    // Turning recognised plays the check mark from its start; either way the face symbol
    // fades out or in.
    void setRecognised(bool recognised);

    // 0 shows the face symbol, 1 the check mark; between them while fading.
    double checkOpacity() const { return m_fade.value(); }
    // The check mark's time, 0…1.
    double checkTime() const { return m_checkTime.value(); }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void playCheck();

    bool m_recognised;
    qreal m_size;
    Animator m_fade;
    Animator m_checkTime;
    bool m_shown = false;
};
