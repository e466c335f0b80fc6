// Tesseract (in the text module) with its English data from Debian's tesseract-ocr-eng, one
// engine per picture on the thread pool (an engine is not shared between threads).
#include "core/BackgroundJobs.h"
#include "core/Log.h"
#include "platform/TextBackend.h"
#include "platform/TextRecognizer.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QFileInfo>
#include <QPointer>

namespace {

// Each recognition looks for the language data and the backend on the calling thread, and queues a
// failure to the context if either is absent. Otherwise a background job prepares the picture, has
// the backend read it and posts the outcome to the application object's thread, where the callback
// runs if the context still exists. Jobs carry their own copies of the picture, folder and limit.
constexpr auto kLanguage = "eng";
constexpr auto kDebianDataDir = "/usr/share/tesseract-ocr/5/tessdata";
// Screen text is small; Tesseract reads best at about twice its size.
constexpr int kUpscaleBelowPx = 2000;

// The folder holding "eng.traineddata": TESSDATA_PREFIX when it names one, else Debian's.
QString dataDir()
{
    const QByteArray prefix = qgetenv("TESSDATA_PREFIX");
    for (const QString &dir : {QString::fromLocal8Bit(prefix), QString::fromLatin1(kDebianDataDir)}) {
        // An unset variable gives an empty folder, which would otherwise test a path at the
        // filesystem root. A folder that is set but lacks the file falls through to the next.
        if (!dir.isEmpty() && QFileInfo::exists(dir + QStringLiteral("/%1.traineddata").arg(QLatin1String(kLanguage))))
            return dir;
    }
    return {};
}

TextRecognizer::Outcome read(TextBackend &backend, const QImage &picture, const QString &dir, int processorLimitMs)
{
    using Outcome = TextRecognizer::Outcome;
    QImage gray = picture.convertToFormat(QImage::Format_Grayscale8);
    // Only the width decides: 1999 pixels become 3998, while 2000 stay as they are. Both sides
    // double, so the proportions hold.
    if (gray.width() < kUpscaleBelowPx)
        gray = gray.scaled(gray.size() * 2, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QString text;
    switch (backend.read(gray, dir, kLanguage, processorLimitMs, &text)) {
    case TextBackend::Read::done:
        return Outcome::success(text);
    case TextBackend::Read::stopped:
        Log::info(QStringLiteral("circle search: text recognition stopped after %1 s of processor time")
                      .arg(processorLimitMs / 1000.0));
        return Outcome::failure(QString::fromUtf8(TextRecognizer::kReadTooLong));
    case TextBackend::Read::unavailable:
        break;
    }
    return Outcome::failure(QStringLiteral("Text recognition is not available on this system."));
}

class TesseractTextRecognizer final : public TextRecognizer
{
public:
    explicit TesseractTextRecognizer(int processorLimitMs)
        : m_processorLimitMs(processorLimitMs)
    {
    }

    void recognize(const QImage &image, QObject *context, Callback done) override
    {
        QPointer<QObject> guard(context);
        const QString dir = dataDir();
        // The module is asked for only once the data is found; null here therefore covers both
        // causes, and the empty folder tells them apart below.
        TextBackend *backend = dir.isEmpty() ? nullptr : TextBackend::shared();
        if (!backend) {
            const Outcome missing = Outcome::failure(dir.isEmpty()
                    ? QStringLiteral("Text recognition is not available on this system: the English data for "
                                     "Tesseract is not installed.")
                    : QStringLiteral("Text recognition is not available on this system."));
            // Queued although the answer is known, so the callback does not run inside this call;
            // Qt drops it if the context is destroyed first.
            QMetaObject::invokeMethod(
                context, [done, missing] { done(missing); }, Qt::QueuedConnection);
            return;
        }
        // The limit is copied instead of capturing this, so the recognizer may be destroyed while
        // a job runs.
        BackgroundJobs::start([backend, image, dir, guard, done, limit = m_processorLimitMs] {
            const Outcome outcome = read(*backend, image, dir, limit);
            // The caller is looked at on the main thread, where it may go away meanwhile.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [guard, done, outcome] {
                    if (guard)
                        done(outcome);
                },
                Qt::QueuedConnection);
        });
    }

private:
    int m_processorLimitMs;
};

} // namespace

std::unique_ptr<TextRecognizer> TextRecognizer::createSystem()
{
    // Seconds to milliseconds: 20 becomes 20000.
    return createSystem(kProcessorLimitSeconds * 1000);
}

std::unique_ptr<TextRecognizer> TextRecognizer::createSystem(int processorLimitMs)
{
    return std::make_unique<TesseractTextRecognizer>(processorLimitMs);
}
