// The real program, started as a user would start it: reports on the command line, and
// starts that must come up in spite of a broken environment.
#include "support/OtherPlatformWords.h"
#include "support/ProgramRun.h"
#include "support/TestEnvironment.h"
#include "support/Wait.h"
#include "support/XvfbSession.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <csignal>
#include <memory>
#include <unistd.h>
#include <vector>

namespace {

// The program in a tree of its own (bin/quillbeam, share/quillbeam-resources), so its resources can be
// left out, and without the volume-key helper beside it, so no start registers or runs one.
class ProgramTree
{
public:
    explicit ProgramTree(bool withResources = true)
    {
        QDir(m_dir.path()).mkpath("bin");
        QDir(m_dir.path()).mkpath("config/quillbeam");
        const QString source = QStringLiteral(QB_BIN_DIR "/quillbeam");
        if (::link(QFile::encodeName(source).constData(), QFile::encodeName(program()).constData()) != 0)
            QFile::copy(source, program());
        if (withResources) {
            QDir(m_dir.path()).mkpath("share");
            QFile::link(QStringLiteral(QB_SHARE_DIR), m_dir.filePath("share/quillbeam-resources"));
        }
    }

    QString program() const { return m_dir.filePath("bin/quillbeam"); }
    QString preferencesFile() const { return m_dir.filePath("config/quillbeam/com.quillbeam.app.json"); }

    QProcessEnvironment environment(QProcessEnvironment base = QProcessEnvironment::systemEnvironment()) const
    {
        base.insert("XDG_CONFIG_HOME", m_dir.filePath("config"));
        base.insert("XDG_DATA_HOME", m_dir.filePath("data"));
        base.insert("XDG_STATE_HOME", m_dir.filePath("state"));
        base.insert("XDG_CACHE_HOME", m_dir.filePath("cache"));
        base.insert("HOME", m_dir.path());
        base.remove("QUILLBEAM_DEBUG");
        return base;
    }

private:
    QTemporaryDir m_dir;
};

QProcessEnvironment offscreen(const ProgramTree &tree)
{
    QProcessEnvironment environment = tree.environment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    return environment;
}

} // namespace

TEST(ProgramReports, TheScreenReportDescribesTheVirtualNotchUnderXvfb)
{
    XvfbSession xvfb({1440, 900});
    ASSERT_TRUE(xvfb.isRunning());
    ProgramTree tree;
    const ProgramRun run = runToEnd(tree.program(), {"--probe"}, tree.environment(xvfb.environment()));
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QStringList lines = run.out.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3) << run.out.toStdString();
    EXPECT_TRUE(lines.at(0).startsWith("screen ")) << lines.at(0).toStdString();
    EXPECT_TRUE(lines.at(0).endsWith(" frame=(0.0, 0.0, 1440.0, 900.0) safeTop=0.0")) << lines.at(0).toStdString();
    EXPECT_EQ(lines.at(1), "  auxLeft=nil auxRight=nil");
    EXPECT_EQ(lines.at(2), "  notch 200.0 x 24.0 physical=false");
    // A report opens no window and starts nothing: no start-up line.
    EXPECT_FALSE(run.err.contains("started")) << run.err.toStdString();
    EXPECT_EQ(otherPlatformTexts(QStringLiteral("--probe"), run.out.split('\n')), QStringList());
}

TEST(ProgramReports, TheSearchReportAnswersEachExampleQuery)
{
    ProgramTree tree;
    const std::pair<QString, QString> cases[] = {
        {"PERM", "PERM -> General"},
        {"ear", "ear -> Appearance"},
        {"ing", "ing -> Window Snapping"},
        {"bar", "bar -> General, Appearance"},
        {"key", "key -> HUDs, Face & Lock, Shortcuts"},
        {"win", "win -> Window Snapping, Advanced"},
        {"x", "x -> no results"},
        {" hud ", " hud  -> HUDs"},
        {"screen rec", "screen rec -> General, Advanced"},
        {"",
            "(empty) -> General, Appearance, Media, Calendar, HUDs, Battery, Tray, Widgets, Window Snapping, "
            "Face & Lock, Shortcuts, Advanced, About"},
    };
    for (const auto &[query, expected] : cases) {
        const ProgramRun run = runToEnd(tree.program(), {"--probe-search", query}, offscreen(tree));
        EXPECT_EQ(run.exitCode, 0) << query.toStdString();
        EXPECT_EQ(run.out, expected + "\n") << query.toStdString();
    }
}

namespace {

struct CommandLineCase
{
    QStringList arguments;
    int exitCode;
    // What standard output (exitCode 0) or standard error (else) holds.
    QString says;
};

QString installedVersion()
{
    QFile file(QStringLiteral(QB_SHARE_DIR "/VERSION"));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).trimmed() : QString();
}

} // namespace

// No DISPLAY, no platform: what a command line gets in a plain terminal, a script or a package
// check. Nothing may reach Qt's display connection and abort.
TEST(ProgramCommandLine, EachCaseIsAnsweredWithoutADisplay)
{
    ProgramTree tree;
    QTemporaryDir icons;
    QProcessEnvironment environment = tree.environment();
    for (const char *variable : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QLatin1String(variable));
    // The meeting probe tries a capture: never from the machine's sound server.
    environment.insert(QStringLiteral("PULSE_SERVER"), QStringLiteral("unix:/nonexistent/quillbeam-test-pulse"));
    const CommandLineCase cases[] = {
        {{"--version"}, 0, "quillbeam " + installedVersion() + "\n"}, {{"--help"}, 0, "Usage: quillbeam [LAUNCH MODE]"},
        {{"--bogus"}, 2, "quillbeam: unknown option --bogus (quillbeam --help lists the launch modes)\n"},
        {{"--render"}, 2, "quillbeam: --render is missing its FOLDER"},
        {{"--probe-search"}, 2, "quillbeam: --probe-search is missing its QUERY"},
        {{"--probe-ai"}, 2, "quillbeam: --probe-ai is missing its TEXT"},
        {{"--export-icon"}, 2, "quillbeam: --export-icon is missing its FOLDER"},
        {{"--probe-settings", "--width"}, 2, "quillbeam: --width is missing its POINTS"},
        {{"hello"}, 2, "quillbeam: unexpected argument \u201chello\u201d"},
        {{"--install"}, 2, "quillbeam: --install belongs to --probe-update-live"},
        {{"-display"}, 2, "quillbeam: -display is missing its value"}, {{}, 1, "quillbeam: no X display to start on"},
        {{"--probe-search", "hud"}, 0, "hud -> HUDs\n"}, {{"--probe-menu"}, 0, "Undo Ctrl+Z\n"},
        {{"--probe"}, 0, "screen "},
        {{"--export-icon", icons.path()}, 0, "icon sizes written to " + icons.path() + "\n"},
        {{"--probe-update-live"}, 0, "=== done: no update feed is configured ===\n"},
        {{"--probe-update"}, 0, "=== update probe: all checks passed ===\n"},
        {{"--probe-onboarding"}, 0, "=== onboarding probe: all checks passed ===\n"},
        {{"--probe-settings"}, 0, "=== settings pane: general ===\n"}, {{"--probe-drop"}, 0, "=== drop reader ===\n"},
        {{"--probe-shortcuts"}, 0, "=== shortcuts ===\n"}, {{"--probe-meeting"}, 0, "=== meeting readiness ===\n"},
        // --probe-ai asks a web service, --render draws for most of a minute and --probe-calls
        // watches until Ctrl-C: each has tests of its own.
    };
    for (const CommandLineCase &c : cases) {
        const ProgramRun run = runToEnd(tree.program(), c.arguments, environment);
        const std::string name = c.arguments.isEmpty() ? "no arguments" : c.arguments.join(' ').toStdString();
        EXPECT_EQ(run.exitCode, c.exitCode) << name << ": " << run.err.toStdString();
        const QString &said = c.exitCode == 0 ? run.out : run.err;
        EXPECT_TRUE(said.startsWith(c.says) || said.endsWith(c.says)) << name << ": " << said.toStdString();
        EXPECT_EQ(otherPlatformTexts(QString::fromStdString(name), (run.out + run.err).split('\n')), QStringList());
    }
}

namespace {

// A display number no X server of the tests takes (each picks the first free one from 0).
QString absentDisplay()
{
    for (int number = 3917;; ++number) {
        if (!QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(number)))
            return QStringLiteral(":%1").arg(number);
    }
}

} // namespace

// Every way of having no X display to open, for each of the three programs: a start that needs
// the screen ends with one line and status 1 (never Qt's abort), what only draws or reports runs
// off screen, and the help and a wrong command line are answered before any display is asked.
TEST(ProgramsWithoutAnXDisplay, EachStartEndsWithOneLineAndWhatOnlyDrawsRunsOffScreen)
{
    ProgramTree tree;
    QTemporaryDir pictures;
    const QString display = absentDisplay();
    XvfbSession xvfb(QSize(640, 480));
    ASSERT_TRUE(xvfb.isRunning());
    const struct
    {
        const char *name;
        std::vector<std::pair<const char *, QString>> variables;
        QStringList qtArguments; // before the program's own
    } environments[] = {
        {"DISPLAY names an X server that is not there", {{"DISPLAY", display}}, {}},
        {"DISPLAY names a screen the X server lacks", {{"DISPLAY", xvfb.display() + QStringLiteral(".3")}}, {}},
        {"QT_QPA_PLATFORM=xcb and no DISPLAY", {{"QT_QPA_PLATFORM", QStringLiteral("xcb")}}, {}},
        {"QT_QPA_PLATFORM=XCB and no DISPLAY", {{"QT_QPA_PLATFORM", QStringLiteral("XCB")}}, {}},
        {"QT_QPA_PLATFORM=wayland and no display", {{"QT_QPA_PLATFORM", QStringLiteral("wayland")}}, {}},
        {"QT_QPA_PLATFORM=\"wayland;xcb\" and no display", {{"QT_QPA_PLATFORM", QStringLiteral("wayland;xcb")}}, {}},
        {"only a Wayland display",
            {{"WAYLAND_DISPLAY", QStringLiteral("wayland-0")}, {"XDG_SESSION_TYPE", QStringLiteral("wayland")}}, {}},
        {"-display naming an X server that is not there", {}, {QStringLiteral("-display"), display}},
        {"-platform xcb and no DISPLAY", {}, {QStringLiteral("-platform"), QStringLiteral("xcb")}},
    };
    const QString quillbeam = tree.program();
    const QString widgets = QStringLiteral(QB_BIN_DIR "/quillbeam-widgets");
    const QString widget = pictures.filePath(QStringLiteral("todo.png"));
    const QString gallery = pictures.filePath(QStringLiteral("gallery.png"));
    const struct
    {
        QString program;
        QStringList arguments;
        int exitCode;
        QString says; // the start of standard output (status 0) or of the one line on standard error
        QString picture; // written, for the modes that draw
    } cases[] = {
        {quillbeam, {}, 1, QStringLiteral("quillbeam: no X display to start on ("), {}},
        {quillbeam, {QStringLiteral("--probe-search"), QStringLiteral("hud")}, 0, QStringLiteral("hud -> HUDs\n"), {}},
        {widgets, {}, 1, QStringLiteral("quillbeam-widgets: no X display to show the widgets on ("), {}},
        {widgets, {QStringLiteral("--gallery")}, 1, QStringLiteral("quillbeam-widgets: no X display"), {}},
        {widgets, {QStringLiteral("--help")}, 0, QStringLiteral("usage: quillbeam-widgets"), {}},
        {widgets, {QStringLiteral("--bogus")}, 2, QStringLiteral("usage: quillbeam-widgets"), {}},
        {widgets, {QStringLiteral("--render"), QStringLiteral("TodoWidget"), QStringLiteral("small"), widget}, 0, {},
            widget},
        {widgets, {QStringLiteral("--gallery"), gallery}, 0, {}, gallery},
    };
    for (const auto &environment : environments) {
        QProcessEnvironment variables = tree.environment();
        for (const char *variable : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_SESSION_TYPE"})
            variables.remove(QLatin1String(variable));
        for (const auto &[name, value] : environment.variables)
            variables.insert(QLatin1String(name), value);
        for (const auto &c : cases) {
            QFile::remove(c.picture);
            const ProgramRun run = runToEnd(c.program, environment.qtArguments + c.arguments, variables);
            const std::string name = std::string(environment.name) + ": "
                + QFileInfo(c.program).fileName().toStdString() + " " + c.arguments.join(' ').toStdString();
            EXPECT_EQ(run.exitCode, c.exitCode) << name << ": " << run.err.toStdString();
            if (c.exitCode == 0) {
                EXPECT_TRUE(run.out.startsWith(c.says)) << name << ": " << run.out.toStdString();
            } else {
                EXPECT_TRUE(run.err.startsWith(c.says)) << name << ": " << run.err.toStdString();
                EXPECT_EQ(run.err.count(QLatin1Char('\n')), 1) << name << ": " << run.err.toStdString();
            }
            if (!c.picture.isEmpty()) {
                EXPECT_FALSE(QImage(c.picture).isNull()) << name;
            }
        }
    }
}

// A display that takes the connection and never answers (a hung or stopped server): a start
// that needs the screen gives up on it with one line, and what only reports runs off screen.
TEST(ProgramsWithoutAnXDisplay, AServerThatNeverAnswersEndsTheStartWithOneLine)
{
    ProgramTree tree;
    XvfbSession xvfb(QSize(640, 480));
    ASSERT_TRUE(xvfb.isRunning());
    xvfb.pause();
    QProcessEnvironment environment = tree.environment();
    for (const char *variable : {"WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_SESSION_TYPE"})
        environment.remove(QLatin1String(variable));
    environment.insert(QStringLiteral("DISPLAY"), xvfb.display());
    const QString doesNotAnswer = QStringLiteral("(the X display %1 does not answer)").arg(xvfb.display());
    const struct
    {
        QString program;
        QStringList arguments;
        int exitCode;
        QString says;
    } cases[] = {
        {tree.program(), {}, 1, QStringLiteral("quillbeam: no X display to start on ") + doesNotAnswer},
        {QStringLiteral(QB_BIN_DIR "/quillbeam-widgets"), {}, 1,
            QStringLiteral("quillbeam-widgets: no X display to show the widgets on ") + doesNotAnswer},
        {tree.program(), {QStringLiteral("--probe-search"), QStringLiteral("hud")}, 0, QStringLiteral("hud -> HUDs\n")},
    };
    for (const auto &c : cases) {
        const ProgramRun run = runToEnd(c.program, c.arguments, environment);
        const std::string name
            = QFileInfo(c.program).fileName().toStdString() + " " + c.arguments.join(' ').toStdString();
        EXPECT_EQ(run.exitCode, c.exitCode) << name << ": " << run.err.toStdString();
        if (c.exitCode == 0) {
            EXPECT_EQ(run.out, c.says) << name;
        } else {
            EXPECT_TRUE(run.err.startsWith(c.says)) << name << ": " << run.err.toStdString();
            EXPECT_EQ(run.err.count(QLatin1Char('\n')), 1) << name << ": " << run.err.toStdString();
        }
    }
    xvfb.resume();
}

// A display that takes the connection and never answers, with the test's session bus and
// without one (where D-Bus would start one of its own through that same display): the helper
// ends with one line, and every developer mode says so in one line and runs off screen: it ends
// by itself, or on Ctrl-C where it runs on. Before, each waited for that display for good.
TEST(ProgramsWithoutAnXDisplay, AServerThatNeverAnswersHangsNeitherTheHelperNorAnyDeveloperMode)
{
    ProgramTree tree;
    QTemporaryDir scratch;
    // Every outside address the modes ask at a local port nobody listens on.
    {
        QFile preferences(tree.preferencesFile());
        ASSERT_TRUE(preferences.open(QIODevice::WriteOnly));
        const QByteArray nowhere = "\"http://127.0.0.1:9/\"";
        preferences.write("{\"aiGatewayURL\": " + nowhere + ", \"instantAnswerURL\": " + nowhere
            + ", \"encyclopediaURL\": " + nowhere + "}");
    }
    XvfbSession xvfb(QSize(640, 480));
    ASSERT_TRUE(xvfb.isRunning());
    xvfb.pause();
    const QString helperLine
        = QStringLiteral("quillbeam-helper: the X display %1 does not answer; ending\n").arg(xvfb.display());
    const QString modeLine
        = QStringLiteral("quillbeam: the X display %1 does not answer; the launch mode runs off screen\n")
              .arg(xvfb.display());
    // A mode that ends by itself; one that watches until Ctrl-C, sent once its report begins;
    // the pictures' mode, which draws for most of a minute: stopped once its first picture is out.
    enum class End { byItself, onCtrlC, drawsOn };
    const struct
    {
        QString program;
        QStringList arguments;
        QString firstLine; // of standard error
        std::optional<int> exitCode; // the helper's; a mode's own report decides its status
        End end = End::byItself;
    } cases[] = {
        {QStringLiteral(QB_BIN_DIR "/quillbeam-helper"), {}, helperLine, 1},
        {tree.program(), {QStringLiteral("--probe")}, modeLine, std::nullopt},
        {tree.program(), {QStringLiteral("--probe-search"), QStringLiteral("hud")}, modeLine, std::nullopt},
        {tree.program(), {QStringLiteral("--probe-drop")}, modeLine, std::nullopt},
        {tree.program(), {QStringLiteral("--probe-settings"), QStringLiteral("general")}, modeLine, std::nullopt},
        {tree.program(), {QStringLiteral("--probe-shortcuts")}, modeLine, std::nullopt},
        {tree.program(), {QStringLiteral("--probe-onboarding")}, modeLine, std::nullopt},
        {tree.program(), {QStringLiteral("--probe-update")}, modeLine, std::nullopt},
        {tree.program(), {QStringLiteral("--probe-meeting")}, modeLine, std::nullopt},
        {tree.program(), {QStringLiteral("--export-icon"), scratch.filePath(QStringLiteral("icon"))}, modeLine,
            std::nullopt},
        {tree.program(), {QStringLiteral("--probe-ai"), QStringLiteral("a fox")}, modeLine, std::nullopt},
        {tree.program(), {QStringLiteral("--probe-update-live")}, modeLine, std::nullopt},
        {tree.program(), {QStringLiteral("--probe-calls")}, modeLine, std::nullopt, End::onCtrlC},
        {tree.program(), {QStringLiteral("--render")}, modeLine, std::nullopt, End::drawsOn},
    };
    const struct
    {
        const char *name;
        bool bus;
    } buses[] = {{"with a session bus", true}, {"without one", false}};
    struct Started
    {
        std::string name;
        std::unique_ptr<QProcess> process;
        QString firstLine;
        std::optional<int> exitCode;
        End end;
        QString pictures; // the pictures' mode's folder
    };
    std::vector<Started> started;
    // All at once: each spends the probe's wait for the display.
    for (const auto &bus : buses) {
        QProcessEnvironment environment = tree.environment();
        for (const char *variable : {"WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_SESSION_TYPE"})
            environment.remove(QLatin1String(variable));
        environment.insert(QStringLiteral("DISPLAY"), xvfb.display());
        if (!bus.bus) {
            environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
            // Where a bus of the user's would be found without an address: none there.
            environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), scratch.path());
        }
        for (const auto &c : cases) {
            QStringList arguments = c.arguments;
            const QString pictures = scratch.filePath(QStringLiteral("pictures ") + QLatin1String(bus.name));
            if (c.end == End::drawsOn)
                arguments << pictures;
            auto process = std::make_unique<QProcess>();
            process->setProcessEnvironment(environment);
            process->start(c.program, arguments);
            started.push_back({std::string(bus.name) + ": " + QFileInfo(c.program).fileName().toStdString() + " "
                    + c.arguments.join(u' ').toStdString(),
                std::move(process), c.firstLine, c.exitCode, c.end, pictures});
        }
    }
    for (Started &run : started) {
        if (run.end == End::byItself)
            continue;
        const bool begun = waitUntil(
            [&] {
                if (run.end == End::drawsOn)
                    return !QDir(run.pictures).isEmpty() || run.process->state() == QProcess::NotRunning;
                return run.process->canReadLine() || run.process->state() == QProcess::NotRunning;
            },
            30000);
        EXPECT_TRUE(begun) << run.name << ": never began";
        if (run.process->state() == QProcess::Running) {
            if (run.end == End::onCtrlC)
                ::kill(pid_t(run.process->processId()), SIGINT);
            else
                run.process->kill();
        }
    }
    for (Started &run : started) {
        const bool ended = run.process->state() == QProcess::NotRunning || run.process->waitForFinished(kFaultWaitMs);
        EXPECT_TRUE(ended) << run.name << ": still waiting";
        if (!ended) {
            run.process->kill();
            run.process->waitForFinished();
            continue;
        }
        const QString err = QString::fromUtf8(run.process->readAllStandardError());
        if (run.end != End::drawsOn) {
            EXPECT_EQ(run.process->exitStatus(), QProcess::NormalExit) << run.name << ": " << err.toStdString();
        }
        if (run.exitCode) {
            EXPECT_EQ(run.process->exitCode(), *run.exitCode) << run.name << ": " << err.toStdString();
        }
        EXPECT_EQ(err.left(int(run.firstLine.size())), run.firstLine) << run.name << ": " << err.toStdString();
    }
    xvfb.resume();
}

// Asked to draw off screen (offscreen, minimal), with a display named that takes the connection
// and never answers, and with or without a session bus: the reports print and the run ends.
// Before, without a bus, D-Bus tried to start one through that display and waited for good.
TEST(ProgramsWithoutAnXDisplay, OffScreenReportsEndBesideADisplayThatNeverAnswers)
{
    ProgramTree tree;
    QTemporaryDir scratch;
    XvfbSession xvfb(QSize(640, 480));
    ASSERT_TRUE(xvfb.isRunning());
    xvfb.pause();
    struct Started
    {
        std::string name;
        std::unique_ptr<QProcess> process;
        QByteArray report; // the start of what it prints
    };
    std::vector<Started> started;
    // All at once: each may spend the wait for the display.
    for (const char *platform : {"offscreen", "minimal"}) {
        for (const bool bus : {true, false}) {
            QProcessEnvironment environment = tree.environment();
            for (const char *variable : {"WAYLAND_DISPLAY", "XDG_SESSION_TYPE"})
                environment.remove(QLatin1String(variable));
            environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QLatin1String(platform));
            environment.insert(QStringLiteral("DISPLAY"), xvfb.display());
            if (!bus) {
                environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
                // Where a bus of the user's would be found without an address: none there.
                environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), scratch.path());
            }
            for (const auto &[flag, report] :
                {std::pair {"--probe", QByteArray("screen ")}, std::pair {"--probe-menu", QByteArray("Undo ")}}) {
                auto process = std::make_unique<QProcess>();
                process->setProcessEnvironment(environment);
                process->start(tree.program(), {QLatin1String(flag)});
                started.push_back(
                    {std::string(platform) + (bus ? ", a bus: " : ", no bus: ") + flag, std::move(process), report});
            }
        }
    }
    for (Started &run : started) {
        const bool ended = run.process->state() == QProcess::NotRunning || run.process->waitForFinished(60000);
        EXPECT_TRUE(ended) << run.name << ": still running after its report";
        if (!ended) {
            run.process->kill();
            run.process->waitForFinished();
            continue;
        }
        const QByteArray err = run.process->readAllStandardError();
        EXPECT_EQ(run.process->exitStatus(), QProcess::NormalExit) << run.name << ": " << err.toStdString();
        EXPECT_EQ(run.process->exitCode(), 0) << run.name << ": " << err.toStdString();
        EXPECT_TRUE(run.process->readAllStandardOutput().startsWith(run.report))
            << run.name << ": " << err.toStdString();
    }
    xvfb.resume();
}

// On a Wayland desktop the environment asks Qt for Wayland, which the programs cannot work on;
// where an X display is there they run on it, whatever the platform asked for.
TEST(ProgramsOnX, RunOnTheXDisplayWhateverPlatformTheEnvironmentAsksFor)
{
    XvfbSession xvfb(QSize(1280, 800));
    ASSERT_TRUE(xvfb.isRunning());
    ProgramTree tree;
    const struct
    {
        const char *name;
        QString platform; // QT_QPA_PLATFORM
        QStringList qtArguments;
    } environments[] = {
        {"QT_QPA_PLATFORM=wayland", QStringLiteral("wayland"), {}},
        {"QT_QPA_PLATFORM=\"wayland;xcb\"", QStringLiteral("wayland;xcb"), {}},
        {"QT_QPA_PLATFORM=XCB", QStringLiteral("XCB"), {}},
        {"-platform wayland", {}, {QStringLiteral("-platform"), QStringLiteral("wayland")}},
    };
    const struct
    {
        QString program;
        QString window; // the title of a window it shows
    } cases[] = {
        {tree.program(), QStringLiteral("Quillbeam notch")},
        {QStringLiteral(QB_BIN_DIR "/quillbeam-widgets"), QStringLiteral("To-dos")},
    };
    const auto shown = [&xvfb](const QString &title) {
        QByteArray ids;
        xvfb.run(QStringLiteral("xdotool"),
            {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"), title}, &ids);
        return !ids.trimmed().isEmpty();
    };
    for (const auto &environment : environments) {
        QProcessEnvironment variables = tree.environment(xvfb.environment());
        variables.remove(QStringLiteral("QT_QPA_PLATFORM"));
        if (!environment.platform.isEmpty())
            variables.insert(QStringLiteral("QT_QPA_PLATFORM"), environment.platform);
        for (const auto &c : cases) {
            const std::string name
                = std::string(environment.name) + ": " + QFileInfo(c.program).fileName().toStdString();
            QProcess process;
            process.setProcessEnvironment(variables);
            process.start(c.program, environment.qtArguments);
            ASSERT_TRUE(process.waitForStarted()) << name;
            EXPECT_TRUE(waitUntil([&] { return shown(c.window) || process.state() == QProcess::NotRunning; }, 30000))
                << name;
            EXPECT_EQ(process.state(), QProcess::Running)
                << name << ": " << process.readAllStandardError().toStdString();
            EXPECT_TRUE(shown(c.window)) << name;
            process.terminate();
            if (!process.waitForFinished(10000)) {
                process.kill();
                process.waitForFinished();
            }
            EXPECT_TRUE(waitUntil([&] { return !shown(c.window); })) << name << ": gone with its program";
        }
    }
}

// The helper is started by the program, bare; by hand it answers for itself and never starts
// holding keys for a command line it does not take.
TEST(HelperCommandLine, AnswersTheHelpAndRefusesAnyOtherArgumentWithoutStarting)
{
    const QString helper = QStringLiteral(QB_BIN_DIR "/quillbeam-helper");
    const struct
    {
        QStringList arguments;
        int exitCode;
        QString says;
    } cases[] = {
        {{QStringLiteral("--help")}, 0, QStringLiteral("usage: quillbeam-helper\n")},
        {{QStringLiteral("-h")}, 0, QStringLiteral("usage: quillbeam-helper\n")},
        {{QStringLiteral("--bogus")}, 2, QStringLiteral("quillbeam-helper: unknown option --bogus (it takes none)\n")},
        {{QStringLiteral("hello")}, 2,
            QStringLiteral("quillbeam-helper: unexpected argument \u201chello\u201d (it takes none)\n")},
        {{QStringLiteral("--help"), QStringLiteral("more")}, 0, QStringLiteral("usage: quillbeam-helper\n")},
    };
    for (const auto &c : cases) {
        const ProgramRun run = runToEnd(helper, c.arguments, QProcessEnvironment::systemEnvironment());
        const std::string name = c.arguments.join(' ').toStdString();
        EXPECT_EQ(run.exitCode, c.exitCode) << name << ": " << run.err.toStdString();
        if (c.exitCode == 0)
            EXPECT_TRUE(run.out.startsWith(c.says)) << name << ": " << run.out.toStdString();
        else
            EXPECT_EQ(run.err, c.says) << name;
        EXPECT_FALSE(run.err.contains(QLatin1String("QuillbeamHelper:"))) << name << ": it started";
    }
}

// A helper started where there is no login to serve (no X display to reach, no session bus)
// would wait for good: nothing would ever end it. It ends at once with one line instead; with a
// session bus it stays, and ends with that bus.
TEST(HelperStart, WithNoDisplayToReachAndNoSessionBusItEndsWithOneLine)
{
    ProgramTree tree;
    QTemporaryDir runtime;
    XvfbSession xvfb(QSize(640, 480));
    ASSERT_TRUE(xvfb.isRunning());
    const QString helper = QStringLiteral(QB_BIN_DIR "/quillbeam-helper");
    const QString absent = absentDisplay();
    const struct
    {
        QString display; // empty: unset
        QString why;
    } displays[] = {
        {{}, QStringLiteral("DISPLAY is not set")},
        {absent, QStringLiteral("the X display %1 cannot be opened").arg(absent)},
        {xvfb.display() + QStringLiteral(".3"),
            QStringLiteral("the X display %1.3 has no screen 3").arg(xvfb.display())},
    };
    const struct
    {
        const char *name;
        QString address; // empty: unset
    } buses[] = {
        {"no bus address", {}},
        {"a bus address nobody listens on", QStringLiteral("unix:path=/nonexistent/quillbeam-test-bus")},
    };
    for (const auto &display : displays) {
        for (const auto &bus : buses) {
            QProcessEnvironment environment = tree.environment();
            for (const char *variable : {"DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS"})
                environment.remove(QLatin1String(variable));
            // Where a bus of the user's would be found without an address.
            environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
            if (!display.display.isEmpty())
                environment.insert(QStringLiteral("DISPLAY"), display.display);
            if (!bus.address.isEmpty())
                environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address);
            const ProgramRun run = runToEnd(helper, {}, environment);
            const std::string name = display.why.toStdString() + ", " + bus.name;
            EXPECT_EQ(run.exitCode, 1) << name << ": " << run.err.toStdString();
            EXPECT_EQ(run.err,
                QStringLiteral("quillbeam-helper: no X display (%1) and no session bus; ending\n").arg(display.why))
                << name;
        }
    }

    // The test's own session bus: the helper waits for its display, and ends with the bus.
    QProcessEnvironment environment = tree.environment();
    environment.remove(QStringLiteral("DISPLAY"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(helper, {});
    QByteArray err;
    EXPECT_TRUE(waitUntil(
        [&] {
            err += process.readAllStandardError();
            return err.contains("ends with the session bus") || process.state() == QProcess::NotRunning;
        },
        30000));
    EXPECT_EQ(process.state(), QProcess::Running) << err.toStdString();
    process.kill();
    process.waitForFinished();
}

TEST(ProgramReports, TheMenuReportListsTheEditMenu)
{
    ProgramTree tree;
    const ProgramRun run = runToEnd(tree.program(), {"--probe-menu"}, offscreen(tree));
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, "Undo Ctrl+Z\nRedo Ctrl+Shift+Z\nCut Ctrl+X\nCopy Ctrl+C\nPaste Ctrl+V\nSelect All Ctrl+A\n");
}

namespace {

// Starts the program, waits for its start-up to finish, ends it with SIGTERM as a session
// would, and returns what it wrote.
ProgramRun startAndStop(const ProgramTree &tree, const QProcessEnvironment &environment)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(tree.program(), {});
    ProgramRun run;
    QString err;
    const bool started = waitUntil(
        [&] {
            err += QString::fromUtf8(process.readAllStandardError());
            return err.contains("Quillbeam: started") || process.state() == QProcess::NotRunning;
        },
        30000);
    if (!started || process.state() == QProcess::NotRunning) {
        process.kill();
        process.waitForFinished();
        run.err = err + QString::fromUtf8(process.readAllStandardError());
        return run;
    }
    process.terminate();
    if (!process.waitForFinished(10000)) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.err = err + QString::fromUtf8(process.readAllStandardError());
    // The start-up's log lines are read in a terminal or the journal.
    EXPECT_EQ(otherPlatformTexts(QStringLiteral("start-up log"), run.err.split('\n')), QStringList());
    return run;
}

int count(const QString &text, const QString &part)
{
    return int(text.count(part));
}

} // namespace

TEST(ProgramStart, ComesUpAndQuitsCleanlyWithAnUnreadableSettingsFile)
{
    ProgramTree tree;
    QFile file(tree.preferencesFile());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("{ this is not JSON");
    file.close();
    const ProgramRun run = startAndStop(tree, offscreen(tree));
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(count(run.err, "is unreadable (it holds no JSON object); using the values in memory"), 1)
        << run.err.toStdString();
    // Set aside at once, so the user can be told where it is kept.
    EXPECT_EQ(count(run.err, "preferences file was unreadable; kept it as"), 1) << run.err.toStdString();
}

TEST(ProgramStart, ComesUpWithoutItsResourcesFolder)
{
    ProgramTree tree(false);
    const ProgramRun run = startAndStop(tree, offscreen(tree));
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(count(run.err, "share/quillbeam-resources is missing"), 1) << run.err.toStdString();
}

TEST(ProgramStart, ComesUpWithoutASessionBus)
{
    ProgramTree tree;
    QProcessEnvironment environment = offscreen(tree);
    environment.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/quillbeam-test-bus");
    const ProgramRun run = startAndStop(tree, environment);
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(count(run.err, "no D-Bus session bus"), 1) << run.err.toStdString();
}

TEST(ProgramStart, ComesUpUnderXvfbWithoutATrayAndSaysSo)
{
    XvfbSession xvfb({1440, 900});
    ASSERT_TRUE(xvfb.isRunning());
    ProgramTree tree;
    const ProgramRun run = startAndStop(tree, tree.environment(xvfb.environment()));
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(count(run.err, "no system tray on this desktop"), 1) << run.err.toStdString();
    EXPECT_FALSE(run.err.contains("share/quillbeam-resources is missing"));
}

TEST(ProgramStart, AHugeStoredNotchHeightIsHeldToItsRangeAndTheProgramComesUpAndQuits)
{
    XvfbSession xvfb({1440, 900});
    ASSERT_TRUE(xvfb.isRunning());
    ProgramTree tree;
    QFile file(tree.preferencesFile());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"({"notchHeightAdjustment": 1e6, "notchWidthAdjustment": -1e6})");
    file.close();
    const ProgramRun run = startAndStop(tree, tree.environment(xvfb.environment()));
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(count(run.err, "notchHeightAdjustment 1000000.0 is out of range; 12.0 is used"), 1)
        << run.err.toStdString();
}
