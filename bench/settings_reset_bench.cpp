// Cost of "Reset all settings": every keyed option back to its factory value, with its
// signals and side effects, and the preferences file written once.
#include "core/Log.h"
#include "services/Settings.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

static void SettingsResetAll(benchmark::State &state)
{
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", home.filePath("config").toUtf8());
    Log::setSink([](Log::Level, const QString &) {}); // the call service says it is not available here
    Settings::resetSharedForTesting();
    Settings &settings = Settings::shared();
    for (auto _ : state) {
        settings.setHoverDelay(0.5); // something to reset
        settings.resetAll();
    }
    Settings::resetSharedForTesting();
    Log::setSink({});
}
BENCHMARK(SettingsResetAll)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
