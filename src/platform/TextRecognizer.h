// Reads the text in a picture, on this computer, off the main thread.
#pragma once

#include "core/Result.h"

#include <QImage>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

class TextRecognizer
{
public:
    using Outcome = Result<QString, QString>;
    using Callback = std::function<void(const Outcome &)>;

    // A reading stops once it has used this much processor time; a busy machine stretches
    // the wait but does not cut a reading short.
    static constexpr int kProcessorLimitSeconds = 20;
    static constexpr auto kReadTooLong
        = "Reading the text took too long, so it was stopped. Try circling a smaller part of the screen.";

    virtual ~TextRecognizer() = default;

    // The text found (possibly empty), or why nothing could be read. `done` runs on a later
    // turn of the main thread, unless `context` is destroyed first.
    virtual void recognize(const QImage &image, QObject *context, Callback done) = 0;

    static std::unique_ptr<TextRecognizer> createSystem();
    // The same with another budget (tests).
    static std::unique_ptr<TextRecognizer> createSystem(int processorLimitMs);
};
