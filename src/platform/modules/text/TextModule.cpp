// The text module: Tesseract's page reader.
#include "platform/TextBackend.h"

#include <QFile>
#include <ctime>
#include <dlfcn.h>
#include <memory>
#include <string>
#include <tesseract/baseapi.h>
#include <tesseract/ltrresultiterator.h>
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

    bool isSpent()
    {
        spent = spent || threadProcessorMs() > endsAtMs;
        return spent;
    }
};

// The engine only looks at a cancel request between words while it recognises. Two steps
// after that look at none and, on a dense page, took twice the recognition's time: the
// paragraphs found from the recognised text, and the text handed out line by line in reading
// order (which walks the whole paragraph again for every line). So the paragraphs are found
// from the layout alone, before recognition, and the lines are taken in the engine's own order
// with a look at the budget after each.
// Ends itself when it goes, after any iterator made later.
class Engine final : public tesseract::TessBaseAPI
{
public:
    tesseract::LTRResultIterator *linesInOrder() { return GetLTRIterator(); }
};

// Debian's Tesseract spreads parts of a reading over OpenMP worker threads, whose processor
// time the budget above does not see (a dense screen used five times its budget). While one
// reading runs, the OpenMP runtime is told to start no team from its thread, so the whole
// reading runs on the thread that is measured. The setting belongs to that thread alone and
// is put back afterwards; a Tesseract built without OpenMP has nothing to hold.
class OneThread
{
public:
    OneThread()
    {
        void *runtime = ::dlopen("libgomp.so.1", RTLD_LAZY | RTLD_NOLOAD);
        if (!runtime)
            return;
        m_set = reinterpret_cast<void (*)(int)>(::dlsym(runtime, "omp_set_max_active_levels"));
        const auto get = reinterpret_cast<int (*)()>(::dlsym(runtime, "omp_get_max_active_levels"));
        // Tesseract keeps the runtime loaded; this handle only counted once more.
        ::dlclose(runtime);
        if (!m_set || !get) {
            m_set = nullptr;
            return;
        }
        m_before = get();
        m_set(0);
    }
    ~OneThread()
    {
        if (m_set)
            m_set(m_before);
    }
    OneThread(const OneThread &) = delete;
    OneThread &operator=(const OneThread &) = delete;

private:
    void (*m_set)(int) = nullptr;
    int m_before = 1;
};

class Backend final : public TextBackend
{
public:
    Read read(
        const QImage &grey, const QString &dataDir, const char *language, int processorLimitMs, QString *text) override
    {
        Engine engine;
        if (engine.Init(QFile::encodeName(dataDir).constData(), language) != 0)
            return Read::unavailable;
        engine.SetPageSegMode(tesseract::PSM_AUTO);
        engine.SetVariable("paragraph_text_based", "0");
        engine.SetImage(grey.constBits(), grey.width(), grey.height(), 1, int(grey.bytesPerLine()));
        const OneThread alone;
        ProcessorBudget budget {threadProcessorMs() + processorLimitMs};
        tesseract::ETEXT_DESC monitor;
        monitor.cancel_this = &budget;
        monitor.cancel = [](void *owner, int) { return static_cast<ProcessorBudget *>(owner)->isSpent(); };
        const bool failed = engine.Recognize(&monitor) != 0;
        if (budget.isSpent())
            return Read::stopped;
        std::string found;
        const std::unique_ptr<tesseract::LTRResultIterator> lines(failed ? nullptr : engine.linesInOrder());
        bool first = true;
        if (lines) {
            do {
                if (budget.isSpent())
                    return Read::stopped;
                if (lines->Empty(tesseract::RIL_TEXTLINE))
                    continue;
                // An empty line between paragraphs, as the engine's own text has.
                if (!first && lines->IsAtBeginningOf(tesseract::RIL_PARA))
                    found += '\n';
                first = false;
                const std::unique_ptr<char[]> line(lines->GetUTF8Text(tesseract::RIL_TEXTLINE));
                if (line)
                    found += line.get();
            } while (lines->Next(tesseract::RIL_TEXTLINE));
        }
        *text = QString::fromStdString(found);
        return Read::done;
    }
};

} // namespace

extern "C" Q_DECL_EXPORT void *quillbeamModule()
{
    static Backend backend;
    return &backend;
}
