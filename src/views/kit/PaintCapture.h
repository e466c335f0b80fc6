// What a widget draws, caught from its own painting instead of pixels: each text run with the
// box it takes and whether a clip cuts it, and each picture's box. Shared by the checks that read
// the words a view uses (ShownTexts) and where they land (LayoutFaults).
#pragma once

#include <QList>
#include <QRectF>
#include <QString>

class QWidget;

namespace PaintCapture {

struct Text
{
    QString text;
    QRectF box; // in the painted widget's coordinates: advance wide, ascent + descent high
    bool cut = false; // a clip in force when it was drawn leaves part of the box out
};

struct Drawn
{
    QList<Text> texts;
    QList<QRectF> pictures;
};

// `widget` painted into nothing; with `children`, what they paint as well, in the widget's
// coordinates.
Drawn of(QWidget &widget, bool children);

} // namespace PaintCapture
