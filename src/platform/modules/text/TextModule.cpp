// The text module: Tesseract's page reader.
#include "platform/TextBackend.h"

#include <QFile>
#include <memory>
#include <tesseract/baseapi.h>
#include <tesseract/ocrclass.h>

namespace {

class Backend final : public TextBackend
{
public:
    std::optional<QString> read(
        const QImage &grey, const QString &dataDir, const char *language, int timeLimitMs) override
    {
        tesseract::TessBaseAPI engine;
        if (engine.Init(QFile::encodeName(dataDir).constData(), language) != 0)
            return std::nullopt;
        engine.SetPageSegMode(tesseract::PSM_AUTO);
        engine.SetImage(grey.constBits(), grey.width(), grey.height(), 1, int(grey.bytesPerLine()));
        tesseract::ETEXT_DESC monitor;
        monitor.set_deadline_msecs(timeLimitMs);
        if (engine.Recognize(&monitor) != 0 || monitor.deadline_exceeded()) {
            engine.End();
            return QString();
        }
        std::unique_ptr<char[]> text(engine.GetUTF8Text());
        engine.End();
        return text ? QString::fromUtf8(text.get()) : QString();
    }
};

} // namespace

extern "C" Q_DECL_EXPORT void *quillbeamModule()
{
    static Backend backend;
    return &backend;
}
