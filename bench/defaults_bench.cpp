// Cost of a preferences write (lock, re-read, merge, fsync, rename) and of a read that
// finds the file unchanged, as the domain grows; and what the largest files the store takes
// cost to read and to change (time, and the memory the read needs at its peak and keeps).
#include "core/Defaults.h"

#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <functional>
#include <malloc.h>
#include <memory>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

static void DefaultsWrite(benchmark::State &state)
{
    QTemporaryDir dir;
    Defaults defaults(dir.filePath("domain.json"));
    for (int i = 0; i < state.range(0); ++i)
        (void)defaults.setValue(QStringLiteral("key%1").arg(i), i);
    qint64 n = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(defaults.setValue(QStringLiteral("helperHeartbeat"), double(++n)));
}
BENCHMARK(DefaultsWrite)->Arg(10)->Arg(100);

static void DefaultsUnchangedRead(benchmark::State &state)
{
    QTemporaryDir dir;
    Defaults defaults(dir.filePath("domain.json"));
    for (int i = 0; i < state.range(0); ++i)
        (void)defaults.setValue(QStringLiteral("key%1").arg(i), i);
    for (auto _ : state)
        benchmark::DoNotOptimize(defaults.boolValue(QStringLiteral("key1")));
}
BENCHMARK(DefaultsUnchangedRead)->Arg(10)->Arg(100);

namespace {

constexpr double kMiB = 1024.0 * 1024.0;

double peakResidentMiB()
{
    rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

double residentMiB()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields.at(1).toDouble() * double(::sysconf(_SC_PAGESIZE)) / kMiB : 0;
}

enum class Shape { longLists, manyValues, oversized };

// Written piece by piece, so that making it costs this process no memory: a file just under
// the store's limits, valid JSON an older version would have read.
//   longLists: the options beside a clipboard history and to-dos stored as text (the bulk);
//   manyValues: just under the most values a file may hold, each tiny;
//   oversized: a 59 MiB file (past the byte limit; sparse, since only its size is looked at).
QString writeFile(const QTemporaryDir &dir, Shape shape)
{
    const QString path = dir.filePath(QStringLiteral("com.quillbeam.app.json"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write(R"({"hideSystemHUD":true,"hoverDelay":0.3,"showClipboard":true,"widgetOrder":["music","calendar"],)");
    if (shape == Shape::oversized) {
        file.write(R"("scratchNote":""})");
        file.resize(59 * 1024 * 1024);
        return path;
    }
    if (shape == Shape::manyValues) {
        file.write(R"("stockSymbols":[)");
        const QByteArray values = QByteArray("\"A\",").repeated(1000);
        for (qint64 i = 0; i < (Defaults::kMaxValues - 1000) / 1000; ++i)
            file.write(values);
        file.write(R"("A"]})");
        return path;
    }
    // One clip of about 8,000 characters as the history stores it: JSON text inside a string.
    const QByteArray clip = R"({\"text\":\")" + QByteArray("lorem ipsum dolor sit amet, \\\"quoted\\\" ").repeated(210)
        + R"(\",\"date\":788918400.5,\"pinned\":false},)";
    const qint64 room = Defaults::kMaxFileBytes - 300'000;
    file.write(R"("clipboardHistory":"[)");
    while (file.size() + clip.size() < room)
        file.write(clip);
    file.write(R"({\"text\":\"last\"}]","todoItems":"[)");
    for (int i = 0; i < 1000; ++i)
        file.write(
            R"({\"id\":\"0A1B2C3D-0000-0000-0000-000000000000\",\"title\":\"Call the plumber about the sink\",\"done\":false,\"created\":788918400.0},)");
    file.write(R"({}]"})");
    return path;
}

// How far `work` raises the resident peak, measured in a child of its own: this process's peak
// is already as high as the largest case run before.
double peakGrowthMiB(const std::function<void()> &work)
{
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0)
        return -1;
    // The child's peak starts at what is resident when it is made: memory freed by earlier runs
    // but kept by the allocator goes back first, or the work would reuse it unseen.
    ::malloc_trim(0);
    const pid_t child = ::fork();
    if (child == 0) {
        const double before = peakResidentMiB();
        work();
        const double growth = peakResidentMiB() - before;
        (void)!::write(pipeEnds[1], &growth, sizeof growth);
        ::_exit(0);
    }
    ::close(pipeEnds[1]);
    double growth = -1;
    if (child < 0 || ::read(pipeEnds[0], &growth, sizeof growth) != sizeof growth)
        growth = -1;
    ::close(pipeEnds[0]);
    if (child > 0)
        ::waitpid(child, nullptr, 0);
    return growth;
}

void reportFile(benchmark::State &state, const QString &path, const std::function<void()> &work)
{
    state.counters["file_MiB"] = double(QFile(path).size()) / kMiB;
    state.counters["peak_growth_MiB"] = peakGrowthMiB(work);
}

} // namespace

// A whole read of the file: the program's start, or the helper's, which keeps only the key it
// needs (the second argument 1).
static void DefaultsLargeFileRead(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString path = writeFile(dir, Shape(state.range(0)));
    const QString key = QStringLiteral("hideSystemHUD");
    const auto read = [&path, &key, oneKey = state.range(1) == 1] {
        return oneKey ? std::make_unique<Defaults>(path, QStringList {key}) : std::make_unique<Defaults>(path);
    };
    double kept = 0;
    for (auto _ : state) {
        const double before = residentMiB();
        const std::unique_ptr<Defaults> defaults = read();
        benchmark::DoNotOptimize(defaults->boolValue(key));
        kept = residentMiB() - before;
    }
    reportFile(state, path, [&read] { (void)read(); });
    state.counters["kept_MiB"] = kept;
}
BENCHMARK(DefaultsLargeFileRead)
    ->Args({int(Shape::longLists), 0})
    ->Args({int(Shape::manyValues), 0})
    ->Args({int(Shape::oversized), 0})
    ->Args({int(Shape::longLists), 1})
    ->Args({int(Shape::manyValues), 1})
    ->Unit(benchmark::kMillisecond);

// A switch flipped while the large file is in use: one write of the whole file.
static void DefaultsLargeFileToggle(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString path = writeFile(dir, Shape(state.range(0)));
    Defaults defaults(path);
    bool on = false;
    for (auto _ : state)
        benchmark::DoNotOptimize(defaults.setValue(QStringLiteral("showDividers"), on = !on));
    reportFile(state, path, [&defaults] { (void)defaults.setValue(QStringLiteral("showDividers"), true); });
}
BENCHMARK(DefaultsLargeFileToggle)
    ->Arg(int(Shape::longLists))
    ->Arg(int(Shape::manyValues))
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
