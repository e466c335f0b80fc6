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
    enum class Read { done, stopped, unavailable };
    // The text of an 8-bit grey picture in `language`, with that language's data in `dataDir`.
    // The whole reading runs on the calling thread (the engine starts no worker threads) and
    // stops once it has used `processorLimitMs` of that thread's processor time: time it
    // spends waiting on a busy machine does not count. Any thread; one engine per call.
    virtual Read read(
        const QImage &grey, const QString &dataDir, const char *language, int processorLimitMs, QString *text)
        = 0;

    // The loaded module's backend, or null when it cannot be loaded.
    static TextBackend *shared() { return BackendModule::load<TextBackend>(); }
};
