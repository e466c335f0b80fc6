// The PDF module's backend (BackendModule): Poppler.
#pragma once

#include "platform/BackendModule.h"

#include <QImage>
#include <QString>

class PdfBackend
{
public:
    static constexpr auto kModule = "pdf";

    virtual ~PdfBackend() = default;
    // As PdfThumbnail::firstPage.
    virtual QImage firstPage(const QString &path, int px) = 0;

    // The loaded module's backend, or null when it cannot be loaded.
    static PdfBackend *shared() { return BackendModule::load<PdfBackend>(); }
};
