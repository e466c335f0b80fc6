// The real quillbeam-helper under a private X server and sound server: it takes the
// volume keys from the desktop while the program runs and reports into the shared domain.
#include "core/Defaults.h"
#include "core/Paths.h"
#include "support/PrivateBus.h"
#include "support/PulseAudioServer.h"
#include "support/TestEnvironment.h"
#include "support/Wait.h"
#include "support/XvfbSession.h"

#include <QFile>
#include <QProcess>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/prctl.h>

namespace {

class HelperProgramTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(xvfb.isRunning());
        ASSERT_TRUE(sound.isRunning()) << sound.log().toStdString();
        ASSERT_TRUE(program.setValue(QStringLiteral("hideSystemHUD"), true));
    }

    void TearDown() override
    {
        for (QProcess *process : {&helper, &mainProgram}) {
            process->kill();
            process->waitForFinished();
        }
    }

    // Any executable named "quillbeam" stands for the program.
    void startMainProgram()
    {
        const QString standIn = home.file(QStringLiteral("quillbeam"));
        ASSERT_TRUE(QFile::copy(QStringLiteral("/bin/sleep"), standIn));
        mainProgram.setProcessEnvironment(xvfb.environment());
        mainProgram.start(standIn, {QStringLiteral("60")});
        ASSERT_TRUE(mainProgram.waitForStarted());
    }

    // `ownDisplay` false: started before the desktop exported DISPLAY to the user's services.
    void startHelper(bool ownDisplay = true)
    {
        QProcessEnvironment environment = sound.environment(xvfb.environment());
        environment.remove(QStringLiteral("XDG_SESSION_TYPE"));
        if (!ownDisplay)
            environment.remove(QStringLiteral("DISPLAY"));
        helper.setProcessEnvironment(environment);
        helper.setProcessChannelMode(QProcess::SeparateChannels);
        // The helper never ends by itself: it goes with this test even when the test aborts.
        helper.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
        helper.start(QStringLiteral(QB_BIN_DIR "/quillbeam-helper"), {});
        ASSERT_TRUE(helper.waitForStarted());
    }

    double heartbeat() const { return program.doubleValue(QStringLiteral("helperHeartbeat")); }
    bool tapActive() const { return program.boolValue(QStringLiteral("helperTapActive")); }

    XvfbSession xvfb;
    PulseAudioServer sound;
    TemporaryHome home;
    // The program runs on the helper's display, and reads that display's status.
    struct OnDisplay
    {
        explicit OnDisplay(const XvfbSession &xvfb) { environment.set("DISPLAY", xvfb.display().toLatin1()); }
        ScopedEnvironment environment;
    } onDisplay {xvfb};
    // The program's side of the shared domain.
    Defaults program {Paths::preferencesFile()};
    QProcess mainProgram;
    QProcess helper;
};

} // namespace

TEST_F(HelperProgramTest, TakesTheVolumeKeysBeatsEveryTwoSecondsAndLetsGoWhenTheProgramEnds)
{
    startMainProgram();
    startHelper();
    ASSERT_TRUE(waitUntil([&] { return tapActive(); })) << helper.readAllStandardError().constData();
    EXPECT_TRUE(program.boolValue(QStringLiteral("helperTrusted")));

    ASSERT_EQ(sound.pactl({"set-sink-volume", PulseAudioServer::kSinkName, "50%"}), 0);
    ASSERT_EQ(xvfb.run("xdotool", {"key", "XF86AudioRaiseVolume"}), 0);
    EXPECT_TRUE(waitUntil([&] { return sound.level() == 0.5625; })) << sound.level().value_or(-1);

    // Two consecutive heartbeats, while the program keeps writing keys of its own.
    int written = 0;
    auto beatAfter = [&](double previous) {
        double now = previous;
        waitUntil([&] {
            (void)program.setValue(QStringLiteral("programKey%1").arg(written), written);
            ++written;
            now = heartbeat();
            return now != previous;
        });
        return now;
    };
    const double first = beatAfter(heartbeat());
    const double second = beatAfter(first);
    EXPECT_NEAR(second - first, 2.0, 0.5);
    for (int i = 0; i < written; ++i)
        EXPECT_EQ(program.storedValue(QStringLiteral("programKey%1").arg(i)), QJsonValue(i)) << i;

    mainProgram.kill();
    EXPECT_TRUE(waitUntil([&] { return !tapActive(); }));
    ASSERT_EQ(xvfb.run("xdotool", {"key", "XF86AudioRaiseVolume"}), 0);
    helper.terminate();
    helper.waitForFinished();
    const QByteArray log = helper.readAllStandardError();
    EXPECT_TRUE(log.contains("QuillbeamHelper: volume-key tap installed")) << log.constData();
    EXPECT_TRUE(log.contains("QuillbeamHelper: volume-key tap removed")) << log.constData();
    EXPECT_EQ(sound.level(), 0.5625); // the key went back to the desktop
}

TEST_F(HelperProgramTest, StartedWithoutADisplayItTakesTheKeysOnTheProgramsDisplay)
{
    startHelper(false);
    startMainProgram();
    // The keys are written one after another: trust follows the tap.
    ASSERT_TRUE(waitUntil([&] { return tapActive() && program.boolValue(QStringLiteral("helperTrusted")); }))
        << helper.readAllStandardError().constData();
    ASSERT_EQ(sound.pactl({"set-sink-volume", PulseAudioServer::kSinkName, "50%"}), 0);
    ASSERT_EQ(xvfb.run("xdotool", {"key", "XF86AudioRaiseVolume"}), 0);
    EXPECT_TRUE(waitUntil([&] { return sound.level() == 0.5625; })) << sound.level().value_or(-1);
}
// Without a user service manager nothing stops the helper at logout: it ends by itself once
// the display or the session bus it was started with is gone, so the next login's helper is
// the only one holding the keys.
TEST(HelperLifetime, EndsWhenItsDisplayOrSessionBusGoes)
{
    struct Case
    {
        const char *name;
        bool display;
        const char *logLine;
    };
    const Case cases[] = {
        {"the session bus goes", false, "QuillbeamHelper: the session bus is gone; ending"},
        {"the display closes", true, "closed; ending"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryHome home;
        auto xvfb = std::make_unique<XvfbSession>();
        auto bus = std::make_unique<PrivateBus>();
        ASSERT_TRUE(xvfb->isRunning());
        ASSERT_TRUE(bus->isRunning());
        QProcessEnvironment environment = xvfb->environment();
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus->address());
        if (!c.display)
            environment.remove(QStringLiteral("DISPLAY"));
        QProcess helper;
        helper.setProcessEnvironment(environment);
        helper.setProcessChannelMode(QProcess::SeparateChannels);
        helper.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
        helper.start(QStringLiteral(QB_BIN_DIR "/quillbeam-helper"), {});
        ASSERT_TRUE(helper.waitForStarted());
        // The helper says what it ends with once it watches it.
        QByteArray log;
        const QByteArray watching = c.display ? "QuillbeamHelper: ends with display " + xvfb->display().toLatin1()
                                              : QByteArray("QuillbeamHelper: ends with the session bus");
        ASSERT_TRUE(waitUntil(
            [&] {
                log += helper.readAllStandardError();
                return log.contains(watching);
            },
            10000))
            << log.constData();

        if (c.display)
            xvfb.reset();
        else
            bus.reset();
        EXPECT_TRUE(helper.waitForFinished(kFaultWaitMs)) << "the helper outlived its session";
        EXPECT_EQ(helper.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(helper.exitCode(), 0);
        log += helper.readAllStandardError();
        EXPECT_TRUE(log.contains(c.logLine)) << log.constData();
        if (helper.state() != QProcess::NotRunning) {
            helper.kill();
            helper.waitForFinished();
        }
    }
}
