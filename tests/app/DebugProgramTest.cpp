// The real program with the debug channel under a private X server and a private session
// bus: commands posted on the bus open the notch and the settings window and write pictures.
#include "platform/SingleInstance.h"
#include "support/DebugPost.h"
#include "support/PrivateBus.h"
#include "support/ProgramHome.h"
#include "support/RunningProgram.h"
#include "support/Wait.h"
#include "support/XvfbSession.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

// Any colour but black would do: isNotchBlack() tells the opened notch from the desktop behind it
// by pure black.
constexpr quint32 kDesktopColour = 0x3366aa;
constexpr QSize kScreen(1440, 900);

class DebugProgram : public ::testing::Test
{
protected:
    // A fatal failure here makes GoogleTest skip the test body, so no program is started without
    // its display or its bus.
    void SetUp() override
    {
        ASSERT_TRUE(xvfb.isRunning());
        ASSERT_TRUE(bus.isRunning());
        ASSERT_TRUE(paintDesktop(xvfb.display(), kDesktopColour));
    }

    // The program started with QUILLBEAM_DEBUG set to `flag`, on the test's bus.
    void start(const QByteArray &flag)
    {
        auto environment = programHome(scratch.filePath(QStringLiteral("home")), xvfb.environment());
        ASSERT_TRUE(environment);
        // Replaces the bus address from the environment, so the program under test cannot claim
        // its name on the session bus of the person running the tests.
        environment->insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
        environment->insert(QStringLiteral("QUILLBEAM_DEBUG"), QString::fromLatin1(flag));
        // Kept because the program writes its debug log below this folder, where
        // StatusReportsSayWhatTheProgramBelieves reads it.
        stateHome = environment->value(QStringLiteral("XDG_STATE_HOME"));
        ASSERT_TRUE(program.start(QStringLiteral(QB_BIN_DIR "/quillbeam"), {}, *environment));
        // Waits for the whole line, line feed included. Like the asserts above it, a failure
        // leaves only this helper, and the test carries on with its next line.
        ASSERT_TRUE(program.logged("Quillbeam: started\n")) << program.log().toStdString();
    }

    // Sent from a connection of the test's own, which stays on the bus.
    void send(const QString &action)
    {
        // Made at the first command and then kept by the fixture, so commands sent one after
        // another travel over one connection and reach the program in that order.
        if (!sender)
            sender = std::make_unique<QDBusConnection>(bus.newConnection());
        ASSERT_TRUE(postDebugAction(*sender, action));
    }

    // The path a "<what> … <path>" line names, once logged.
    QString loggedPath(const QString &pattern)
    {
        // `pattern` is used as a regular expression, not as plain text. The line feed after ".png"
        // keeps a half-written log line from being taken for a path, and \S means the path may not
        // contain spaces.
        const QRegularExpression line(pattern + QStringLiteral("(/\\S+\\.png)\\n"));
        QString path;
        waitUntil(
            [&] {
                // Takes the first match in the log, so callers that ask for a second picture must
                // call forgetLog() first or they get the older path. If no line comes in time, the
                // result is an empty string.
                const auto match = line.match(QString::fromUtf8(program.log()));
                path = match.captured(1);
                return match.hasMatch();
            },
            RunningProgram::kWaitMs);
        return path;
    }

    // The null test comes first because a picture that failed to load has no pixel to read. The
    // mask drops the alpha byte, so 0xff000000 counts as black.
    bool isNotchBlack(const QImage &image) const
    {
        // Well below the closed notch, inside the opened one.
        return !image.isNull() && (image.pixel(kScreen.width() / 2, 120) & 0xffffff) == 0;
    }

    static int modeOf(const QString &path)
    {
        struct stat st = {};
        return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 0777) : -1;
    }

    // Members are destroyed in reverse order: the sender and the program go first, then the
    // scratch folder, the bus and the X server. Moving `program` up would take its display and
    // home away while it still runs.
    XvfbSession xvfb {kScreen};
    PrivateBus bus;
    QTemporaryDir scratch;
    RunningProgram program;
    std::unique_ptr<QDBusConnection> sender;
    QString stateHome;
};

} // namespace

TEST_F(DebugProgram, CommandsFromTheBusDriveTheRunningProgram)
{
    start("1");
    ASSERT_TRUE(program.logged("Quillbeam: debug channel armed\n"));

    // The notch opens, and the screenshot's strip shows it.
    send(QStringLiteral("open-nook"));
    QImage strip;
    // The notch needs time to open, so one screenshot could catch it half way. Each pass asks for
    // a new one, after clearing the log so that loggedPath() finds this pass's picture.
    ASSERT_TRUE(waitUntil(
        [&] {
            program.forgetLog();
            send(QStringLiteral("screenshot"));
            const QString path = loggedPath(QStringLiteral("Quillbeam: screenshot written to "));
            strip = QImage(path);
            return isNotchBlack(strip);
        },
        RunningProgram::kWaitMs))
        << program.log().toStdString();
    EXPECT_EQ(strip.size(), QSize(kScreen.width(), 360));
    strip.save(QStringLiteral(QB_BUILD_DIR "/pictures/debug-screenshot-open-nook.png"));

    send(QStringLiteral("settings-pane-widgets"));
    QByteArray found;
    // xdotool prints the ids of the visible windows whose name matches and prints nothing when
    // there are none, so empty output means the window is not mapped yet.
    EXPECT_TRUE(waitUntil(
        [&] {
            found.clear();
            xvfb.run(QStringLiteral("xdotool"),
                {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                    QStringLiteral("Quillbeam Settings")},
                &found);
            return !found.trimmed().isEmpty();
        },
        RunningProgram::kWaitMs));

    program.forgetLog();
    send(QStringLiteral("settings-shot"));
    const QString shot = loggedPath(QStringLiteral("Quillbeam: settings shot -> "));
    ASSERT_TRUE(shot.endsWith(QLatin1String("/quillbeam-settings.png"))) << program.log().toStdString();
    EXPECT_EQ(QImage(shot).size(), QSize(1920, 1360));
    EXPECT_EQ(modeOf(shot), 0600);
    QFile::copy(shot, QStringLiteral(QB_BUILD_DIR "/pictures/debug-settings-shot.png"));

    program.forgetLog();
    // The misspelt command goes first on purpose. Once the second one's line is logged, the first
    // has already been dealt with, so finding no "Camera" in the log shows it was refused and not
    // merely late.
    send(QStringLiteral("permission-grant-Camera"));
    send(QStringLiteral("permission-grant-camera"));
    ASSERT_TRUE(program.logged("Quillbeam: granting camera\n"));
    EXPECT_FALSE(program.log().contains("Camera"));
}

TEST_F(DebugProgram, TheReadmesGdbusCallIsTakenEveryTime)
{
    start("1");
    ASSERT_TRUE(program.logged("Quillbeam: debug channel armed\n"));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
    // The program's bus name is derived from the display, so it must be asked for with the private
    // server's display and not the one the tests run under.
    const QString dest = SingleInstance::busName(xvfb.display());
    // GVariant text for a dictionary with one entry; the angle brackets wrap the string as a
    // variant. The inner quotes belong to the value, and no shell strips them because QProcess
    // passes arguments as they are.
    const QString post = QStringLiteral("{'action': <'permission-grant-camera'>}");
    // The program may still be claiming its name just after it says it started.
    ASSERT_TRUE(waitUntil(
        [&] {
            QProcess probe;
            probe.setProcessEnvironment(environment);
            probe.start(QStringLiteral("gdbus"),
                {QStringLiteral("introspect"), QStringLiteral("--session"), QStringLiteral("--dest"), dest,
                    QStringLiteral("--object-path"), QStringLiteral("/com/quillbeam/debug")});
            // introspect ends with 0 only when somebody answers under that name, so a success
            // means the calls below have a receiver.
            return probe.waitForFinished(RunningProgram::kWaitMs) && probe.exitCode() == 0;
        },
        RunningProgram::kWaitMs));
    // The call waits for its answer, so its sender is still there to be checked. (A signal
    // from `gdbus emit` leaves at once and cannot be proven to be this user's, so it is not
    // the form the readme gives.)
    const struct
    {
        const char *form;
        int times;
        QStringList arguments;
    } forms[] = {
        {"call", 10,
            {QStringLiteral("call"), QStringLiteral("--session"), QStringLiteral("--dest"), dest,
                QStringLiteral("--object-path"), QStringLiteral("/com/quillbeam/debug"), QStringLiteral("--method"),
                QStringLiteral("com.quillbeam.debug.Post"), post}},
    };
    for (const auto &form : forms) {
        program.forgetLog();
        for (int i = 0; i < form.times; ++i) {
            QProcess gdbus;
            gdbus.setProcessEnvironment(environment);
            gdbus.start(QStringLiteral("gdbus"), form.arguments);
            ASSERT_TRUE(gdbus.waitForFinished(RunningProgram::kWaitMs)) << form.form;
            EXPECT_EQ(gdbus.exitCode(), 0) << form.form << gdbus.readAllStandardError().toStdString();
        }
        // Ten calls must give ten lines: a lost call leaves the count short until the wait runs
        // out. The log was cleared before the first call, so the introspection and the start are
        // not counted.
        EXPECT_TRUE(waitUntil(
            [&] { return program.log().count("Quillbeam: granting camera\n") == form.times; }, RunningProgram::kWaitMs))
            << form.form << "\n"
            << program.log().toStdString();
    }
}

TEST_F(DebugProgram, StatusReportsSayWhatTheProgramBelieves)
{
    start("1");
    ASSERT_TRUE(program.logged("Quillbeam: debug channel armed\n"));

    send(QStringLiteral("open-nook"));
    // The report is asked for again on each pass, since the first ones may still see the panel on
    // its way to opened. One matching line anywhere in the log is enough.
    EXPECT_TRUE(waitUntil(
        [&] {
            send(QStringLiteral("preview-status"));
            return program.log().contains("Quillbeam: preview status=opened activity=none artworkPreview=no\n");
        },
        RunningProgram::kWaitMs))
        << program.log().toStdString();

    send(QStringLiteral("media"));
    EXPECT_TRUE(program.logged("track=none by - (-) playing=no 0/0s art=no\n")) << program.log().toStdString();

    // Each report is one more record in the private debug log.
    const QString debugLog = stateHome + QStringLiteral("/quillbeam/logs/Quillbeam-debug.log");
    // Sent outside the wait below, and exactly twice, because the number of records is what is
    // checked; sending from within the loop would add one per pass.
    send(QStringLiteral("call-status"));
    send(QStringLiteral("call-status"));
    QStringList records;
    EXPECT_TRUE(waitUntil(
        [&] {
            QFile file(debugLog);
            // The log may not exist before the first report, which counts as no records. Skipping
            // empty parts drops the tail after the last line feed, so two records give a size of
            // 2.
            records = file.open(QIODevice::ReadOnly)
                ? QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)
                : QStringList();
            return records.size() >= 2;
        },
        RunningProgram::kWaitMs))
        << debugLog.toStdString();
    ASSERT_EQ(records.size(), 2);
    // Each " {17}" stands for the seventeen spaces that separate the fields. The provider details
    // and the panel size are left open, as they depend on the machine.
    const QRegularExpression record(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ  calls "
                                                   "enabled=(YES|no) {17}available=.* {17}incoming=none {17}panel="));
    for (const QString &line : records)
        EXPECT_TRUE(record.match(line).hasMatch()) << line.toStdString();
}

TEST_F(DebugProgram, AnyOtherValueOfTheFlagArmsNothing)
{
    // Both values look like "on" but are not the exact "1" that arms the channel.
    for (const QByteArray &flag : {QByteArray("true"), QByteArray("01")}) {
        start(flag);
        send(QStringLiteral("open-nook"));
        send(QStringLiteral("settings"));
        // Long enough for a command to open the notch or map the settings window.
        waitUntil([] { return false; }, 1500);
        EXPECT_FALSE(program.log().contains("debug channel armed")) << flag.constData();
        const QImage screen = xvfb.grab();
        // isNotchBlack() is false for a null picture too, so without this assert a failed grab
        // would pass as a closed notch.
        ASSERT_FALSE(screen.isNull());
        EXPECT_FALSE(isNotchBlack(screen)) << flag.constData();
        // The next pass starts another program on the same display, bus and home, so this one has
        // to be gone first.
        ASSERT_TRUE(program.terminate());
    }
}
