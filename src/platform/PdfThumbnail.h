// The first page of a PDF as a picture, through Poppler (in the PDF module). Poppler cannot be
// stopped once it draws: a PDF from outside is drawn in quillbeam-preview (IsolatedDecoder).
#pragma once

#include <QImage>
#include <QString>

namespace PdfThumbnail {

// The first page fitted in a square of `px` pixels; a null image for anything that is not a
// readable PDF (or one locked with a password).
QImage firstPage(const QString &path, int px);

} // namespace PdfThumbnail
