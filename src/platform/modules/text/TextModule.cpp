// The text module: Tesseract's page reader.
#include "platform/TextBackend.h"

#include <QFile>
#include <ctime>
#include <dlfcn.h>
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
        tesseract::TessBaseAPI engine;
        if (engine.Init(QFile::encodeName(dataDir).constData(), language) != 0)
            return Read::unavailable;
        engine.SetPageSegMode(tesseract::PSM_AUTO);
        engine.SetImage(grey.constBits(), grey.width(), grey.height(), 1, int(grey.bytesPerLine()));
        const OneThread alone;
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
