// The settings kit's vertical scroll view with visible indicators; under the render flag
// the content itself, taking all the height offered, at the top.
#pragma once

#include "views/kit/RenderableScrollView.h"

class MaybeScroll : public RenderableScrollView
{
    Q_OBJECT

public:
    explicit MaybeScroll(QWidget *content, QWidget *parent = nullptr);
};
