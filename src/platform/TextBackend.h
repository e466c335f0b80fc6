// The text module's backend (BackendModule): Tesseract.
#pragma once

#include "platform/BackendModule.h"

#include <QImage>
#include <QString>
#include <optional>

class TextBackend
{
public:
    static constexpr auto kModule = "text";

    virtual ~TextBackend() = default;
    // The text of an 8-bit grey picture in `language`, with that language's data in `dataDir`;
    // nothing when the engine cannot start, and empty when it ran past `timeLimitMs` and was
    // stopped. Any thread; one engine per call.
    virtual std::optional<QString> read(
        const QImage &grey, const QString &dataDir, const char *language, int timeLimitMs)
        = 0;

    // The loaded module's backend, or null when it cannot be loaded.
    static TextBackend *shared() { return BackendModule::load<TextBackend>(); }
};
