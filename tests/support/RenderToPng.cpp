/*
 * Lays a widget out, paints it into an image and saves that as a PNG, recording a test failure but
 * still returning the picture when saving fails.
 */
#include "RenderToPng.h"

#include <QApplication>
#include <QDir>
#include <QLayout>
#include <QPainter>
#include <QWidget>
#include <gtest/gtest.h>

QString picturesDir()
{
    return QStringLiteral(QB_BUILD_DIR "/pictures");
}

void settleWidgets()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

QImage renderToPng(QWidget &widget, const QString &name, const QColor &background)
{
    if (!widget.isVisible()) {
        widget.setAttribute(Qt::WA_DontShowOnScreen);
        // A size the test set itself is kept unless it is empty.
        if (widget.size().isEmpty() || (widget.layout() && !widget.testAttribute(Qt::WA_Resized)))
            widget.adjustSize();
        widget.show();
    }
    settleWidgets();
    if (widget.layout())
        widget.layout()->activate();
    settleWidgets();

    QImage image(widget.size() * kPictureScale, QImage::Format_ARGB32_Premultiplied);
    // Painting stays in widget coordinates: a 100 x 40 widget fills 200 x 80 pixels.
    image.setDevicePixelRatio(kPictureScale);
    image.fill(background);
    {
        // The painter ends with this block, before the image is saved.
        QPainter painter(&image);
        widget.render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
    }
    QDir().mkpath(picturesDir());
    const QString file = picturesDir() + QLatin1Char('/') + name + QStringLiteral(".png");
    EXPECT_TRUE(image.save(file)) << file.toStdString();
    return image;
}
