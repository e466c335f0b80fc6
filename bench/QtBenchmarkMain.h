// The main of a benchmark that needs a Qt application (timers, networking, the event loop).
#pragma once

#include <QCoreApplication>
#include <benchmark/benchmark.h>

// Creates the Qt application before the benchmarks run and keeps it on main's stack until after
// the shutdown, so timers and sockets have an application to belong to. It does not enter the
// event loop itself: a benchmark that waits for signals has to spin one. Use it once per program,
// in place of BENCHMARK_MAIN.
#define QB_BENCHMARK_MAIN_WITH_QT()                                                                                    \
    int main(int argc, char **argv)                                                                                    \
    {                                                                                                                  \
        QCoreApplication application(argc, argv);                                                                      \
        benchmark::Initialize(&argc, argv);                                                                            \
        benchmark::RunSpecifiedBenchmarks();                                                                           \
        benchmark::Shutdown();                                                                                         \
        return 0;                                                                                                      \
    }
