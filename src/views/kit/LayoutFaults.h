// A laid-out view read as a person would find it broken: a text cut off without an ellipsis (or
// cut down to the ellipsis alone), a text over another text or over a control it is not part
// of, a control over another control or over a picture that is not its own. Read from what the
// widgets paint (PaintCapture), so painted labels count as much as child labels. What a scroll
// view hides or cuts at its edge along an axis it scrolls is left out: it scrolls into view. A
// text cut along an axis nothing scrolls (a row wider than its list, cut sideways) is a fault
// wherever it is cut. A text elided at its end is whole to a reader, also when it runs right to
// left and its "…" comes out as a run of its own.
#pragma once

#include <QStringList>
#include <Qt>

class QWidget;

namespace LayoutFaults {

struct Reading
{
    QStringList faults; // one line each, naming the texts and widgets
    QStringList texts; // every text in view, in the order the widgets paint them
};
Reading read(QWidget &root);

// The faults alone; empty when the view is sound.
QStringList of(QWidget &root);

// The widgets under `root` that a person cannot bring into view whole: cut by what holds them
// (or by the root's edge) along an axis where no shown scroll bar would scroll them in. One line
// each, naming the widget, the side it is cut on and the holder that cuts it.
QStringList unreachable(QWidget &root);

// Marks `widget` as one that scrolls what it holds along `axes` (a strip of its own, or the
// viewport's holder of a scroll area that scrolls one way only): what it cuts at its edges along
// them scrolls into view and is no fault. An unmarked scroll area counts as scrolling both ways.
void markScrolling(QWidget &widget, Qt::Orientations axes);

// How much of a marked part of a scrolling strip must be in sight, however the strip scrolls:
// none asked (unmarked), whole whenever any of it shows (today's day), or always whole and in
// sight (the selected day). Cut at the strip's edge or pushed out of sight where it must be
// seen, it is a fault; the strip's scrolling never excuses it.
enum class Whole { notAsked, whenSeen, always };
void markWhole(QWidget &widget, Whole whole);

} // namespace LayoutFaults
