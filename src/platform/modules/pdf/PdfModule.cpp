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
        // Points are 1/72 inch: the resolution that makes the shorter side `px` pixels.
        const QSizeF size = page->pageSizeF();
        const qreal shorter = std::min(size.width(), size.height());
        if (!(shorter > 0))
            return {};
        const qreal dpi = 72.0 * px / shorter;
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
