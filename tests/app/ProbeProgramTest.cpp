// The developer probes as a developer runs them: the real program, offscreen, in a home of
// its own, read from its standard output.
#include "support/FixtureShortcuts.h"
#include "support/OtherPlatformWords.h"
#include "support/ProgramHome.h"
#include "support/PulseAudioServer.h"
#include "support/Wait.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>

namespace {

// Carries the result of one finished program run from the fixture to the checks. finish() fills it
// from the process, read() scans both streams for forbidden wording, and the tests then compare
// the exit code and the text.
struct ProbeRun
{
    // Stays -1 unless finish() sees a normal exit, so a run that crashed or was killed at its time
    // limit cannot pass a check for 0.
    int exitCode = -1;
    QString out;
    QString err;

    // Splitting keeps empty parts: "a\n" gives "a" and "". Output that ends in a newline therefore
    // has an empty last entry, and empty output still gives one entry.
    QStringList lines() const { return out.split(QLatin1Char('\n')); }
    // Counts lines by how they begin, leading spaces included: "  ok   " matches an indented
    // result line but not the same words further along a line.
    int count(const QString &prefix) const
    {
        const QStringList all = lines();
        return int(std::count_if(all.begin(), all.end(), [&](const QString &line) { return line.startsWith(prefix); }));
    }
};

// Gives each test a fresh home and an environment cut off from the machine's modem and sound
// server. Tests adjust it with setVariable(), start the program through run() or interruptAfter(),
// and get a ProbeRun back. Both ways end in read(), which gathers wording that TearDown() reports
// after the test body, so one bad word does not cut the other checks short.
class ProbeProgram : public ::testing::Test
{
protected:
    ProbeProgram()
    {
        // A constructor cannot use the ASSERT macros, which return from the function. A home that
        // could not be made is therefore recorded as a failure, and the variables below go into an
        // empty environment instead.
        auto environment = programHome(m_home.path(), QProcessEnvironment::systemEnvironment());
        EXPECT_TRUE(environment.has_value());
        m_environment = environment.value_or(QProcessEnvironment());
        m_environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // No voice modem, whatever the machine running the tests has.
        m_environment.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent/bus"));
        // The test runner's own environment is the starting point, so a value exported in a
        // developer's shell could otherwise reach the probes.
        m_environment.remove(QStringLiteral("QUILLBEAM_DEBUG"));
        // Never the machine's sound server: a probe that needs one is given its own.
        m_environment.insert(QStringLiteral("PULSE_SERVER"), QStringLiteral("unix:/nonexistent/quillbeam-test-pulse"));
    }

    // Replaces any earlier value and affects the runs started afterwards, since each process is
    // handed the environment just before it starts.
    void setVariable(const QString &name, const QString &value) { m_environment.insert(name, value); }
    const QProcessEnvironment &environment() const { return m_environment; }

    // Whatever a probe prints or logs is read by a person in a terminal: no run of this suite may
    // name the other platform's features, programs or key glyphs.
    void TearDown() override { EXPECT_TRUE(m_offending.isEmpty()) << m_offending.join('\n').toStdString(); }

    // Turns a path relative to the test's home into a full one. It creates nothing, so a test that
    // needs a folder there makes it first.
    QString file(const QString &relative) const { return m_home.filePath(relative); }

    // Blocks until the program ends by itself, for at most 60 seconds. A probe that waits for
    // Ctrl-C needs interruptAfter() instead.
    ProbeRun run(const QStringList &arguments)
    {
        QProcess process;
        process.setProcessEnvironment(m_environment);
        process.start(QStringLiteral(QB_BIN_DIR "/quillbeam"), arguments);
        return read(arguments, finish(process, 60000));
    }

    // Starts the program, waits for `line` on its standard output, then sends SIGINT as
    // Ctrl-C would.
    ProbeRun interruptAfter(const QStringList &arguments, const QString &line)
    {
        QProcess process;
        process.setProcessEnvironment(m_environment);
        process.start(QStringLiteral(QB_BIN_DIR "/quillbeam"), arguments);
        QByteArray out;
        const bool seen = waitUntil(
            [&] {
                // Reading drains the process's buffer, so the pieces are collected here and the
                // search covers all of them. A line that arrives in two chunks is still found. An
                // early exit also ends the wait, rather than using up the full minute.
                out += process.readAllStandardOutput();
                return out.contains(line.toUtf8()) || process.state() == QProcess::NotRunning;
            },
            60000);
        // The state is checked again because processId() is 0 once the process has ended, and
        // kill() with 0 would send SIGINT to the test runner's own process group. If the line
        // never came, no signal is sent and finish() kills the program after its 15 seconds.
        if (seen && process.state() == QProcess::Running)
            ::kill(pid_t(process.processId()), SIGINT);
        ProbeRun run = finish(process, 15000);
        // finish() sees just the output that arrived after the last read above, so the earlier
        // part goes in front to restore the order.
        run.out.prepend(QString::fromUtf8(out));
        return read(arguments, run);
    }

private:
    ProbeRun read(const QStringList &arguments, const ProbeRun &run)
    {
        m_offending << otherPlatformTexts(arguments.join(QLatin1Char(' ')), run.lines());
        // The log lines a probe writes are read in the same terminal.
        m_offending << otherPlatformTexts(arguments.join(QLatin1Char(' ')), run.err.split(QLatin1Char('\n')));
        return run;
    }

    // Waits for the end and collects both streams. The output is read after a forced kill too, so
    // a failure message can show how far the probe got.
    static ProbeRun finish(QProcess &process, int timeoutMs)
    {
        ProbeRun run;
        if (!process.waitForFinished(timeoutMs)) {
            process.kill();
            // kill() returns before the process is gone. This second wait lets it end before its
            // remaining output is read and the QProcess is destroyed.
            process.waitForFinished();
        } else if (process.exitStatus() == QProcess::NormalExit) {
            run.exitCode = process.exitCode();
        }
        run.out = QString::fromUtf8(process.readAllStandardOutput());
        run.err = QString::fromUtf8(process.readAllStandardError());
        return run;
    }

    // Removed with the fixture. Runs within one test share this home, so files written by the
    // first are there for the second.
    QTemporaryDir m_home;
    QProcessEnvironment m_environment;
    QStringList m_offending;
};

// A file that is missing or cannot be opened reads as empty. Before-and-after comparisons thus
// also work when the file did not exist at the start: any content the probe wrote there would show
// as a difference.
QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

TEST_F(ProbeProgram, TheSettingsProbeReportsThePaneAtThePinnedWidth)
{
    const QString preferences = file("config/quillbeam/com.quillbeam.app.json");
    const QByteArray before = contents(preferences);
    // The this-> is needed: the new variable's name is already in scope in its own initialiser and
    // hides the method.
    const ProbeRun run = this->run({"--probe-settings", "widgets", "--width", "1200"});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QStringList lines = run.lines();
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_EQ(lines.first(), "=== settings pane: widgets ===");
    // Pinning sets the least and the greatest width to the same value, here 1200, while the height
    // runs from 520 with no upper limit.
    EXPECT_TRUE(lines.contains("contentMin/Max     1200x520 / 1200xinf")) << run.out.toStdString();
    EXPECT_TRUE(lines.contains("toolbar            none"));
    EXPECT_TRUE(lines.contains("movableByBackground no"));
    EXPECT_TRUE(lines.contains("--- content ---"));
    EXPECT_TRUE(lines.contains("=== end widgets ==="));
    // The pane is laid out at the width asked for.
    EXPECT_TRUE(lines.contains("content frame      (0,0 1200x700)")) << run.out.toStdString();
    EXPECT_FALSE(run.err.contains("started"));
    EXPECT_EQ(contents(preferences), before);
}

TEST_F(ProbeProgram, AnUnknownPaneGivesTheGeneralPaneAtTheDefaultWidth)
{
    // Both values are unusable, a pane that does not exist and a width that is not a number. Each
    // falls back separately, to the general pane and to 960, and the exit code remains 0.
    const ProbeRun run = this->run({"--probe-settings", "Nope", "--width", "wide"});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QStringList lines = run.lines();
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_EQ(lines.first(), "=== settings pane: general ===");
    EXPECT_TRUE(lines.contains("contentMin/Max     960x520 / 960xinf")) << run.out.toStdString();
    EXPECT_TRUE(lines.contains("=== end general ==="));
}

TEST_F(ProbeProgram, TheDropProbeGetsAFileBackForPixelsAndForAFileAndLeavesNothingBehind)
{
    const ProbeRun run = this->run({"--probe-drop"});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QStringList lines = run.lines();
    // Stops the test on short output, because at() below must not be called with an index past the
    // end.
    ASSERT_GE(lines.size(), 4) << run.out.toStdString();
    EXPECT_EQ(lines.at(0), "=== drop reader ===");
    EXPECT_TRUE(lines.at(1).startsWith("accepted types: text/uri-list, image/png")) << lines.at(1).toStdString();
    EXPECT_TRUE(lines.at(2).startsWith("  pixels only (screenshot): OK -> Screenshot 2026-09-15 at 10.00.00.png ("))
        << lines.at(2).toStdString();
    EXPECT_TRUE(lines.at(3).startsWith("  file url (file manager): OK -> probe-drop-real.png ("))
        << lines.at(3).toStdString();
    EXPECT_FALSE(lines.at(3).contains("(0 bytes)"));
    // The two results are the only indented lines allowed, so an extra result or an indented note
    // would fail here.
    EXPECT_EQ(run.count("  "), 2);
    EXPECT_FALSE(QFile::exists(file("runtime/quillbeam/probe-drop-real.png")));
    // The filter leaves out "." and "..", which would otherwise count as entries. A folder that
    // does not exist also counts as empty.
    EXPECT_TRUE(QDir(file("runtime/quillbeam/Quillbeam-drops")).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot));
}

TEST_F(ProbeProgram, TheDropProbeWithStashPutsBothFilesInTheTray)
{
    const ProbeRun run = this->run({"stash", "--probe-drop"});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.count("  pixels only (screenshot): OK -> "), 1) << run.out.toStdString();
    EXPECT_TRUE(run.lines().contains("tray now holds 2 item(s)")) << run.out.toStdString();
}

TEST_F(ProbeProgram, TheShortcutsProbeListsTheLibraryAndWritesItsReport)
{
    QDir().mkpath(file("config/quillbeam/shortcuts"));
    // "walk" is not the word "run" followed by a name, so the probe lists and reports without
    // starting anything, as the last check confirms.
    const ProbeRun run = this->run({"--probe-shortcuts", "walk"});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QStringList lines = run.lines();
    ASSERT_GE(lines.size(), 3) << run.out.toStdString();
    EXPECT_EQ(lines.at(0), "=== shortcuts ===");
    EXPECT_TRUE(lines.at(1).startsWith("library readable: "));
    EXPECT_TRUE(lines.at(2).startsWith("found "));
    const QString report = QString::fromUtf8(contents(file("data/quillbeam/shortcuts-probe.txt")));
    EXPECT_TRUE(report.startsWith("library readable: ")) << report.toStdString();
    EXPECT_TRUE(report.contains("\nreload() found: ")) << report.toStdString();
    EXPECT_FALSE(run.out.contains("--- run"));
}

TEST_F(ProbeProgram, TheShortcutsProbeRunsANamedShortcutAndReportsItsOutcome)
{
    const QString library = file("config/quillbeam/shortcuts");
    ASSERT_TRUE(writeFixtureShortcut("Morning walk", "exit 0\n", library));
    ASSERT_TRUE(writeFixtureShortcut("Broken", "echo 'no network' >&2\nexit 1\n", library));
    const ProbeRun run = this->run({"--probe-shortcuts", "run", "Morning walk"});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    // Skips the heading and the "library readable" line, then compares everything else. "Broken"
    // comes first although it was written second, and the last empty entry is the output's final
    // newline, so nothing may follow "succeeded".
    EXPECT_EQ(run.lines().mid(2),
        (QStringList {"found 2", "  Broken", "  Morning walk", "--- run Morning walk ---", "succeeded", ""}))
        << run.out.toStdString();

    const ProbeRun failed = this->run({"--probe-shortcuts", "run", "Broken"});
    EXPECT_EQ(failed.count("failed: "), 1) << failed.out.toStdString();
}

TEST_F(ProbeProgram, AShortcutNameIsOneArgumentNeverACommand)
{
    const QString marker = file("ran");
    // A shell given this text would run touch and treat the rest as a comment, leaving the marker
    // file behind. Taken as one name it matches no shortcut, which gives a single "failed: " line
    // and still exit code 0.
    const ProbeRun run = this->run({"--probe-shortcuts", "run", "x; touch " + marker + " #"});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.count("failed: "), 1) << run.out.toStdString();
    EXPECT_FALSE(QFile::exists(marker));
}

TEST_F(ProbeProgram, TheCallProbeWithoutAModemRunsItsRulesAndEndsOnCtrlC)
{
    const QString preferences = file("config/quillbeam/com.quillbeam.app.json");
    const QByteArray before = contents(preferences);
    const ProbeRun run = interruptAfter({"--probe-calls"}, "Call this computer's voice modem.");
    // Exit code 0 shows that the program handles SIGINT and leaves normally. Death by the signal
    // would count as a crash and leave -1.
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QStringList lines = run.lines();
    EXPECT_EQ(lines.value(0), "=== call probe ===");
    EXPECT_TRUE(lines.contains("framework      NOT AVAILABLE \u2014 nothing below will report"))
        << run.out.toStdString();
    EXPECT_EQ(run.count("  ok   "), 11) << run.out.toStdString();
    EXPECT_EQ(run.count("  FAIL "), 0);
    EXPECT_TRUE(lines.contains("  \u2014 all panel rules hold"));
    EXPECT_TRUE(lines.contains("providers      none \u2014 no voice modem found by ModemManager"));
    EXPECT_TRUE(lines.contains("Call this computer's voice modem. Ctrl-C when you are done."));
    // The call setting was forced on for the run only.
    EXPECT_EQ(contents(preferences), before);
}

TEST_F(ProbeProgram, TheOnboardingProbePassesEveryRuleOfTheTour)
{
    const ProbeRun run = this->run({"--probe-onboarding"});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.count("=== "), 7) << "six headings and the summary";
    for (const char *heading : {"=== forward ===", "=== back ===", "=== suspend / resume ===", "=== dismiss timer ===",
             "=== standalone checklist ===", "=== sizing ==="})
        EXPECT_TRUE(run.lines().contains(heading)) << heading;
    // The exact number catches checks that were silently skipped, which a count of failures alone
    // would miss. Adding or removing a check in the probe means changing it.
    EXPECT_EQ(run.count("  ok   "), 36) << run.out.toStdString();
    EXPECT_EQ(run.count("  FAIL "), 0);
    EXPECT_EQ(run.count("  visited: "), 2);
    EXPECT_TRUE(run.out.endsWith("\n\n=== onboarding probe: all checks passed ===\n")) << run.out.toStdString();
    EXPECT_TRUE(run.err.isEmpty()) << run.err.toStdString();
}

// The probe says what it found: the sound it would record (a capture is tried), the recogniser,
// and whether a meeting can be transcribed; with no sound server at all it cannot.
TEST_F(ProbeProgram, TheMeetingProbeReportsWhatItFoundAndDownmixesTheToneToTheRecognisersFormat)
{
    PulseAudioServer server;
    ASSERT_TRUE(server.isRunning()) << server.log().toStdString();
    const struct
    {
        const char *name;
        QString pulseServer;
        QString recording;
        QString verdict; // nothing: whatever the recogniser's model makes it
    } cases[] = {
        {"no sound server at all", QStringLiteral("unix:/nonexistent/quillbeam-test-pulse"),
            QStringLiteral("screen recording  NOT granted"),
            QStringLiteral("verdict           unavailable(\"No sound server is running, so there is no system audio "
                           "to record.\")")},
        {"a sound server with an output", server.address(), QStringLiteral("screen recording  granted"), {}},
    };
    // The locale whose recogniser the transcriber falls back to: it is ready exactly when the
    // recogniser for the locale is there.
    setVariable(QStringLiteral("LC_ALL"), QStringLiteral("en_US.UTF-8"));
    for (const auto &c : cases) {
        // Replaces the unreachable address set by the constructor, so the second case talks to the
        // private server started above.
        setVariable(QStringLiteral("PULSE_SERVER"), c.pulseServer);
        const ProbeRun run = this->run({"--probe-meeting"});
        EXPECT_EQ(run.exitCode, 0) << c.name << ": " << run.err.toStdString();
        const QStringList lines = run.lines();
        EXPECT_EQ(lines.value(0), "=== meeting readiness ===") << c.name;
        EXPECT_EQ(lines.value(1), c.recording) << c.name << ": " << run.out.toStdString();
        EXPECT_TRUE(lines.contains("speech auth       3 (0=notDetermined 1=denied 2=restricted 3=authorized)"))
            << c.name;
        EXPECT_EQ(run.count("verdict           "), 1) << c.name;
        if (!c.verdict.isEmpty()) {
            EXPECT_TRUE(lines.contains(c.verdict)) << c.name << ": " << run.out.toStdString();
        } else {
            const bool recogniser = lines.contains("recogniser        present");
            // Compares two yes-or-no answers, so the test passes on machines with or without the
            // recogniser: present needs "ready", absent needs any other verdict. The count above
            // still demands exactly one verdict line.
            EXPECT_EQ(lines.contains("verdict           ready"), recogniser) << c.name << ": " << run.out.toStdString();
        }
        // One second of stereo sound, 48000 frames at 48000 Hz. The tone lines are expected in
        // both cases, since the conversion needs no sound server. The output's frame count is left
        // open by matching just the start of its line.
        EXPECT_TRUE(lines.contains("in                48000Hz 2ch 48000 frames")) << c.name;
        EXPECT_EQ(run.count("out               16000Hz 1ch "), 1) << c.name << ": " << run.out.toStdString();
        EXPECT_TRUE(lines.contains("peak              0.500 (signal)")) << c.name << ": " << run.out.toStdString();
    }
}

// A tree without the modules of the sound server's client and the resampler (a package
// installed in part): the probe runs, and says what is not available instead of failing.
TEST_F(ProbeProgram, WithoutTheLibraryModulesTheMeetingProbeSaysWhatIsNotAvailable)
{
    QTemporaryDir tree;
    ASSERT_TRUE(tree.isValid());
    const QDir build(QStringLiteral(QB_BIN_DIR "/.."));
    // The program is copied: it finds its modules and resources beside its own real path.
    ASSERT_TRUE(QDir(tree.path()).mkpath(QStringLiteral("bin")));
    ASSERT_TRUE(QDir(tree.path()).mkpath(QStringLiteral("lib/quillbeam")));
    ASSERT_TRUE(
        QFile::copy(build.filePath(QStringLiteral("bin/quillbeam")), tree.filePath(QStringLiteral("bin/quillbeam"))));
    ASSERT_TRUE(QFile::link(build.filePath(QStringLiteral("share")), tree.filePath(QStringLiteral("share"))));
    const QStringList left = {QStringLiteral("quillbeam-pulse.so"), QStringLiteral("quillbeam-soxr.so")};
    const QDir modules(build.filePath(QStringLiteral("lib/quillbeam")));
    // Links every module except the two left out, so their absence is the one difference in the
    // module folder.
    for (const QString &name : modules.entryList({QStringLiteral("*.so")}, QDir::Files)) {
        if (!left.contains(name))
            ASSERT_TRUE(QFile::link(modules.filePath(name), tree.filePath(QStringLiteral("lib/quillbeam/") + name)));
    }
    setVariable(QStringLiteral("LC_ALL"), QStringLiteral("en_US.UTF-8"));

    // Started by hand because run() launches the program from the build's own folder, where all
    // the modules are present.
    QProcess process;
    process.setProcessEnvironment(environment());
    process.start(tree.filePath(QStringLiteral("bin/quillbeam")), {QStringLiteral("--probe-meeting")});
    ASSERT_TRUE(process.waitForFinished(60000));
    const QString out = QString::fromUtf8(process.readAllStandardOutput());
    const QString err = QString::fromUtf8(process.readAllStandardError());
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << err.toStdString();
    EXPECT_EQ(process.exitCode(), 0) << err.toStdString();
    // The sound server's address is still the unreachable one here, yet the verdict names the
    // client library and not the server: the missing module is what gets reported.
    EXPECT_TRUE(
        out.contains(QStringLiteral("verdict           unavailable(\"System audio capture is not available: the "
                                    "sound server's client library cannot be loaded.\")")))
        << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("out               nil"))) << out.toStdString();
    EXPECT_TRUE(err.contains(QStringLiteral("module pulse cannot be loaded"))) << err.toStdString();
    EXPECT_TRUE(err.contains(QStringLiteral("module soxr cannot be loaded"))) << err.toStdString();
}

TEST_F(ProbeProgram, TheUpdateProbePassesEveryRuleAndQuits)
{
    // No signal is sent, so exit code 0 also proves that the probe quits by itself within run()'s
    // time limit.
    const ProbeRun run = this->run({"--probe-update"});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    // 55 checks and the two lines that hold by definition.
    EXPECT_EQ(run.count("  ok   "), 57) << run.out.toStdString();
    EXPECT_EQ(run.count("  FAIL "), 0);
    EXPECT_TRUE(run.out.endsWith("\n\n=== update probe: all checks passed ===\n")) << run.out.toStdString();
}
