// Cost of "Reset all settings": every keyed option back to its factory value, with its
// signals and side effects, and the preferences file written once.
#include "QtBenchmarkMain.h"
#include "core/Log.h"
#include "services/Settings.h"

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

QB_BENCHMARK_MAIN_WITH_QT()
