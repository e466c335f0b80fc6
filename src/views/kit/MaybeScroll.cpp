#include "views/kit/MaybeScroll.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScrollArea>

MaybeScroll::MaybeScroll(QWidget *content, QWidget *parent)
    : RenderableScrollView(Qt::Vertical, content, Indicators::Visible, parent)
{
    if (scrollArea())
        connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) { followFocus(now); });
}

void MaybeScroll::followFocus(QWidget *focused)
{
    // A click gives the focus to what is under the pointer, on screen already: the page stays.
    if (!focused || QGuiApplication::mouseButtons() != Qt::NoButton || !content()->isAncestorOf(focused))
        return;
    scrollArea()->ensureWidgetVisible(focused, 0, kFocusMarginPt);
}
