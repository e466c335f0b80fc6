// The desktop widgets' files with something hostile in their place: the real quillbeam-widgets
// still draws (what it draws with no file) and ends, and the thing is set aside with a log line.
#include "../core/ForkedChild.h"
#include "WidgetDataStore.h"
#include "WidgetPlacements.h"
#include "core/Log.h"
#include "core/Paths.h"
#include "support/HostileFile.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Generous for a loaded machine; a reader that waits on a FIFO never ends at all.
constexpr int kRenderWaitMs = 60000;

// What one run of the program left behind. The defaults describe a run that did not end in time:
// no exit code, an empty log and a null picture.
struct Render
{
    bool finished = false;
    int exitCode = -1;
    QString log;
    QImage picture;
};

Render render(const QString &kind, const QString &out)
{
    QProcess process;
    process.start(QStringLiteral(QB_BIN_DIR "/quillbeam-widgets"), {"--render", kind, "medium", out});
    Render result;
    result.finished = process.waitForFinished(kRenderWaitMs);
    // A run still going after the wait is killed and then waited for, so no child outlives the
    // test; the caller sees finished as false.
    if (!result.finished) {
        process.kill();
        process.waitForFinished();
        return result;
    }
    // exitCode() means something only after a normal exit, so a crash becomes -1 and fails the
    // callers' checks for 0.
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.log = QString::fromUtf8(process.readAllStandardError());
    result.picture = QImage(out);
    return result;
}

// Each row draws the same widget twice, first with the file absent and then with the hostile thing
// at its path, and compares the two pictures. Opening a FIFO for reading waits for a writer, and
// /dev/zero has no end, so a plain read of either would hang.
TEST(DesktopWidgetsStoredFiles, TheRealProgramDrawsWhatItHasWithNoFileWhenAFileIsAFifoOrALinkToDevZero)
{
    const TemporaryHome home;
    const QString folder = WidgetDataStore::directory();
    ASSERT_TRUE(Paths::ensurePrivateDir(folder));
    // A snapshot that sends the reader on to the artwork file.
    const QByteArray playing = R"({"title":"Song","artist":"Artist","sourceName":"Music","isPlaying":false,)"
                               R"("elapsed":10,"duration":100,"sampledAt":0,"accentHex":"#6B72FA","hasArtwork":true})";
    struct Row
    {
        const char *kind;
        const char *file;
        bool viaDevZero;
        // Left empty, no snapshot is written and the row's own file is the one replaced.
        QByteArray snapshot = {};
    };
    const Row rows[] = {
        {"TodoWidget", "todos.json", false},
        {"TodoWidget", "todos.json", true},
        {"NowPlayingWidget", "nowplaying.json", false},
        {"NowPlayingWidget", "nowplaying.json", true},
        {"NowPlayingWidget", "nowplaying-artwork.png", false, playing},
        {"NowPlayingWidget", "nowplaying-artwork.png", true, playing},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(std::string(row.file) + (row.viaDevZero ? " as a link to /dev/zero" : " as a FIFO"));
        // Clears what the row before set aside, so that setAsideOnceAs judges this row alone.
        QDir(folder).removeRecursively();
        ASSERT_TRUE(Paths::ensurePrivateDir(folder));
        // Written before both runs, so they differ in the artwork alone. The snapshot is paused,
        // which keeps the bar still between the two pictures.
        if (!row.snapshot.isEmpty()) {
            ASSERT_TRUE(WidgetDataStore::writeBytes(row.snapshot, WidgetDataStore::nowPlayingPath()));
        }
        const Render withoutFile = render(row.kind, home.file("without.png"));
        ASSERT_TRUE(withoutFile.finished && withoutFile.exitCode == 0) << withoutFile.log.toStdString();

        const QString path = folder + "/" + row.file;
        const Hostile kind = row.viaDevZero ? Hostile::LinkToDevZero : Hostile::Fifo;
        ASSERT_TRUE(makeHostile(kind, path, 0));
        const Render with = render(row.kind, home.file("with.png"));
        ASSERT_TRUE(with.finished) << "quillbeam-widgets waited for ever";
        EXPECT_EQ(with.exitCode, 0) << with.log.toStdString();
        EXPECT_FALSE(with.picture.isNull());
        EXPECT_EQ(with.picture, withoutFile.picture) << "drawn as with no file";
        EXPECT_TRUE(with.log.contains(path) && with.log.contains("unreadable")) << with.log.toStdString();
        EXPECT_TRUE(setAsideOnceAs(path, keptKind(kind)));
        // exists() follows a link to its target, so isSymLink() is asked too: a link left with no
        // target would otherwise pass as gone.
        EXPECT_FALSE(QFileInfo(path).exists() || QFileInfo(path).isSymLink());
    }
}

// The widgets' own places: whatever sits there, the widgets start in their default places.
TEST(DesktopWidgetsStoredFiles, APlacementsFileThatIsNoRegularFileWithinTheLimitIsSetAside)
{
    const TemporaryHome home;
    const QString path = WidgetPlacements::filePath();
    ASSERT_TRUE(Paths::ensurePrivateDir(QFileInfo(path).absolutePath()));
    // Loaded while no file is there yet, so these are the places to compare with.
    const WidgetPlacements defaults = WidgetPlacements::load();
    for (const Hostile kind : {Hostile::Fifo, Hostile::LinkToDevZero, Hostile::Oversized, Hostile::Directory}) {
        SCOPED_TRACE(nameOf(kind));
        removeSetAside(path);
        ASSERT_TRUE(makeHostile(kind, path, 64 * 1024 * 1024));
        // The load runs in a forked child: a read that never returns hangs the child, and the
        // parent can still report it.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            QStringList lines;
            Log::setSink([&](Log::Level, const QString &line) { lines << line; });
            const WidgetPlacements loaded = WidgetPlacements::load();
            for (WidgetKind widget : WidgetKinds::kAll) {
                // Exit codes tell the parent which step failed: 2 a changed place, 3 not set
                // aside, 4 the log. _exit runs no destructors, so the child leaves the parent's
                // temporary home alone.
                if (!(loaded.placement(widget) == defaults.placement(widget)))
                    ::_exit(2);
            }
            if (!setAsideOnceAs(path, keptKind(kind)) || QFileInfo(path).exists() || QFileInfo(path).isSymLink())
                ::_exit(3);
            ::_exit(lines.size() == 1 && lines.first().contains(path) ? 0 : 4);
        }
        // No status means the child did not end within the wait.
        const std::optional<int> status = waitForForkedChild(child);
        ASSERT_TRUE(status) << "reading waited for ever";
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "step " << WEXITSTATUS(*status);
    }
}

} // namespace
