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
    // Room kept around a focused control scrolled into view, so its ring and neighbours show.
    static constexpr int kFocusMarginPt = 40;

    explicit MaybeScroll(QWidget *content, QWidget *parent = nullptr);

private:
    void followFocus(QWidget *focused);
};
