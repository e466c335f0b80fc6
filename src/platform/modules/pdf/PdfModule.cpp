// The PDF module: a first page rendered by Poppler.
#include "platform/PdfBackend.h"

#include <algorithm>
#include <memory>
#include <poppler-qt6.h>

namespace {

class Backend final : public PdfBackend
{
public:
    QImage firstPage(const QString &path, int px) override
    {
        const std::unique_ptr<Poppler::Document> document = Poppler::Document::load(path);
        if (!document || document->isLocked() || document->numPages() < 1)
            return {};
        const std::unique_ptr<Poppler::Page> page = document->page(0);
        if (!page)
            return {};
        // Points are 1/72 inch: the resolution that makes the longer side `px` pixels. (Sized
        // by the shorter side, a page of 1 × 4000 points asked for a picture of 1 GB.)
        const QSizeF size = page->pageSizeF();
        const qreal longer = std::max(size.width(), size.height());
        if (!(longer > 0) || !(std::min(size.width(), size.height()) > 0))
            return {};
        const qreal dpi = 72.0 * px / longer;
        document->setRenderHint(Poppler::Document::Antialiasing);
        document->setRenderHint(Poppler::Document::TextAntialiasing);
        return page->renderToImage(dpi, dpi);
    }
};

} // namespace

extern "C" Q_DECL_EXPORT void *quillbeamModule()
{
    static Backend backend;
    return &backend;
}
