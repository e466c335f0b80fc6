// The real program installed the managed way updates itself: a local feed offers a newer build
// packed and signed as a person does it (`tar -C tree -czf … .`, `openssl pkeyutl`), the
// update peek's buttons are clicked under Xvfb, and after "Install and Relaunch" the same
// process comes back as the new version. A build that cannot start is never installed.
#include "support/FakeHttpServer.h"
#include "support/PrivateBus.h"
#include "support/ProgramHome.h"
#include "support/RenderToPng.h"
#include "support/RunningProgram.h"
#include "support/Wait.h"
#include "support/XvfbSession.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <algorithm>
#include <csignal>
#include <gtest/gtest.h>

namespace {

constexpr QSize kScreen(1440, 900);
constexpr int kWaitMs = 60000;
const QString kNext = QStringLiteral("2026.0.2");

class UpdateProgram : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(xvfb.isRunning());
        ASSERT_TRUE(bus.isRunning());
        ASSERT_TRUE(server.isListening());
        root = scratch.filePath(QStringLiteral("install"));
        const QString installed = root + QStringLiteral("/versions/" QB_VERSION);
        ASSERT_TRUE(placeBuiltPrograms(installed, {QStringLiteral("quillbeam")}));
        ASSERT_TRUE(QFile::link(QStringLiteral("versions/" QB_VERSION), root + QStringLiteral("/current")));

        // The release key, made and read as the README says.
        keyFile = scratch.filePath(QStringLiteral("release-key.pem"));
        ASSERT_TRUE(tool(QStringLiteral("openssl"),
            {QStringLiteral("genpkey"), QStringLiteral("-algorithm"), QStringLiteral("ed25519"), QStringLiteral("-out"),
                keyFile}));
        const std::optional<QByteArray> der = tool(QStringLiteral("openssl"),
            {QStringLiteral("pkey"), QStringLiteral("-in"), keyFile, QStringLiteral("-pubout"),
                QStringLiteral("-outform"), QStringLiteral("DER")});
        ASSERT_TRUE(der && der->size() >= 32);
        const QByteArray publicKey = der->right(32);

        const QByteArray preferences = ",\"openOnHover\":" + QByteArray(openOnHover ? "true" : "false")
            + ",\"updateAutomaticChecks\":false,\"updateFeedURL\":\"" + server.baseUrl().toUtf8()
            + "/feed.json\",\"updatePublicKey\":\"" + publicKey.toBase64() + "\"";
        const QString home = scratch.filePath(QStringLiteral("home"));
        auto environment = programHome(home, xvfb.environment(), preferences);
        ASSERT_TRUE(environment);
        environment->insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
        environment->insert(QStringLiteral("QUILLBEAM_DEBUG"), QStringLiteral("1"));
        this->environment = *environment;
        updateLog = environment->value(QStringLiteral("XDG_STATE_HOME"))
            + QStringLiteral("/quillbeam/logs/Quillbeam-update.log");
        preferencesFile = environment->value(QStringLiteral("XDG_CONFIG_HOME"))
            + QStringLiteral("/quillbeam/com.quillbeam.app.json");
    }

    // Runs a tool; its standard output, or nothing when it failed.
    std::optional<QByteArray> tool(const QString &program, const QStringList &arguments)
    {
        QProcess process;
        process.start(program, arguments);
        if (!process.waitForFinished(kWaitMs) || process.exitStatus() != QProcess::NormalExit
            || process.exitCode() != 0) {
            ADD_FAILURE() << program.toStdString() << ": " << process.readAllStandardError().toStdString();
            return std::nullopt;
        }
        return process.readAllStandardOutput();
    }

    // A release tree of the next version: `program` as bin/quillbeam (none when absent), the
    // built share/quillbeam-resources with its own VERSION.
    QString releaseTree(const QString &name, const std::optional<QByteArray> &program)
    {
        const QString tree = scratch.filePath(name);
        const QDir share(QStringLiteral(QB_SHARE_DIR));
        QDirIterator it(share.path(), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            const QString placed = tree + QStringLiteral("/share/quillbeam-resources/") + share.relativeFilePath(path);
            EXPECT_TRUE(QDir().mkpath(QFileInfo(placed).path()));
            if (share.relativeFilePath(path) != QLatin1String("VERSION")) {
                EXPECT_TRUE(QFile::copy(path, placed)) << placed.toStdString();
            }
        }
        QFile version(tree + QStringLiteral("/share/quillbeam-resources/VERSION"));
        EXPECT_TRUE(version.open(QIODevice::WriteOnly));
        version.write(kNext.toUtf8() + '\n');
        if (program) {
            EXPECT_TRUE(QDir().mkpath(tree + QStringLiteral("/bin")));
            QFile file(tree + QStringLiteral("/bin/quillbeam"));
            EXPECT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(*program);
            file.close();
            file.setPermissions(file.permissions() | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther);
        }
        return tree;
    }

    static QByteArray builtProgram()
    {
        QFile program(QStringLiteral(QB_BIN_DIR "/quillbeam"));
        return program.open(QIODevice::ReadOnly) ? program.readAll() : QByteArray();
    }

    // Packs `tree` with tar as a person does, signs it with openssl, and offers it in the feed.
    void publish(const QString &tree)
    {
        const QString archive = scratch.filePath(QStringLiteral("quillbeam-%1.tar.gz").arg(kNext));
        QFile::remove(archive);
        ASSERT_TRUE(tool(
            QStringLiteral("tar"), {QStringLiteral("-C"), tree, QStringLiteral("-czf"), archive, QStringLiteral(".")}));
        const std::optional<QByteArray> signature = tool(QStringLiteral("openssl"),
            {QStringLiteral("pkeyutl"), QStringLiteral("-sign"), QStringLiteral("-rawin"), QStringLiteral("-inkey"),
                keyFile, QStringLiteral("-in"), archive});
        ASSERT_TRUE(signature);
        QFile file(archive);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        const QJsonObject item {
            {"version", kNext},
            {"url", server.baseUrl() + QStringLiteral("/quillbeam-2026.0.2.tar.gz")},
            {"length", bytes.size()},
            {"signature", QString::fromLatin1(signature->toBase64())},
            {"description", "<ul><li>Updates itself from the notch</li></ul>"},
        };
        server.route(
            "/feed.json", HttpResponse::json(QJsonDocument(QJsonObject {{"items", QJsonArray {item}}}).toJson()));
        // As a download site hands an archive on to a mirror: three hops, across host names.
        const QString elsewhere = QStringLiteral("http://localhost:%1").arg(server.port());
        const QList<QPair<QByteArray, QString>> hops {
            {"/quillbeam-2026.0.2.tar.gz", elsewhere + QStringLiteral("/download/2026.0.2")},
            {"/download/2026.0.2", server.baseUrl() + QStringLiteral("/download/2026.0.2/mirror")},
            {"/download/2026.0.2/mirror", elsewhere + QStringLiteral("/mirror/quillbeam-2026.0.2.tar.gz")},
        };
        for (const auto &[from, to] : hops) {
            HttpResponse redirect = HttpResponse::withStatus(302);
            redirect.headers = {{"Location", to.toUtf8()}};
            server.route(from, redirect);
        }
        HttpResponse body = HttpResponse::json(bytes);
        body.contentType = "application/gzip";
        server.route("/mirror/quillbeam-2026.0.2.tar.gz", body);
    }

    // How often each address of the archive's chain was asked, in the order of the chain.
    QList<int> chainRequests() const
    {
        QList<int> counts;
        for (const QByteArray path : {"/quillbeam-2026.0.2.tar.gz", "/download/2026.0.2", "/download/2026.0.2/mirror",
                 "/mirror/quillbeam-2026.0.2.tar.gz"}) {
            const QList<HttpRequest> requests = server.requests();
            counts << int(std::count_if(requests.begin(), requests.end(),
                [&](const HttpRequest &request) { return request.path == path; }));
        }
        return counts;
    }

    // The processes running `program` (as exec'd), found by their executable.
    static QList<pid_t> processesRunning(const QString &program)
    {
        QList<pid_t> found;
        const QString wanted = QFileInfo(program).canonicalFilePath();
        for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            bool number = false;
            const pid_t pid = pid_t(entry.toInt(&number));
            if (number && QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(entry)) == wanted)
                found << pid;
        }
        return found;
    }

    // The children of process `pid`, each with its state letter ('Z': ended, and not reaped by
    // its parent) and its command line.
    struct Child
    {
        pid_t pid;
        char state;
        QByteArray commandLine;
    };
    static QList<Child> childrenOf(pid_t pid)
    {
        QList<Child> found;
        for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            bool number = false;
            const pid_t child = pid_t(entry.toInt(&number));
            QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
            if (!number || !stat.open(QIODevice::ReadOnly))
                continue;
            // "pid (name) S ppid …": the name may hold anything; the last ')' ends it.
            const QByteArray text = stat.readAll();
            const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
            if (fields.size() < 2 || fields[1].toInt() != pid || fields[0].isEmpty())
                continue;
            QFile commandLine(QStringLiteral("/proc/%1/cmdline").arg(entry));
            found << Child {child, fields[0].at(0),
                commandLine.open(QIODevice::ReadOnly) ? commandLine.readAll().replace('\0', ' ') : QByteArray()};
        }
        return found;
    }

    // The failed peek's amber glyph (sRGB 1.0, 0.72, 0.32) near the top of the screen's middle.
    static bool showsWarningSign(const QImage &image)
    {
        for (int y = 0; y < std::min(image.height(), 140); ++y) {
            for (int x = kScreen.width() / 2 - 40; x < kScreen.width() / 2 + 40 && x < image.width(); ++x) {
                const QColor colour = image.pixelColor(x, y);
                if (colour.red() > 230 && std::abs(colour.green() - 184) < 25 && std::abs(colour.blue() - 82) < 30)
                    return true;
            }
        }
        return false;
    }

    // The program answers on its debug channel (once it has armed it again, after a relaunch).
    bool answers()
    {
        program.forgetLog();
        return waitUntil(
            [&] {
                send(QStringLiteral("tree"));
                return program.logged("Quillbeam: view tree\n", 2000);
            },
            kWaitMs);
    }

    void send(const QString &action)
    {
        if (!sender)
            sender = std::make_unique<QDBusConnection>(bus.newConnection());
        QDBusMessage post = QDBusMessage::createSignal(
            QStringLiteral("/com/quillbeam/debug"), QStringLiteral("com.quillbeam.debug"), QStringLiteral("Post"));
        post << QVariantMap {{QStringLiteral("action"), action}};
        sender->send(post);
        sender->call(QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
            QStringLiteral("/org/freedesktop/DBus"), QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetId")));
    }

    QString updateLogText() const
    {
        QFile file(updateLog);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    // Where on the screen the update peek's last shown button is (the pill of the state), from
    // the panel's view tree: each line's frame is relative to the line above it one level up.
    std::optional<QPoint> lastPeekButton()
    {
        program.forgetLog();
        send(QStringLiteral("tree"));
        if (!program.logged("Quillbeam: view tree\n"))
            return std::nullopt;
        // The dump may come in more than one piece: read it once it has stopped growing.
        qsizetype seen = -1;
        int unchanged = 0;
        waitUntil([&] {
            const qsizetype now = program.log().size();
            unchanged = now == seen && program.log().endsWith('\n') ? unchanged + 1 : 0;
            seen = now;
            return unchanged >= 10;
        });
        // "views:" lists "<indent>Name {{x, y}, {w, h}}", each frame in its parent's space; the
        // state's buttons are the ones in the action row, one level under the peek's children.
        static const QRegularExpression line(
            QStringLiteral("^( *)(\\w+) \\{\\{(-?[\\d.]+), (-?[\\d.]+)\\}, \\{([\\d.]+), ([\\d.]+)\\}\\}"));
        const QString log = QString::fromUtf8(program.log());
        const qsizetype views = log.indexOf(QStringLiteral("\nviews:\n"));
        const qsizetype layers = log.indexOf(QStringLiteral("\nlayers:\n"), views);
        if (views < 0 || layers < 0)
            return std::nullopt;
        QList<QPointF> origins;
        int peekDepth = -1;
        std::optional<QPoint> found;
        for (const QString &text : log.mid(views, layers - views).split(QLatin1Char('\n'))) {
            const auto match = line.match(text);
            if (!match.hasMatch())
                continue;
            const int depth = int(match.captured(1).size() / 2);
            const QPointF origin(match.captured(3).toDouble(), match.captured(4).toDouble());
            origins = origins.mid(0, depth - 1);
            const QPointF absolute = (origins.isEmpty() ? QPointF() : origins.last()) + origin;
            origins << absolute;
            const QString name = match.captured(2);
            if (name == QLatin1String("UpdatePeek"))
                peekDepth = depth;
            else if (peekDepth >= 0 && depth <= peekDepth)
                peekDepth = -1;
            if (peekDepth >= 0 && depth == peekDepth + 2 && name == QLatin1String("StyledButton")) {
                const QSizeF size(match.captured(5).toDouble(), match.captured(6).toDouble());
                found = QRectF(absolute, size).center().toPoint();
            }
        }
        return found;
    }

    bool clickAt(const QPoint &point)
    {
        return xvfb.run(QStringLiteral("xdotool"),
                   {QStringLiteral("mousemove"), QString::number(point.x()), QString::number(point.y()),
                       QStringLiteral("click"), QStringLiteral("1")})
            == 0;
    }

    // Clicks the peek's pill once the update log holds `state` `times` times, again until it
    // holds `next` as often (a starved machine may not have grown the panel's clickable
    // outline yet).
    void clickPill(const QString &state, const QString &next, int times = 1)
    {
        ASSERT_TRUE(waitUntil([&] { return state.isEmpty() || updateLogText().count(state) >= times; }, kWaitMs))
            << updateLogText().toStdString() << program.log().toStdString();
        // The click took when a new `next` line comes: a download logs several, so a count
        // reached by an earlier attempt says nothing of this one.
        const qsizetype before = updateLogText().count(next);
        ASSERT_TRUE(waitUntil(
            [&] {
                const std::optional<QPoint> button = lastPeekButton();
                return button && clickAt(*button)
                    && waitUntil([&] { return updateLogText().count(next) > before; }, 3000);
            },
            kWaitMs))
            << updateLogText().toStdString() << program.log().toStdString();
    }

    QString lastSeenVersion() const
    {
        QFile file(preferencesFile);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QJsonDocument::fromJson(file.readAll()).object().value("lastSeenVersion").toString();
    }

    bool moveTo(const QPoint &point)
    {
        return xvfb.run(QStringLiteral("xdotool"),
                   {QStringLiteral("mousemove"), QString::number(point.x()), QString::number(point.y())})
            == 0;
    }

    // Installs a next version whose program answers its self-check (then loses its right to run,
    // unless `afterProbe` is given) and does `afterProbe` when started for real; the version that
    // ran before comes back, told why (`why`) — in a process of its own when `newProcess`, else in
    // the same one — says so once in the notch, and that version is not offered again.
    void givesWayToTheVersionThatRan(const QByteArray &afterProbe, const QString &why, bool newProcess)
    {
        const QByteArray probe
            = "if [ \"$1\" = --probe ]; then echo 'screen :0 frame={{0, 0}, {1440, 900}} safeTop=0'; "
            + (afterProbe.isEmpty() ? QByteArray("chmod a-x \"$0\"; ") : QByteArray()) + "exit 0; fi\n";
        publish(releaseTree(QStringLiteral("next"), "#!/bin/sh\n" + probe + afterProbe));
        const QString previous = root + QStringLiteral("/versions/" QB_VERSION "/bin/quillbeam");
        // The version started again is no child of this test: its log goes on into the same file.
        program.setLogFile(scratch.filePath(QStringLiteral("program.log")));
        ASSERT_TRUE(program.start(root + QStringLiteral("/current/bin/quillbeam"), {}, environment));
        ASSERT_TRUE(program.logged("Quillbeam: debug channel armed\n")) << program.log().toStdString();
        const QList<pid_t> before = processesRunning(previous);
        ASSERT_EQ(before.size(), 1);

        send(QStringLiteral("peek-update-failed"));
        clickPill(QString(), QStringLiteral("  checking\n"));
        clickPill(QStringLiteral("available(version: \"2026.0.2\""), QStringLiteral("  downloading("));
        clickPill(QStringLiteral("readyToInstall(version: \"2026.0.2\")"), QStringLiteral("  installing\n"));

        const QString wentBack = "  the new version did not start (" + why + "); went back to version " QB_VERSION "\n";
        ASSERT_TRUE(waitUntil([&] { return updateLogText().contains(wentBack); }, kWaitMs))
            << updateLogText().toStdString() << program.log().toStdString();
        EXPECT_EQ(QFile::symLinkTarget(root + "/current"), root + "/versions/" QB_VERSION);
        EXPECT_EQ(updateLogText().count(QStringLiteral("did not start")), 1);
        // The version that ran before runs again.
        QList<pid_t> again;
        ASSERT_TRUE(waitUntil(
            [&] { return !(again = processesRunning(previous)).isEmpty() && (again != before) == newProcess; },
            kWaitMs));
        EXPECT_TRUE(answers()) << program.log().toStdString();

        // It says so once in the notch, and the version that did not start is not offered again.
        const QString told = QStringLiteral(
            "  failed(\"Version 2026.0.2 could not start, so Quillbeam went back to version " QB_VERSION ".\")\n");
        ASSERT_TRUE(waitUntil([&] { return updateLogText().contains(told); }, kWaitMs))
            << updateLogText().toStdString();
        // A check the user starts (from a failure shown for it: the notice clears itself in time).
        send(QStringLiteral("peek-update-failed"));
        clickPill(QString(), QStringLiteral("  checking\n"));
        const QString refused = QStringLiteral("  failed(\"Version 2026.0.2 could not start on this computer last "
                                               "time. Try Again offers it once more.\")\n");
        ASSERT_TRUE(waitUntil([&] { return updateLogText().contains(refused); }, kWaitMs))
            << updateLogText().toStdString();
        EXPECT_EQ(updateLogText().count(QStringLiteral("readyToInstall(")), 1);
        EXPECT_EQ(updateLogText().count(told), 1);
        // The copy that failed is gone; meanwhile the feed names a mended archive of that version.
        EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("/versions/2026.0.2")));
        EXPECT_EQ(chainRequests(), (QList<int> {1, 1, 1, 1}));
        publish(releaseTree(QStringLiteral("mended"),
            QByteArray("#!/bin/sh\necho 'screen :0 frame={{0, 0}, {1440, 900}} safeTop=0'\n")));
        // Asked again with Try Again, the user gets it offered once more (the refusal may have
        // been wrong), and installing downloads and checks the archive the feed names now.
        clickPill(QString(), QStringLiteral("  available(version: \"2026.0.2\""));
        clickPill(QStringLiteral("available(version: \"2026.0.2\""), QStringLiteral("  downloading("), 2);
        ASSERT_TRUE(waitUntil(
            [&] { return updateLogText().count(QStringLiteral("readyToInstall(version: \"2026.0.2\")")) == 2; },
            kWaitMs))
            << updateLogText().toStdString();
        EXPECT_EQ(chainRequests(), (QList<int> {2, 2, 2, 2}));
        EXPECT_TRUE(QFileInfo::exists(root + QStringLiteral("/versions/2026.0.2/bin/quillbeam")));
        for (const pid_t pid : again)
            ::kill(pid, SIGTERM);
        EXPECT_TRUE(waitUntil([&] { return processesRunning(previous).isEmpty(); }, kWaitMs));
    }

    // Set before SetUp by a test that needs resting on the notch to open the Nook.
    bool openOnHover = false;
    XvfbSession xvfb {kScreen};
    PrivateBus bus;
    FakeHttpServer server;
    QTemporaryDir scratch;
    QString keyFile;
    RunningProgram program;
    QProcessEnvironment environment;
    std::unique_ptr<QDBusConnection> sender;
    QString root;
    QString updateLog;
    QString preferencesFile;
};

} // namespace

TEST_F(UpdateProgram, InstallAndRelaunchBringsTheNewVersionBack)
{
    publish(releaseTree(QStringLiteral("release"), builtProgram()));
    ASSERT_TRUE(program.start(root + QStringLiteral("/current/bin/quillbeam"), {}, environment));
    ASSERT_TRUE(program.logged("Quillbeam: debug channel armed\n")) << program.log().toStdString();
    // The old version's media bridge, which the new one will not know.
    const QList<pid_t> running = processesRunning(root + QStringLiteral("/versions/" QB_VERSION "/bin/quillbeam"));
    ASSERT_EQ(running.size(), 1);
    const pid_t pid = running.first();
    std::optional<pid_t> oldBridge;
    ASSERT_TRUE(waitUntil(
        [&] {
            for (const Child &child : childrenOf(pid)) {
                if (child.commandLine.contains("tunewire.pl") && child.state != 'Z')
                    oldBridge = child.pid;
            }
            return oldBridge.has_value();
        },
        kWaitMs));

    // A failure shown for the picture; its Try Again starts a real check the user asked for.
    send(QStringLiteral("peek-update-failed"));
    clickPill(QString(), QStringLiteral("  checking\n"));
    clickPill(QStringLiteral("available(version: \"2026.0.2\""), QStringLiteral("  downloading("));
    clickPill(QStringLiteral("readyToInstall(version: \"2026.0.2\")"), QStringLiteral("  installing\n"));
    // Through the three hops of its chain, each address asked once.
    EXPECT_EQ(chainRequests(), (QList<int> {1, 1, 1, 1}));

    ASSERT_TRUE(waitUntil([&] { return lastSeenVersion() == kNext; }, kWaitMs))
        << program.log().toStdString() << updateLogText().toStdString();
    // It tells the watcher it runs once its notch has shown a while, and the update log says so.
    EXPECT_TRUE(program.logged("Quillbeam: the notch shows; the new version confirms its start in 20 s\n"))
        << program.log().toStdString();
    EXPECT_TRUE(waitUntil([&] { return updateLogText().contains("  version " + kNext + " started\n"); }, kWaitMs))
        << updateLogText().toStdString();
    EXPECT_EQ(QFile::symLinkTarget(root + "/current"), root + "/versions/" + kNext);
    EXPECT_TRUE(QFileInfo::exists(root + "/versions/" QB_VERSION "/bin/quillbeam")) << "the previous version stays";
    const QString log = updateLogText();
    EXPECT_TRUE(log.contains("  checking\n"));
    EXPECT_TRUE(log.contains("  installing\n"));
    EXPECT_TRUE(answers()) << "the new version runs in the old one's place";

    // The old version's bridge was ended and reaped before the new version took the process:
    // no child of it is left unreaped, while the new version runs a bridge of its own.
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/proc/%1").arg(*oldBridge)));
    QList<Child> children;
    EXPECT_TRUE(waitUntil(
        [&] {
            children = childrenOf(pid);
            return std::none_of(children.begin(), children.end(), [](const Child &c) { return c.state == 'Z'; });
        },
        kWaitMs));
    for (const Child &child : children)
        EXPECT_NE(child.state, 'Z') << child.commandLine.toStdString();
}

// A launch mode that installs an update relaunches as itself: the new version's probe finds it
// is the newest and ends cleanly, which is a start, so the new version stays installed.
TEST_F(UpdateProgram, AProbesRelaunchThatEndsCleanlyKeepsTheNewVersion)
{
    publish(releaseTree(QStringLiteral("release"), builtProgram()));
    const QString previous = root + QStringLiteral("/versions/" QB_VERSION "/bin/quillbeam");
    QProcess probe;
    probe.setProcessEnvironment(environment);
    probe.start(root + QStringLiteral("/current/bin/quillbeam"),
        {QStringLiteral("--probe-update-live"), QStringLiteral("--install")});
    ASSERT_TRUE(probe.waitForStarted(kWaitMs));
    // The same process goes on as the new version, which ends once it has checked.
    const bool ended = probe.waitForFinished(3 * kWaitMs);
    const QString output = QString::fromUtf8(probe.readAllStandardOutput() + probe.readAllStandardError());
    ASSERT_TRUE(ended) << output.toStdString();
    EXPECT_EQ(probe.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(probe.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("=== done: upToDate ==="))) << output.toStdString();

    // Its watcher, a copy of the version that ran before, heard the start and is gone.
    EXPECT_TRUE(waitUntil([&] { return processesRunning(previous).isEmpty(); }, kWaitMs))
        << updateLogText().toStdString();
    const QString log = updateLogText();
    EXPECT_TRUE(log.contains("  version " + kNext + " started\n")) << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("did not start"))) << log.toStdString();
    EXPECT_EQ(QFile::symLinkTarget(root + "/current"), root + "/versions/" + kNext);
    EXPECT_TRUE(QFileInfo::exists(root + "/versions/" + kNext + "/bin/quillbeam"));
    for (const QString &version : {previous, root + "/versions/" + kNext + "/bin/quillbeam"}) {
        for (const pid_t pid : processesRunning(version))
            ::kill(pid, SIGKILL);
    }
}

TEST_F(UpdateProgram, ANewVersionThatEndsAtOnceAfterTheSwitchGivesWayToTheOneThatRan)
{
    // It answers its self-check, then ends as soon as it is started for real.
    givesWayToTheVersionThatRan(QByteArray("exit 1\n"), QStringLiteral("it ended before it had started"), true);
}

TEST_F(UpdateProgram, ANewVersionThatCannotBeStartedAtAllGivesWayToTheOneThatRan)
{
    // It answers its self-check and takes away its own right to run: the relaunch cannot start it,
    // and the program that tried starts the version that ran before in its own place.
    givesWayToTheVersionThatRan(QByteArray(), QStringLiteral("Permission denied"), false);
}

TEST_F(UpdateProgram, ABuildThatCannotStartLeavesTheRunningVersionInPlace)
{
    const struct
    {
        QString tree;
        QString failure;
    } releases[] = {
        {releaseTree(QStringLiteral("no-program"), std::nullopt),
            QStringLiteral("  failed(\"The new version has no bin/quillbeam.\")\n")},
        {releaseTree(QStringLiteral("exits-at-once"), QByteArray("#!/bin/sh\nexit 0\n")),
            QStringLiteral("  failed(\"The new version did not answer its self-check.\")\n")},
    };
    ASSERT_TRUE(program.start(root + QStringLiteral("/current/bin/quillbeam"), {}, environment));
    ASSERT_TRUE(program.logged("Quillbeam: debug channel armed\n")) << program.log().toStdString();
    int attempt = 0;
    for (const auto &release : releases) {
        ++attempt;
        publish(release.tree);
        // A failure to press Try Again on (shown for the picture: it is not logged), in case the
        // last one has cleared itself meanwhile.
        send(QStringLiteral("peek-update-failed"));
        // Try Again on the failure shown, then Update Now on the offer.
        clickPill(QString(), QStringLiteral("  checking\n"), attempt);
        clickPill(QStringLiteral("available(version: \"2026.0.2\""), QStringLiteral("  downloading("), attempt);
        ASSERT_TRUE(waitUntil([&] { return updateLogText().contains(release.failure); }, kWaitMs))
            << updateLogText().toStdString() << program.log().toStdString();
        // What the user sees: the amber warning sign over the failure, once its glyph has changed.
        const QString picture = picturesDir() + QStringLiteral("/update-peek-cannot-start-%1.png").arg(attempt);
        QDir().mkpath(picturesDir());
        EXPECT_TRUE(waitUntil([&] { return xvfb.screenshot(picture) && showsWarningSign(QImage(picture)); }, kWaitMs))
            << picture.toStdString();

        EXPECT_EQ(QFile::symLinkTarget(root + "/current"), root + "/versions/" QB_VERSION);
        EXPECT_EQ(QDir(root + "/versions").entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
            QStringList {QB_VERSION});
        EXPECT_EQ(QDir(root).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
            (QStringList {"current", "versions"}));
        EXPECT_EQ(updateLogText().count(QStringLiteral("  failed(")), attempt) << updateLogText().toStdString();
        EXPECT_FALSE(updateLogText().contains(QStringLiteral("readyToInstall")));
        EXPECT_TRUE(answers()) << "the running version goes on";
    }
}

namespace {

class UpdatePeekProgram : public UpdateProgram
{
protected:
    UpdatePeekProgram() { openOnHover = true; }
};

} // namespace

TEST_F(UpdatePeekProgram, AFailureOutlastsTheNookStaysUnderThePointerAndTakesAClickAtOnce)
{
    const QPoint away(700, 800);
    ASSERT_TRUE(program.start(root + QStringLiteral("/current/bin/quillbeam"), {}, environment));
    ASSERT_TRUE(program.logged("Quillbeam: debug channel armed\n")) << program.log().toStdString();
    ASSERT_TRUE(moveTo(away));

    // A failure that comes while the Nook is open shows once the Nook closes.
    send(QStringLiteral("open-nook"));
    ASSERT_TRUE(program.logged("Quillbeam: opened (nook)\n")) << program.log().toStdString();
    send(QStringLiteral("peek-update-failed"));
    send(QStringLiteral("close"));
    ASSERT_TRUE(program.logged("Quillbeam: the update peek is back: it waits for an answer\n"))
        << program.log().toStdString();

    // Resting on it leaves its Dismiss and Try Again in reach: the Nook does not open over them.
    std::optional<QPoint> tryAgain;
    ASSERT_TRUE(waitUntil([&] { return (tryAgain = lastPeekButton()).has_value(); }, kWaitMs));
    program.forgetLog();
    ASSERT_TRUE(moveTo(QPoint(kScreen.width() / 2, tryAgain->y() - 60)));
    ASSERT_TRUE(program.logged("Quillbeam: hover keeps the update peek: it waits for an answer\n"))
        << program.log().toStdString();
    EXPECT_FALSE(program.log().contains("Quillbeam: opened ("));

    // From away, one click the moment the pointer lands, before any poll has seen it: it is
    // taken each time (the check it starts fails on the missing feed, and Try Again is back).
    for (int round = 1; round <= 3; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(moveTo(away));
        std::optional<QPoint> last;
        ASSERT_TRUE(waitUntil(
            [&] {
                const std::optional<QPoint> now = lastPeekButton();
                const bool settled = now && now == last;
                last = now;
                return settled;
            },
            kWaitMs));
        program.forgetLog();
        const qsizetype checks = updateLogText().count(QStringLiteral("  checking\n"));
        // And away again at once, so that no rest on the next state opens the Nook.
        ASSERT_EQ(xvfb.run(QStringLiteral("xdotool"),
                      {QStringLiteral("mousemove"), QString::number(last->x()), QString::number(last->y()),
                          QStringLiteral("click"), QStringLiteral("1"), QStringLiteral("mousemove"),
                          QString::number(away.x()), QString::number(away.y())}),
            0);
        ASSERT_TRUE(waitUntil([&] { return updateLogText().count(QStringLiteral("  checking\n")) > checks; }, kWaitMs))
            << updateLogText().toStdString() << program.log().toStdString();
        EXPECT_FALSE(program.log().contains("Quillbeam: opened (tray)")) << "a click is no drag";
        ASSERT_TRUE(waitUntil(
            [&] {
                return updateLogText().count(QStringLiteral("  failed(\"The update feed could not be read.\")\n"))
                    == round;
            },
            kWaitMs))
            << updateLogText().toStdString();
    }
}

TEST_F(UpdatePeekProgram, TheFirstPeekAfterTheStartTakesAClickTheMomentItsButtonIsDrawn)
{
    // The first peek after the start is the slowest to reach the screen: its button is laid out
    // before it is drawn. From the moment it shows, a click on it is taken.
    const QPoint away(700, 800);
    ASSERT_TRUE(program.start(root + QStringLiteral("/current/bin/quillbeam"), {}, environment));
    ASSERT_TRUE(program.logged("Quillbeam: debug channel armed\n")) << program.log().toStdString();
    ASSERT_TRUE(moveTo(away));
    const QImage before = xvfb.grab();
    ASSERT_FALSE(before.isNull());

    send(QStringLiteral("peek-update-failed"));
    std::optional<QPoint> button;
    ASSERT_TRUE(waitUntil(
        [&] {
            button = lastPeekButton();
            const QImage now = xvfb.grab();
            return button && !now.isNull() && now.pixel(*button) != before.pixel(*button);
        },
        kWaitMs));
    const qsizetype checks = updateLogText().count(QStringLiteral("  checking\n"));
    ASSERT_TRUE(xvfb.run(QStringLiteral("xdotool"),
                    {QStringLiteral("mousemove"), QString::number(button->x()), QString::number(button->y()),
                        QStringLiteral("click"), QStringLiteral("1"), QStringLiteral("mousemove"),
                        QString::number(away.x()), QString::number(away.y())})
        == 0);
    EXPECT_TRUE(waitUntil([&] { return updateLogText().count(QStringLiteral("  checking\n")) > checks; }, kWaitMs))
        << updateLogText().toStdString() << program.log().toStdString();
    EXPECT_FALSE(program.log().contains("Quillbeam: opened (tray)")) << "a click is no drag";
}
