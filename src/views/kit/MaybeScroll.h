// The settings kit's vertical scroll view with visible indicators; under the render flag
// the content itself, taking all the height offered, at the top. A control inside that takes
// the keyboard focus is scrolled into view, however the focus came (a Tab from outside the
// view never passes through the scroll area, which would otherwise do it).
#pragma once

#include "views/kit/RenderableScrollView.h"

class MaybeScroll : public RenderableScrollView
{
    Q_OBJECT

public:
    // Room kept between a focused control and the view's edges, so its ring and neighbours
    // show; more than the settings page's blurred top band (52 pt), which would hide a ring.
    static constexpr int kFocusMarginPt = 60;

    explicit MaybeScroll(QWidget *content, QWidget *parent = nullptr);

private:
    void followFocus(QWidget *focused);
};
