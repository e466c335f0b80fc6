#include "views/notch/CutoutRow.h"

#include "views/kit/Animator.h"
#include "views/notch/NotchViewing.h"

#include <QEvent>
#include <cmath>

CutoutRow::CutoutRow(qreal notchWidth, QWidget *parent)
    : QWidget(parent)
    , m_notchWidth(notchWidth)
{
    setAttribute(Qt::WA_TranslucentBackground);
}

void CutoutRow::setNotchWidth(qreal notchWidth)
{
    m_notchWidth = notchWidth;
    place();
}

void CutoutRow::setLeading(QWidget *view, bool animated)
{
    replace(m_leading, view, animated);
}

void CutoutRow::setTrailing(QWidget *view, bool animated)
{
    replace(m_trailing, view, animated);
}

qreal CutoutRow::sideWidth() const
{
    return qMax<qreal>(0, (width() - m_notchWidth) / 2);
}

void CutoutRow::replace(QPointer<QWidget> &side, QWidget *view, bool animated)
{
    if (side == view)
        return;
    constexpr SlotPhase hidden {kHiddenScale, 0, 0};
    auto spring = [](Animator &animator, double target) { animator.springTo(target, kSpring); };
    if (QWidget *old = side) {
        old->removeEventFilter(this);
        if (animated)
            NotchViewing::transition(old, false, hidden, SlotPhaseEffect::Anchor::centre, spring);
        else
            delete old;
    }
    side = view;
    if (view) {
        view->setParent(this);
        view->installEventFilter(this);
        view->show();
    }
    place();
    if (view && animated)
        NotchViewing::transition(view, true, hidden, SlotPhaseEffect::Anchor::centre, spring);
}

bool CutoutRow::eventFilter(QObject *watched, QEvent *event)
{
    // A side that changes its wish (a longer time, a new symbol) is placed again.
    if (event->type() == QEvent::LayoutRequest)
        place();
    return QWidget::eventFilter(watched, event);
}

bool CutoutRow::event(QEvent *event)
{
    // A side without a layout of its own (a label given a longer text) asks its parent, this
    // row, to lay it out again.
    if (event->type() == QEvent::LayoutRequest)
        place();
    return QWidget::event(event);
}

void CutoutRow::resizeEvent(QResizeEvent *)
{
    place();
}

void CutoutRow::place()
{
    const qreal side = sideWidth();
    auto fit = [&](QWidget *view, bool leading) {
        if (!view)
            return;
        const QSize hint = view->sizeHint();
        // A side wider than its part keeps its natural width and overflows outward.
        int w = hint.width() > 0 ? hint.width() : int(std::floor(side));
        int h = hint.height() > 0 ? qMin(hint.height(), height()) : height();
        // Centre by the size the view will really take: a fixed-size view without a hint
        // (album art) would otherwise be clamped at the top, or short of the right edge.
        w = qBound(view->minimumWidth(), w, view->maximumWidth());
        h = qBound(view->minimumHeight(), h, view->maximumHeight());
        const int x = leading ? 0 : int(std::round(width() - w));
        view->setGeometry(x, int(std::round((height() - h) / 2.0)), w, h);
    };
    fit(m_leading, true);
    fit(m_trailing, false);
}
