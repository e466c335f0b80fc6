/*
 * Hands page drawing to the PDF module's backend.
 */
#include "platform/PdfThumbnail.h"

#include "platform/PdfBackend.h"

namespace PdfThumbnail {

QImage firstPage(const QString &path, int px)
{
    PdfBackend *backend = PdfBackend::shared();
    // A module that cannot load looks like an unreadable PDF.
    return backend ? backend->firstPage(path, px) : QImage();
}

} // namespace PdfThumbnail
