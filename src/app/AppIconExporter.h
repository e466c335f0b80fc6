// Writes the application icon as the ten PNG files of an icon set, from the same drawing the
// interface uses for the app mark ("--export-icon <folder>").
#pragma once

#include <QList>
#include <QString>

namespace AppIconExporter {

struct Rung
{
    const char *name;
    int pixels;
};

// The icon set's names and sizes, in the order they are written.
const QList<Rung> &ladder();

// Writes every rung into `directory` (made when missing), one pixel per point at 72 dpi, then
// prints "iconset written to <directory>". A rung that cannot be drawn is logged and skipped.
void run(const QString &directory);

} // namespace AppIconExporter
