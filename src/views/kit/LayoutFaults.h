// A laid-out view read as a person would find it broken: a text cut off without an ellipsis (or
// cut down to the ellipsis alone), a text over another text or over a control it is not part
// of, a control over another control or over a picture that is not its own. Read from what the
// widgets paint (PaintCapture), so painted labels count as much as child labels. What a scroll
// view hides or cuts at its edge is left out: it scrolls into view.
#pragma once

#include <QStringList>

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

// Marks `widget` as one that scrolls what it holds along (a strip of its own rather than a
// scroll area): what it cuts at its edges scrolls into view and is no fault.
void markScrolling(QWidget &widget);

} // namespace LayoutFaults
