#include "views/kit/LayoutFaults.h"

#include "core/GeometryText.h"
#include "views/kit/PaintCapture.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QScrollBar>
#include <QGraphicsEffect>
#include <QVariant>
#include <QWidget>

namespace {

// Antialiasing and rounding to whole pixels, not a fault.
constexpr qreal kTolerancePt = 1;
const char *const kScrollsProperty = "quillbeamScrolls";
const char *const kWholeProperty = "quillbeamWhole";

// The axes along which `holder` scrolls what it holds: a strip marked so, or the viewport of a
// scroll area (both ways unless the area is marked).
Qt::Orientations scrollAxes(const QWidget *holder)
{
    const QVariant marked = holder->property(kScrollsProperty);
    if (marked.isValid())
        return Qt::Orientations(marked.toInt());
    const QWidget *area = holder->parentWidget();
    if (!qobject_cast<const QAbstractScrollArea *>(area))
        return {};
    const QVariant areaMarked = area->property(kScrollsProperty);
    return areaMarked.isValid() ? Qt::Orientations(areaMarked.toInt()) : Qt::Horizontal | Qt::Vertical;
}

// An ellipsis drawn as a run of its own (a right-to-left text elided in a left-to-right
// paragraph) beside a text on the same line: the end of that text, not a text cut down to it.
bool endsANeighbour(const QList<PaintCapture::Text> &texts, qsizetype at)
{
    const QRectF &ellipsis = texts.at(at).box;
    for (const qsizetype other : {at - 1, at + 1}) {
        if (other < 0 || other >= texts.size() || texts.at(other).text.trimmed().isEmpty())
            continue;
        const QRectF &box = texts.at(other).box;
        const bool sameLine = qAbs(box.center().y() - ellipsis.center().y()) <= kTolerancePt;
        const bool touching = qAbs(box.left() - ellipsis.right()) <= kTolerancePt
            || qAbs(ellipsis.left() - box.right()) <= kTolerancePt;
        if (sameLine && touching)
            return true;
    }
    return false;
}

struct Seen
{
    QString what; // a text in quotes, or a widget's class
    QRectF box; // in the root's coordinates
    const QWidget *owner;
};

bool within(const QWidget *widget, const QWidget *ancestor)
{
    for (const QWidget *at = widget; at; at = at->parentWidget()) {
        if (at == ancestor)
            return true;
    }
    return false;
}

bool overlap(const QRectF &a, const QRectF &b)
{
    const QRectF both = a.intersected(b);
    return both.width() > kTolerancePt && both.height() > kTolerancePt;
}

QString quoted(const QString &text)
{
    return QStringLiteral("\u201C%1\u201D").arg(text);
}

QString className(const QWidget *widget)
{
    return QString::fromLatin1(widget->metaObject()->className());
}

// Where `widget` can be seen in `root`: its rectangle cut by each holder's. `scrolled` gives
// the axes along which a holder that scrolls that way cuts it.
QRectF shownArea(const QWidget *widget, QWidget &root, Qt::Orientations *scrolled)
{
    *scrolled = {};
    QRectF area(widget->mapTo(&root, QPointF()), widget->size());
    for (const QWidget *holder = widget == &root ? nullptr : widget->parentWidget(); holder && holder != &root;
         holder = holder->parentWidget()) {
        const QRectF held(holder->mapTo(&root, QPointF()), holder->size());
        const Qt::Orientations axes = scrollAxes(holder);
        if ((axes & Qt::Horizontal) && (area.left() < held.left() || area.right() > held.right()))
            *scrolled |= Qt::Horizontal;
        if ((axes & Qt::Vertical) && (area.top() < held.top() || area.bottom() > held.bottom()))
            *scrolled |= Qt::Vertical;
        area = area.intersected(held);
    }
    return area.intersected(QRectF(QPointF(), root.size()));
}

// A widget of a pop-up, tool tip or other window of its own is not in the root's page.
bool reachesInside(const QWidget &widget, const QWidget &root)
{
    for (const QWidget *at = &widget; at && at != &root; at = at->parentWidget()) {
        if (at->isWindow())
            return true;
    }
    return false;
}

// "" when the person can scroll every part of `widget` into view; else where it is cut. Along
// an axis a holder scrolls with a shown bar, the widget counts as brought into that holder.
QString cutWithoutScrolling(const QWidget &widget, QWidget &root)
{
    QRectF area(widget.mapTo(&root, QPointF()), widget.size());
    const QRectF whole(QPointF(), root.size());
    for (const QWidget *holder = widget.parentWidget(); holder; holder = holder->parentWidget()) {
        const QRectF held = holder == &root ? whole : QRectF(holder->mapTo(&root, QPointF()), holder->size());
        const auto *scroller = qobject_cast<const QAbstractScrollArea *>(holder->parentWidget());
        const bool viewport = scroller && scroller->viewport() == holder;
        const auto bar = [&](Qt::Orientation axis) {
            if (!viewport)
                return false;
            const QScrollBar *shown
                = axis == Qt::Horizontal ? scroller->horizontalScrollBar() : scroller->verticalScrollBar();
            return shown->isVisibleTo(&root) && shown->maximum() > shown->minimum();
        };
        QStringList sides;
        if (area.left() < held.left() - kTolerancePt || area.right() > held.right() + kTolerancePt) {
            if (bar(Qt::Horizontal)) {
                area.setLeft(std::max(area.left(), held.left()));
                area.setRight(std::min(area.right(), held.right()));
            } else {
                sides << (area.left() < held.left() - kTolerancePt ? QStringLiteral("left") : QStringLiteral("right"));
            }
        }
        if (area.top() < held.top() - kTolerancePt || area.bottom() > held.bottom() + kTolerancePt) {
            if (bar(Qt::Vertical)) {
                area.setTop(std::max(area.top(), held.top()));
                area.setBottom(std::min(area.bottom(), held.bottom()));
            } else {
                sides << (area.top() < held.top() - kTolerancePt ? QStringLiteral("top") : QStringLiteral("bottom"));
            }
        }
        if (!sides.isEmpty())
            return QStringLiteral("%1 %2 is cut at the %3 by %4 %5, with no scroll bar to reach it")
                .arg(className(&widget), GeometryText::rect(QRectF(widget.mapTo(&root, QPointF()), widget.size())),
                    sides.join(QStringLiteral(" and ")), className(holder), GeometryText::rect(held));
        if (holder == &root)
            break;
    }
    return {};
}

// The marked parts of `widgets` (LayoutFaults::markWhole) that are cut, or out of sight where
// they must be seen.
QStringList cutWholeParts(const QList<QWidget *> &widgets, QWidget &root)
{
    using LayoutFaults::Whole;
    QStringList faults;
    for (const QWidget *widget : widgets) {
        const Whole whole = Whole(widget->property(kWholeProperty).toInt());
        if (whole == Whole::notAsked)
            continue;
        Qt::Orientations scrolled;
        const QRectF shown = shownArea(widget, root, &scrolled);
        const QRectF full(widget->mapTo(&root, QPointF()), widget->size());
        const QRectF room = shown.adjusted(-kTolerancePt, -kTolerancePt, kTolerancePt, kTolerancePt);
        const QString name = widget->accessibleName().isEmpty() ? className(widget) : quoted(widget->accessibleName());
        if (shown.isEmpty() || shown.width() <= kTolerancePt || shown.height() <= kTolerancePt) {
            if (whole == Whole::always)
                faults << QStringLiteral("%1 is out of sight (%2)").arg(name, GeometryText::rect(full));
        } else if (!room.contains(full)) {
            faults << QStringLiteral("%1 is cut (%2 in %3)").arg(name, GeometryText::rect(full), GeometryText::rect(shown));
        }
    }
    return faults;
}

} // namespace

namespace LayoutFaults {

Reading read(QWidget &root)
{
    QStringList faults, shownTexts;
    QList<Seen> texts, controls, pictures;
    QList<QWidget *> widgets {&root};
    for (QWidget *child : root.findChildren<QWidget *>()) {
        // In the root's own window and held by widgets all the way up (a widget may hang off
        // another object, or sit in a pop-up of its own).
        if (root.isAncestorOf(child) && child->isVisibleTo(&root))
            widgets << child;
    }
    for (QWidget *widget : std::as_const(widgets)) {
        Qt::Orientations scrolled;
        const QRectF shown = shownArea(widget, root, &scrolled);
        if (shown.isEmpty())
            continue;
        const QRectF room = shown.adjusted(-kTolerancePt, -kTolerancePt, kTolerancePt, kTolerancePt);
        const QPointF origin = widget->mapTo(&root, QPointF());
        const bool control = qobject_cast<QAbstractButton *>(widget) != nullptr;
        if (widget != &root && control)
            controls << Seen {className(widget), shown, widget};
        const PaintCapture::Drawn drawn = PaintCapture::of(*widget, false);
        // A control's own pictures are part of it: one control over another is told as such.
        for (const QRectF &picture : drawn.pictures) {
            if (!control && !widget->graphicsEffect())
                pictures << Seen {className(widget), picture.translated(origin).intersected(shown), widget};
        }
        for (qsizetype at = 0; at < drawn.texts.size(); ++at) {
            const PaintCapture::Text &text = drawn.texts.at(at);
            if (text.text.trimmed().isEmpty())
                continue;
            const QRectF box = text.box.translated(origin);
            if (!overlap(box, shown))
                continue;
            if (!room.contains(box)) {
                // A row half out of a scroll view along the way it scrolls is cut by the view,
                // and scrolls into sight; cut any other way, part of it is never seen.
                const bool sideways = box.left() < room.left() || box.right() > room.right();
                const bool upright = box.top() < room.top() || box.bottom() > room.bottom();
                if ((sideways && !(scrolled & Qt::Horizontal)) || (upright && !(scrolled & Qt::Vertical)))
                    faults << QStringLiteral("%1 in %2 runs out of it (%3 in %4)")
                                  .arg(quoted(text.text), className(widget), GeometryText::rect(box),
                                      GeometryText::rect(shown));
                continue;
            }
            if (text.cut)
                faults << QStringLiteral("%1 in %2 is cut").arg(quoted(text.text), className(widget));
            else if (text.text.trimmed() == QStringLiteral("\u2026") && !endsANeighbour(drawn.texts, at))
                faults << QStringLiteral("a text in %1 is cut down to its ellipsis").arg(className(widget));
            texts << Seen {quoted(text.text), box, widget};
            shownTexts << text.text;
        }
    }

    for (qsizetype i = 0; i < texts.size(); ++i) {
        for (qsizetype j = i + 1; j < texts.size(); ++j) {
            if (overlap(texts[i].box, texts[j].box))
                faults << QStringLiteral("%1 overlaps %2").arg(texts[i].what, texts[j].what);
        }
        for (const Seen &control : std::as_const(controls)) {
            if (!within(texts[i].owner, control.owner) && overlap(texts[i].box, control.box))
                faults << QStringLiteral("%1 lies under a %2").arg(texts[i].what, control.what);
        }
    }
    for (qsizetype i = 0; i < controls.size(); ++i) {
        for (qsizetype j = i + 1; j < controls.size(); ++j) {
            if (!within(controls[i].owner, controls[j].owner) && !within(controls[j].owner, controls[i].owner)
                && overlap(controls[i].box, controls[j].box))
                faults << QStringLiteral("a %1 overlaps a %2").arg(controls[i].what, controls[j].what);
        }
        for (const Seen &picture : std::as_const(pictures)) {
            if (!within(picture.owner, controls[i].owner) && overlap(controls[i].box, picture.box))
                faults << QStringLiteral("a %1 lies over a picture of %2").arg(controls[i].what, picture.what);
        }
    }
    faults << cutWholeParts(widgets, root);
    return {faults, shownTexts};
}

QStringList of(QWidget &root)
{
    return read(root).faults;
}

QStringList unreachable(QWidget &root)
{
    QStringList faults;
    for (QWidget *widget : root.findChildren<QWidget *>()) {
        if (!root.isAncestorOf(widget) || !widget->isVisibleTo(&root) || widget->size().isEmpty()
            || reachesInside(*widget, root))
            continue;
        // The smallest that show: a holder is read through what it holds.
        bool holds = false;
        for (const QWidget *child : widget->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            holds = holds || (child->isVisibleTo(&root) && !child->isWindow());
        if (!holds)
            faults << cutWithoutScrolling(*widget, root);
    }
    faults.removeAll(QString());
    return faults;
}

void markScrolling(QWidget &widget, Qt::Orientations axes)
{
    widget.setProperty(kScrollsProperty, int(axes));
}

void markWhole(QWidget &widget, Whole whole)
{
    widget.setProperty(kWholeProperty, int(whole));
}

} // namespace LayoutFaults
