// What pictures cost the files tray: a drop of many photos (their copies, and no thumbnail
// until a chip shows one), one photo's thumbnail when its chip comes into view (decoded and
// written to the desktop's cache), and one drawn preview (an SVG in quillbeam-preview, the
// child's start included). Processor time of the whole process, workers included.
#include "platform/IsolatedDecoder.h"
#include "services/TrayController.h"

#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>
#include <benchmark/benchmark.h>
#include <sys/resource.h>

namespace {

// Adds user and system time, with seconds multiplied by 1e3 and microseconds divided by 1e3: 1 s
// and 250000 µs give 1250 ms. RUSAGE_SELF covers every thread of the process but not its children.
double cpuMs()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3
        + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

// Runs the event loop until the condition holds, so results that reach this thread as events can
// arrive. There is no time limit: pass only a condition that is sure to come true.
void waitFor(const std::function<bool()> &done)
{
    while (!done()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // The sleep keeps the polling itself from using processor time that cpuMs() would count.
        QThread::msleep(1);
    }
}

// A photo-like JPEG: noise does not compress away, as a camera's picture does not.
QString photo(const QString &folder, int index)
{
    QImage image(1600, 1200, QImage::Format_RGB32);
    // A fixed seed for each index gives the same picture in every run and a different one for each
    // photo.
    QRandomGenerator random(quint32(index + 1));
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        // The mask sets the top byte, alpha, to opaque, so the noise is only in the colours.
        for (int x = 0; x < image.width(); ++x)
            line[x] = random.generate() | 0xff000000u;
    }
    const QString path = folder + QStringLiteral("/photo-%1.jpg").arg(index);
    image.save(path, "JPEG", 85);
    return path;
}

// Points the XDG data and cache folders at a temporary directory, so the runs use a tray of their
// own. Make it before the first use of TrayController::shared() in a benchmark.
class TrayHome
{
public:
    TrayHome()
    {
        // The variables are set before the reset, so the next shared tray is made with them in
        // place.
        qputenv("XDG_DATA_HOME", m_home.filePath(QStringLiteral("data")).toUtf8());
        qputenv("XDG_CACHE_HOME", m_home.filePath(QStringLiteral("cache")).toUtf8());
        TrayController::resetSharedForTesting();
    }
    // This body runs before m_home is destroyed, so the tray is reset while its folders still
    // exist.
    ~TrayHome() { TrayController::resetSharedForTesting(); }
    QString path(const QString &name) const { return m_home.filePath(name); }
    // Resets the tray before deleting its folders, so the next shared() starts with neither stored
    // files nor cached thumbnails.
    void forgetTray()
    {
        TrayController::resetSharedForTesting();
        QDir(path(QStringLiteral("data"))).removeRecursively();
        QDir(path(QStringLiteral("cache"))).removeRecursively();
    }

private:
    QTemporaryDir m_home;
};

} // namespace

static void TrayDropOfPhotos(benchmark::State &state)
{
    TrayHome home;
    const QString source = home.path(QStringLiteral("photos"));
    QDir().mkpath(source);
    QList<QUrl> urls;
    // A few distinct photos, dropped again and again: the copies cost what their bytes do.
    QStringList photos;
    for (int i = 0; i < 8; ++i)
        photos << photo(source, i);
    // The index wraps round the 8 photos: 200 drops use each one 25 times, and drop 8 is photo 0
    // again.
    for (int i = 0; i < state.range(0); ++i)
        urls << QUrl::fromLocalFile(photos.at(i % photos.size()));
    double cpu = 0;
    for (auto _ : state) {
        // Preparation stays out of both measures: the library's clock is paused, and cpuMs() is
        // first read after it resumes.
        state.PauseTiming();
        home.forgetTray();
        // Fetched again in each iteration, because forgetTray() has just reset the shared tray.
        TrayController &tray = TrayController::shared();
        bool finished = false;
        // Connected before add(), so the signal cannot be missed.
        QObject::connect(&tray, &TrayController::addFinished, [&] { finished = true; });
        state.ResumeTiming();
        const double before = cpuMs();
        tray.add(urls);
        // Waits for thumbnail work as well as the copies, so that any such work still running is
        // counted.
        waitFor([&] { return finished && !tray.isMakingThumbnails(); });
        cpu += cpuMs() - before;
    }
    // Divides by iterations, then by photos: 800 ms over 2 iterations of 200 photos is 2 ms each.
    state.counters["cpu_ms_per_photo"] = cpu / double(state.iterations()) / double(state.range(0));
}
BENCHMARK(TrayDropOfPhotos)->Arg(200)->Unit(benchmark::kMillisecond)->Iterations(2);

static void TrayPhotoComingIntoView(benchmark::State &state)
{
    TrayHome home;
    QDir().mkpath(home.path(QStringLiteral("data/quillbeam/Tray")));
    // Written straight into the tray's folder before the tray is made, so the photo is there
    // without add(). The wait below needs at least one item, since it calls constFirst().
    const QString stored = photo(home.path(QStringLiteral("data/quillbeam/Tray")), 0);
    double cpu = 0;
    for (auto _ : state) {
        state.PauseTiming();
        TrayController::resetSharedForTesting();
        // Only the cache goes and the stored photo stays, so each iteration has to make the
        // thumbnail afresh.
        QDir(home.path(QStringLiteral("cache"))).removeRecursively();
        TrayController &tray = TrayController::shared();
        state.ResumeTiming();
        const double before = cpuMs();
        // The tray's own address stands in for a viewer here, and releaseThumbnails() below must
        // be given the same one.
        tray.showThumbnails(&tray, tray.items());
        waitFor([&] { return tray.items().constFirst().thumbnail != nullptr; });
        cpu += cpuMs() - before;
        tray.releaseThumbnails(&tray);
    }
    state.counters["cpu_ms_per_photo"] = cpu / double(state.iterations());
}
BENCHMARK(TrayPhotoComingIntoView)->Unit(benchmark::kMillisecond)->Iterations(20);

static void DrawnPreviewOfASvg(benchmark::State &state)
{
    const QByteArray svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"64\" height=\"64\">"
                           "<circle cx=\"32\" cy=\"32\" r=\"30\" fill=\"#2a6\"/></svg>";
    // No cpu_ms counter here: the drawing happens in a child, which RUSAGE_SELF leaves out.
    IsolatedDecoder::Request request;
    request.fitPx = 256;
    for (auto _ : state)
        benchmark::DoNotOptimize(IsolatedDecoder::decodeBytes(svg, request));
}
BENCHMARK(DrawnPreviewOfASvg)->Unit(benchmark::kMillisecond)->Iterations(20);

int main(int argc, char **argv)
{
    // Must be set before QGuiApplication is constructed, which picks its platform then;
    // "offscreen" needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
