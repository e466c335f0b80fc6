#include "views/kit/LayoutFaults.h"

#include "core/GeometryText.h"
#include "views/kit/PaintCapture.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QGraphicsEffect>
#include <QWidget>

namespace {

// Antialiasing and rounding to whole pixels, not a fault.
constexpr qreal kTolerancePt = 1;
const char *const kScrollsProperty = "quillbeamScrolls";

bool scrollsWhatItHolds(const QWidget *holder)
{
    return qobject_cast<const QAbstractScrollArea *>(holder->parentWidget())
        || holder->property(kScrollsProperty).toBool();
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

// Where `widget` can be seen in `root`: its rectangle cut by each holder's. `scrolled` says
// whether a scroll view is among the holders that cut it.
QRectF shownArea(const QWidget *widget, QWidget &root, bool *scrolled)
{
    *scrolled = false;
    QRectF area(widget->mapTo(&root, QPointF()), widget->size());
    for (const QWidget *holder = widget == &root ? nullptr : widget->parentWidget(); holder && holder != &root;
         holder = holder->parentWidget()) {
        const QRectF held(holder->mapTo(&root, QPointF()), holder->size());
        if (!held.contains(area) && scrollsWhatItHolds(holder))
            *scrolled = true;
        area = area.intersected(held);
    }
    return area.intersected(QRectF(QPointF(), root.size()));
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
        bool scrolled = false;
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
        for (const PaintCapture::Text &text : drawn.texts) {
            if (text.text.trimmed().isEmpty())
                continue;
            const QRectF box = text.box.translated(origin);
            if (!overlap(box, shown))
                continue;
            if (!room.contains(box)) {
                // A row half out of a scroll view is cut by the view, and scrolls.
                if (!scrolled)
                    faults << QStringLiteral("%1 in %2 runs out of it (%3 in %4)")
                                  .arg(quoted(text.text), className(widget), GeometryText::rect(box),
                                      GeometryText::rect(shown));
                continue;
            }
            if (text.cut)
                faults << QStringLiteral("%1 in %2 is cut").arg(quoted(text.text), className(widget));
            else if (text.text.trimmed() == QStringLiteral("\u2026"))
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
    return {faults, shownTexts};
}

QStringList of(QWidget &root)
{
    return read(root).faults;
}

void markScrolling(QWidget &widget)
{
    widget.setProperty(kScrollsProperty, true);
}

} // namespace LayoutFaults
