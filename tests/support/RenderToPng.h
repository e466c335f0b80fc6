// Draws a widget offscreen at device pixel ratio 2 into build/pictures/<name>.png and
// returns the picture, for tests that check views by their pixels and for people to look at.
#pragma once

#include <QColor>
#include <QImage>
#include <QString>

class QWidget;

inline constexpr qreal kPictureScale = 2;

// The widget is laid out (shown off screen if it was not shown yet) and drawn with its
// children over `background`. Pixel (x, y) of the picture is point (x / 2, y / 2).
QImage renderToPng(QWidget &widget, const QString &name, const QColor &background = Qt::transparent);
// build/pictures
QString picturesDir();
// Settles pending layout and paint events of shown widgets.
void settleWidgets();
