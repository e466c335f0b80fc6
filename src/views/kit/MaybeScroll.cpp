#include "views/kit/MaybeScroll.h"

MaybeScroll::MaybeScroll(QWidget *content, QWidget *parent)
    : RenderableScrollView(Qt::Vertical, content, Indicators::Visible, parent)
{
}
