// What every fuzz target shares: a quiet log and a Qt application for the readers that
// need one, made once.
#pragma once

#include "core/Log.h"

#include <QByteArray>
#include <QCoreApplication>
#include <cstddef>
#include <cstdint>

// Pictures are drawn with fonts (an SVG's text), which need a GUI application.
#ifdef QB_FUZZ_GUI
#include <QGuiApplication>
using FuzzApplication = QGuiApplication;
#else
using FuzzApplication = QCoreApplication;
#endif

inline void fuzzSetUp()
{
    static int argc = 1;
    static char name[] = "fuzz";
    static char *argv[] = {name, nullptr};
    static FuzzApplication *application = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        Log::setSink([](Log::Level, const QString &) {});
        return new FuzzApplication(argc, argv);
    }();
    (void)application;
}

inline QByteArray fuzzBytes(const uint8_t *data, size_t size)
{
    return QByteArray(reinterpret_cast<const char *>(data), qsizetype(size));
}

#define QB_FUZZ_TARGET(body)                                                                                           \
    extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)                                            \
    {                                                                                                                  \
        fuzzSetUp();                                                                                                   \
        const QByteArray input = fuzzBytes(data, size);                                                                \
        body;                                                                                                          \
        return 0;                                                                                                      \
    }
