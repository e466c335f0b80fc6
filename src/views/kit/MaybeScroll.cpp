#include "views/kit/MaybeScroll.h"

#include "views/kit/FocusRing.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <algorithm>

MaybeScroll::MaybeScroll(QWidget *content, QWidget *parent, Qt::Orientations axes)
    : RenderableScrollView(axes, content, Indicators::Visible, parent)
{
    if (scrollArea())
        connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) { followFocus(now); });
}

void MaybeScroll::followFocus(QWidget *focused)
{
    // A click gives the focus to what is under the pointer, on screen already, and a control
    // that hides or greys itself after a click hands it on: the page stays.
    if (!focused || QGuiApplication::mouseButtons() != Qt::NoButton || !FocusRing::keyboardUsedLast()
        || !content()->isAncestorOf(focused))
        return;
    // Kept clear of the edges by the margin even when it is on screen already: a control just
    // under the top edge shows, but under the page's blurred band its ring would not.
    QScrollArea *area = scrollArea();
    QScrollBar *bar = area->verticalScrollBar();
    const QRect box(focused->mapTo(area->widget(), QPoint(0, 0)), focused->size());
    const int top = bar->value();
    const int height = area->viewport()->height();
    if (box.top() < top + kFocusMarginPt)
        bar->setValue(box.top() - kFocusMarginPt);
    else if (box.bottom() > top + height - kFocusMarginPt)
        bar->setValue(std::min(box.bottom() - height + kFocusMarginPt, box.top() - kFocusMarginPt));
    // Sideways, only as far as the control and its ring need.
    QScrollBar *across = area->horizontalScrollBar();
    const int left = across->value();
    const int width = area->viewport()->width();
    if (box.right() + kSideMarginPt > left + width)
        across->setValue(box.right() + kSideMarginPt - width);
    if (box.left() - kSideMarginPt < across->value())
        across->setValue(box.left() - kSideMarginPt);
}
