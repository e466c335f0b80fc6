/*
 * Renders the app mark once per entry of a fixed table and saves each picture under that entry's
 * name. run() walks ladder() in order and paints a fresh AppIcon into an in-memory image of the
 * same pixel size, so no picture is scaled from another.
 */
#include "app/AppIconExporter.h"

#include "core/Log.h"
#include "views/kit/AppIcon.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <cstdio>

namespace AppIconExporter {
namespace {

// 72 dots per inch.
constexpr int kDotsPerMetre = 2835;

} // namespace

const QList<Rung> &ladder()
{
    static const QList<Rung> rungs {
        {"icon_16x16", 16},
        {"icon_16x16@2", 32},
        {"icon_32x32", 32},
        {"icon_32x32@2", 64},
        {"icon_128x128", 128},
        {"icon_128x128@2", 256},
        {"icon_256x256", 256},
        {"icon_256x256@2", 512},
        {"icon_512x512", 512},
        {"icon_512x512@2", 1024},
    };
    return rungs;
}

void run(const QString &directory)
{
    // A folder that cannot be made only makes the writes fail.
    QDir().mkpath(directory);
    for (const Rung &rung : ladder()) {
        AppIcon icon(rung.pixels);
        QImage image(rung.pixels, rung.pixels, QImage::Format_ARGB32_Premultiplied);
        if (image.isNull()) {
            Log::failure(QStringLiteral("could not render %1").arg(QLatin1String(rung.name)));
            continue;
        }
        // A new QImage holds undefined pixels, so whatever the icon leaves unpainted would show
        // garbage without this.
        image.fill(Qt::transparent);
        {
            QPainter painter(&image);
            // Passing DrawChildren alone leaves out the widget's window background, which would
            // otherwise fill the transparent area.
            icon.render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
        }
        // 72 / 0.0254 is 2834.6, rounded up.
        image.setDotsPerMeterX(kDotsPerMetre);
        image.setDotsPerMeterY(kDotsPerMetre);
        (void)image.save(QDir(directory).filePath(QLatin1String(rung.name) + QStringLiteral(".png")), "PNG");
    }
    const QByteArray line = QStringLiteral("icon sizes written to %1\n").arg(directory).toUtf8();
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fflush(stdout);
}

} // namespace AppIconExporter
