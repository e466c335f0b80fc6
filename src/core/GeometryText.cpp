/*
 * Each coordinate passes through number(), so rect() and size() agree on its form; they fill their
 * placeholders in a single arg() call, with {{ printed as two literal braces.
 */
#include "core/GeometryText.h"

#include <QLocale>

namespace GeometryText {

QString number(double value)
{
    // QString::number is locale-independent; shortest precision drops a needless ".0".
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

QString rect(const QRectF &rect)
{
    return QStringLiteral("{{%1, %2}, {%3, %4}}")
        .arg(number(rect.x()), number(rect.y()), number(rect.width()), number(rect.height()));
}

QString size(const QSizeF &size)
{
    return QStringLiteral("{%1, %2}").arg(number(size.width()), number(size.height()));
}

} // namespace GeometryText
