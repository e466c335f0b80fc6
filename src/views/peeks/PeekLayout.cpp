/*
 * Gives peeks common geometry, inks and labels, so that rows and text match from one peek to the
 * next.
 */
#include "views/peeks/PeekLayout.h"

#include "views/kit/Ink.h"
#include "views/notch/CutoutRow.h"

#include <QLabel>

namespace PeekLayout {

void placeRow(CutoutRow *row, const QWidget &peek, qreal padding, qreal notchHeight)
{
    // A peek narrower than both paddings gets a row of width 0, never a negative one.
    row->setGeometry(QRectF(padding, 0, qMax<qreal>(0, peek.width() - 2 * padding), notchHeight).toRect());
}

QLabel *label(const QString &text, const QFont &font, const QColor &color)
{
    auto *label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    label->setAttribute(Qt::WA_TranslucentBackground);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    // Has to follow setFont, because the size is measured with the font set at that moment.
    label->adjustSize();
    return label;
}

QColor primaryInk()
{
    return Ink::primary();
}

QColor secondaryInk()
{
    return Ink::glass ? Ink::primary(0.72) : Ink::secondary();
}

} // namespace PeekLayout
