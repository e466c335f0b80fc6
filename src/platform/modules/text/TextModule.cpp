// The text module: Tesseract's page reader.
#include "platform/TextBackend.h"

#include <QFile>
#include <ctime>
#include <memory>
#include <tesseract/baseapi.h>
#include <tesseract/ocrclass.h>

namespace {

qint64 threadProcessorMs()
{
    timespec now {};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

struct ProcessorBudget
{
    qint64 endsAtMs;
    bool spent = false;
};

class Backend final : public TextBackend
{
public:
    Read read(
        const QImage &grey, const QString &dataDir, const char *language, int processorLimitMs, QString *text) override
    {
        tesseract::TessBaseAPI engine;
        if (engine.Init(QFile::encodeName(dataDir).constData(), language) != 0)
            return Read::unavailable;
        engine.SetPageSegMode(tesseract::PSM_AUTO);
        engine.SetImage(grey.constBits(), grey.width(), grey.height(), 1, int(grey.bytesPerLine()));
        ProcessorBudget budget {threadProcessorMs() + processorLimitMs};
        tesseract::ETEXT_DESC monitor;
        monitor.cancel_this = &budget;
        monitor.cancel = [](void *owner, int) {
            auto *spending = static_cast<ProcessorBudget *>(owner);
            spending->spent = spending->spent || threadProcessorMs() > spending->endsAtMs;
            return spending->spent;
        };
        const bool failed = engine.Recognize(&monitor) != 0;
        if (budget.spent) {
            engine.End();
            return Read::stopped;
        }
        std::unique_ptr<char[]> found(failed ? nullptr : engine.GetUTF8Text());
        engine.End();
        *text = found ? QString::fromUtf8(found.get()) : QString();
        return Read::done;
    }
};

} // namespace

extern "C" Q_DECL_EXPORT void *quillbeamModule()
{
    static Backend backend;
    return &backend;
}
