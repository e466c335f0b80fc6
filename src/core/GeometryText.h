// Rectangles and sizes as report lines print them: "{{x, y}, {w, h}}" and "{w, h}", each
// number in its shortest form ("12", "12.5").
#pragma once

#include <QRectF>
#include <QSizeF>
#include <QString>

namespace GeometryText {

QString number(double value);
QString rect(const QRectF &rect);
QString size(const QSizeF &size);

} // namespace GeometryText
