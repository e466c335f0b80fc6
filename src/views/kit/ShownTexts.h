// Every text a widget tree puts in front of a person: what it paints (captured from its own
// drawing, so painted labels and wrapped lines count too) and what it holds for later or for
// assistive tools (labels and buttons while hidden, tooltips, placeholders, accessible names,
// list entries, menu entries). For checking the words a view uses, never for layout.
#pragma once

#include <QStringList>

class QWidget;

namespace ShownTexts {

// Painted texts first, then the held ones in tree order, without empty or repeated texts;
// line breaks and runs of white space inside a text become one space.
QStringList of(QWidget &root);

} // namespace ShownTexts
