// Cost of a preferences write (lock, re-read, merge, fsync, rename) and of a read that
// finds the file unchanged, as the domain grows.
#include "core/Defaults.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>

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

BENCHMARK_MAIN();
