// The meeting controller, transcriber and recorder in a throw-away home, on virtual time with
// a wall clock that moves with it, over a fake capture, a fake speech engine and fake haptics.
#pragma once

#include "core/BackgroundJobs.h"
#include "core/Paths.h"
#include "platform/Platform.h"
#include "services/MeetingController.h"
#include "services/MeetingStore.h"
#include "services/Settings.h"
#include "support/FakeHapticEngine.h"
#include "support/FakeSpeechEngine.h"
#include "support/FakeSystemAudioCapture.h"
#include "support/FakeWallClock.h"
#include "support/ScopedTimeZone.h"
#include "support/TestEnvironment.h"
#include "support/VirtualScheduler.h"
#include "support/Wait.h"

#include <QDir>
#include <QFile>
#include <QThreadPool>
#include <cmath>
#include <gtest/gtest.h>
#include <ostream>

inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

// One second of a sine at `hz`, interleaved over every channel.
inline PcmBuffer tone(int sampleRate, int channels, double hz = 440, double amplitude = 0.5, double seconds = 1)
{
    PcmBuffer buffer {sampleRate, channels, {}};
    const int frames = int(std::lround(sampleRate * seconds));
    buffer.samples.reserve(size_t(frames) * size_t(channels));
    for (int frame = 0; frame < frames; ++frame) {
        const float value = float(amplitude * std::sin(2 * M_PI * hz * frame / sampleRate));
        for (int channel = 0; channel < channels; ++channel)
            buffer.samples.push_back(value);
    }
    return buffer;
}

class MeetingsFixture : public ::testing::Test
{
protected:
    MeetingsFixture()
    {
        clock->set(QDateTime(QDate(2026, 9, 3), QTime(14, 30), Qt::LocalTime));
        auto haptics = std::make_unique<FakeHapticEngine>();
        auto engine = std::make_unique<FakeSpeechEngine>();
        auto capture = std::make_unique<FakeSystemAudioCapture>();
        taps = haptics.get();
        speech = engine.get();
        audio = capture.get();
        Platform::shared().install<HapticEngine>(std::move(haptics));
        Platform::shared().install<SpeechEngine>(std::move(engine));
        Platform::shared().install<SystemAudioCapture>(std::move(capture));
        Settings::setPersistenceSuspended(true);
    }
    ~MeetingsFixture() override
    {
        MeetingController::resetSharedForTesting();
        BackgroundJobs::pool().waitForDone();
        Settings::setPersistenceSuspended(false);
        Settings::resetSharedForTesting();
        Platform::shared().clear();
    }

    // The controller once its stored sessions have been read.
    MeetingController &meetings()
    {
        MeetingController &controller = MeetingController::shared();
        EXPECT_TRUE(waitUntil([&] { return !controller.isLoading(); }));
        return controller;
    }

    // Starts a recording that the fake capture accepts at once.
    void record(MeetingController &controller)
    {
        controller.start();
        ASSERT_EQ(controller.state(), MeetingController::State::recording());
    }

    QStringList storedFiles() const
    {
        return QDir(MeetingStore::folder()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }

    ScopedTimeZone zone {"Europe/London"};
    TemporaryHome home;
    ScopedVirtualScheduler scheduler;
    ScopedWallClock clock {QDateTime(), &*scheduler};
    FakeHapticEngine *taps = nullptr;
    FakeSpeechEngine *speech = nullptr;
    FakeSystemAudioCapture *audio = nullptr;
};
