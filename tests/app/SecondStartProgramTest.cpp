// The real program started as people start it from a menu or a terminal: a second start on a
// display where it runs hands over to the first (or, when the first hangs, says so in a
// notification), and the command line answers --help and rejects what it does not know.
#include "platform/SingleInstance.h"
#include "support/FakeBusPeer.h"
#include "support/FakeNotificationRecorder.h"
#include "support/PrivateBus.h"
#include "support/ProgramHome.h"
#include "support/ProgramRun.h"
#include "support/RunningProgram.h"
#include "support/Wait.h"
#include "support/XvfbSession.h"

#include <QSemaphore>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Milliseconds that a polled condition gets before its test gives up: generous, since real
// programs and an X server have to start first.
constexpr int kWaitMs = 15000;

// QB_BIN_DIR has to come from the build as a quoted string, because it is joined to the path by
// literal concatenation at compile time.
const QString kProgram = QStringLiteral(QB_BIN_DIR "/quillbeam");

// The visible windows named `name`, as xdotool finds them.
QStringList visibleWindows(const XvfbSession &xvfb, const QString &name)
{
    QByteArray output;
    // xdotool reads the name as a regular expression. The anchors keep a longer title that merely
    // contains `name` from counting, and a special character in `name` would act as part of the
    // pattern.
    xvfb.run(QStringLiteral("xdotool"),
        {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
            QStringLiteral("^%1$").arg(name)},
        &output);
    // One window number per line. With no match the output is empty, and without SkipEmptyParts
    // the split would give one empty string, so that "no window" would count as 1.
    return QString::fromLatin1(output).split('\n', Qt::SkipEmptyParts);
}

// A copy that holds the display's name and hangs on the first call it gets, until released.
class HungCopy final : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.quillbeam.app.Instance")

public:
    // Keeps only a reference, so the semaphore has to outlive this object.
    explicit HungCopy(QSemaphore &release)
        : m_release(release)
    {
    }

public Q_SLOTS:
    // Exported over D-Bus by Q_SCRIPTABLE. With no permit in the semaphore, acquire() blocks the
    // thread that serves the call, so the caller gets no reply until the test releases one.
    Q_SCRIPTABLE void ShowSettings() { m_release.acquire(); }

private:
    QSemaphore &m_release;
};

} // namespace

TEST(SecondStart, OnTheSameDisplayItOpensTheFirstOnesSettingsAndEnds)
{
    XvfbSession xvfb;
    ASSERT_TRUE(xvfb.isRunning());
    PrivateBus bus;
    ASSERT_TRUE(bus.isRunning());
    QTemporaryDir scratch;
    auto environment = programHome(scratch.filePath(QStringLiteral("home")), xvfb.environment());
    ASSERT_TRUE(environment);
    // Both runs get this same environment. The shared bus and display are what let the second
    // start find the first, and the private bus keeps the test away from the session of whoever
    // runs it.
    environment->insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());

    RunningProgram first;
    ASSERT_TRUE(first.start(QStringLiteral(QB_BIN_DIR "/quillbeam"), {}, *environment));
    // The second start waits until the first has logged its start and shows its notch; begun
    // earlier, it could race the first instead of finding it.
    ASSERT_TRUE(first.logged("Quillbeam: started\n")) << first.log().toStdString();
    ASSERT_TRUE(waitUntil([&] { return visibleWindows(xvfb, "Quillbeam notch").size() == 1; }, kWaitMs));
    // The baseline for the check further down: a settings window seen later can only have come
    // from the second start.
    EXPECT_TRUE(visibleWindows(xvfb, "Quillbeam Settings").isEmpty());

    const ProgramRun second = runToEnd(kProgram, {}, *environment);
    // Handing over counts as success, so the status is 0; beside a copy that does not answer it is
    // 1.
    EXPECT_EQ(second.exitCode, 0) << second.err.toStdString();
    EXPECT_TRUE(second.err.contains("already running on this display")) << second.err.toStdString();
    // The line the first one logged must be missing here: the second leaves before it comes up as
    // a program of its own.
    EXPECT_FALSE(second.err.contains("Quillbeam: started")) << second.err.toStdString();

    // The window belongs to the first process, which may still be opening it when the second has
    // already ended, hence the polling.
    EXPECT_TRUE(waitUntil([&] { return visibleWindows(xvfb, "Quillbeam Settings").size() == 1; }, kWaitMs));
    EXPECT_TRUE(first.logged("started again on this display")) << first.log().toStdString();
    // Still one notch, the first one's.
    EXPECT_EQ(visibleWindows(xvfb, "Quillbeam notch").size(), 1);

    // A launch mode is no second start: it runs beside the program and reports.
    const ProgramRun report = runToEnd(kProgram, {QStringLiteral("--probe")}, *environment);
    // The same environment as the refused start above, so only the flag makes the difference: the
    // run is not turned away and writes its report to standard output.
    EXPECT_EQ(report.exitCode, 0) << report.err.toStdString();
    EXPECT_TRUE(report.out.startsWith("screen ")) << report.out.toStdString();
}

TEST(SecondStart, BesideAHungCopyItTellsThePersonInANotificationAndEnds)
{
    XvfbSession xvfb;
    ASSERT_TRUE(xvfb.isRunning());
    PrivateBus bus;
    ASSERT_TRUE(bus.isRunning());
    // On the bus before the program runs, so that the notification finds a receiver.
    FakeNotificationRecorder notifications(bus);
    ASSERT_TRUE(notifications.isServing());
    // Starts with no permits, so the first acquire() blocks. Declared before `hung`, it is
    // destroyed after it, and the copy's reference stays valid for the copy's whole life.
    QSemaphore release;
    FakeBusPeer hung(bus);
    // The name is worked out from the display just as the program's own class does it, so the
    // started program meets a copy that seems to run although no real one does.
    ASSERT_TRUE(hung.serve(SingleInstance::busName(xvfb.display()), QString::fromLatin1(SingleInstance::kObjectPath),
        std::make_unique<HungCopy>(release)));
    QTemporaryDir scratch;
    auto environment = programHome(scratch.filePath(QStringLiteral("home")), xvfb.environment());
    ASSERT_TRUE(environment);
    environment->insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());

    const ProgramRun second = runToEnd(kProgram, {}, *environment);
    // Only after the second start has ended, or the call would be answered and the copy would not
    // be hung. It also stands before the first ASSERT that can leave the test, so the blocked slot
    // is let go however the checks turn out. One permit is enough for the one call.
    release.release(1);
    EXPECT_EQ(second.exitCode, 1) << second.err.toStdString();
    EXPECT_TRUE(second.err.contains("did not answer")) << second.err.toStdString();
    EXPECT_FALSE(second.err.contains("Quillbeam: started")) << second.err.toStdString();
    ASSERT_TRUE(waitUntil([&] { return !notifications.received().isEmpty(); }, kWaitMs));
    const QList<FakeNotificationRecorder::Notification> told = notifications.received();
    // An ASSERT because first() must not be called on an empty list; the exact count also shows
    // that the person is told once, not repeatedly.
    ASSERT_EQ(told.size(), 1);
    EXPECT_EQ(told.first().summary, QStringLiteral("Quillbeam is already running"));
    EXPECT_TRUE(told.first().body.contains(QLatin1String("not answering"))) << told.first().body.toStdString();
    // Being unable to reach the other copy is no reason to take its place: no notch appears.
    EXPECT_TRUE(visibleWindows(xvfb, "Quillbeam notch").isEmpty());
}

TEST(SecondStart, OnAnotherDisplayItRunsAsWell)
{
    XvfbSession one;
    XvfbSession two;
    ASSERT_TRUE(one.isRunning() && two.isRunning());
    // One bus for both displays, so the two programs would collide if the name they claim did not
    // depend on the display.
    PrivateBus bus;
    ASSERT_TRUE(bus.isRunning());
    QTemporaryDir scratch;
    RunningProgram programs[2];
    XvfbSession *displays[2] = {&one, &two};
    for (int i = 0; i < 2; ++i) {
        // Separate homes, home0 and home1, so that the programs share nothing but the bus. The
        // first is not stopped before the second starts.
        auto environment = programHome(scratch.filePath(QStringLiteral("home%1").arg(i)), displays[i]->environment());
        ASSERT_TRUE(environment);
        environment->insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
        ASSERT_TRUE(programs[i].start(QStringLiteral(QB_BIN_DIR "/quillbeam"), {}, *environment));
        ASSERT_TRUE(programs[i].logged("Quillbeam: started\n")) << programs[i].log().toStdString();
    }
}

TEST(CommandLine, HelpListsTheLaunchModesWithoutADisplay)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // With xcb demanded and no display to connect to, Qt could not bring up its platform plugin. A
    // status of 0 therefore shows that help is answered before that point.
    environment.remove(QStringLiteral("DISPLAY"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    for (const QString &flag : {QStringLiteral("--help"), QStringLiteral("-h")}) {
        const ProgramRun run = runToEnd(kProgram, {flag}, environment);
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        // The blank after "--probe" matters: without it, "--probe-settings" alone would satisfy
        // the check.
        for (const char *mode : {"--probe ", "--render FOLDER", "--probe-settings", "--probe-menu"})
            EXPECT_TRUE(run.out.contains(QLatin1String(mode))) << mode << "\n" << run.out.toStdString();
        EXPECT_FALSE(run.err.contains("Quillbeam: started"));
    }
}

TEST(CommandLine, AnUnknownOptionIsOneLineAndStatusTwo)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Needs no X server, so the status can only be about the option.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    const ProgramRun run = runToEnd(kProgram, {QStringLiteral("--verbose")}, environment);
    EXPECT_EQ(run.exitCode, 2);
    // Counting line ends proves the single line: a usage text or a Qt warning after the message
    // would raise the count.
    EXPECT_EQ(run.err.count('\n'), 1) << run.err.toStdString();
    EXPECT_TRUE(run.err.startsWith("quillbeam: unknown option --verbose")) << run.err.toStdString();
    EXPECT_TRUE(run.out.isEmpty());
}

#include "SecondStartProgramTest.moc"
