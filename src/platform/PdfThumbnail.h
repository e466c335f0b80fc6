// The first page of a PDF as a picture, through Poppler (in the PDF module); callable from
// worker threads.
#pragma once

#include <QImage>
#include <QString>

namespace PdfThumbnail {

// The first page with its shorter side `px` pixels; a null image for anything that is not a
// readable PDF (or one locked with a password).
QImage firstPage(const QString &path, int px);

} // namespace PdfThumbnail
