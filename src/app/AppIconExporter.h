// Writes the application icon as ten PNG files, one per size ("@2" as in the icon themes: at
// twice the size), from the same drawing the interface uses for the app mark ("--export-icon").
#pragma once

#include <QList>
#include <QString>

namespace AppIconExporter {

struct Rung
{
    const char *name;
    int pixels;
};

// The files' names and sizes, in the order they are written.
const QList<Rung> &ladder();

// Writes every rung into `directory` (made when missing), one pixel per point at 72 dpi, then
// prints "icon sizes written to <directory>". A rung that cannot be drawn is logged and skipped.
void run(const QString &directory);

} // namespace AppIconExporter
