// A row of dots for the lesson pages: the current one a wide capsule that slides on a spring
// when the page changes.
#pragma once

#include "views/kit/Animator.h"

#include <QWidget>

class PageDots : public QWidget
{
    Q_OBJECT

public:
    static constexpr qreal kDotPt = 5;
    static constexpr qreal kCurrentWidthPt = 14;
    static constexpr qreal kSpacingPt = 5;
    static constexpr Spring kSlideSpring {0.3, 0.85};

    PageDots(int count, int current, QWidget *parent = nullptr);

    int count() const { return m_count; }
    int current() const { return m_current; }
    void setCurrent(int current);
    // The width of dot `index` now: the wide capsule morphs between neighbours as it slides.
    qreal dotWidth(int index) const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_count;
    int m_current;
    Animator m_position;
};
