// A small arc that turns once every 0.8 s while shown; still under the render flag.
#pragma once

#include "core/TaskSlot.h"

#include <QColor>
#include <QWidget>

class Spinner : public QWidget
{
    Q_OBJECT

public:
    static constexpr qint64 kTurnMs = 800;
    static constexpr qreal kLineWidth = 1.6;

    explicit Spinner(const QColor &tint, QWidget *parent = nullptr);

    void setTint(const QColor &tint);
    // 0…1 of a turn; 0 until shown, and always under the render flag.
    qreal turn() const;
    bool isSpinning() const { return m_startMs >= 0; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void tick();

    QColor m_tint;
    TaskSlot m_frame;
    qint64 m_startMs = -1;
};
