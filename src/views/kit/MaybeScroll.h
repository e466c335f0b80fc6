// The settings kit's scroll view with visible indicators, vertical unless told to scroll
// sideways as well (a bar shows along each axis the content overflows); under the render flag
// the content itself, taking all the height offered, at the top. A control inside that takes
// the keyboard focus is scrolled into view, however the keyboard moved it (a Tab from outside
// the view never passes through the scroll area, which would otherwise do it).
#pragma once

#include "views/kit/RenderableScrollView.h"

class MaybeScroll : public RenderableScrollView
{
    Q_OBJECT

public:
    // Room kept between a focused control and the view's edges, so its ring and neighbours
    // show; more than the settings page's blurred top band (52 pt), which would hide a ring.
    static constexpr int kFocusMarginPt = 60;
    // Room kept beside a focused control in a view that scrolls sideways, for its ring.
    static constexpr int kSideMarginPt = 8;

    explicit MaybeScroll(QWidget *content, QWidget *parent = nullptr, Qt::Orientations axes = Qt::Vertical);

private:
    void followFocus(QWidget *focused);
};
