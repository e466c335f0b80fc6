/*
 * Builds the kit's fonts from pixel sizes through one helper, which converts to points and applies
 * the same unhinted, antialiased settings to each.
 */
#include "views/kit/Typeface.h"

#include <QGuiApplication>
#include <QScreen>

namespace {

// Qt sizes fractional fonts only in points; a point is 1/72 inch at the screen's logical DPI.
qreal pointsForPixels(qreal pixels)
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    const qreal dpi = screen ? screen->logicalDotsPerInchY() : 96.0;
    // At 96 DPI, 16 pixels become 12 points. The 96 above also stands in when there is no primary
    // screen, which avoids a null dereference.
    return pixels * 72.0 / dpi;
}

QFont make(const QString &family, qreal pixelSize, QFont::Weight weight)
{
    QFont font(family);
    font.setPointSizeF(pointsForPixels(pixelSize));
    font.setWeight(weight);
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setStyleStrategy(QFont::PreferAntialias);
    return font;
}

} // namespace

namespace Typeface {

QFont text(qreal pixelSize, QFont::Weight weight)
{
    QFont font = make(QStringLiteral("Inter"), pixelSize, weight);
    // Replaces the single family with an ordered list, so DejaVu Sans serves where Inter is not
    // installed.
    font.setFamilies({QStringLiteral("Inter"), QStringLiteral("DejaVu Sans")});
    return font;
}

QFont digits(qreal pixelSize, QFont::Weight weight)
{
    return make(QStringLiteral("DejaVu Sans"), pixelSize, weight);
}

QFont symbols(qreal pixelSize)
{
    return make(QStringLiteral("Material Icons"), pixelSize, QFont::Normal);
}

QFont monospaced(qreal pixelSize, QFont::Weight weight)
{
    return make(QStringLiteral("DejaVu Sans Mono"), pixelSize, weight);
}

} // namespace Typeface
