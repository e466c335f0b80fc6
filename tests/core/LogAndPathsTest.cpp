#include "core/Debug.h"
#include "core/GeometryText.h"
#include "core/InstalledVersion.h"
#include "core/Log.h"
#include "core/Paths.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <iostream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Gathers log lines for as long as it lives. The sink captures this object's address, so the
// object must stay where it was built and clear the sink before it goes.
struct CapturedLog
{
    CapturedLog()
    {
        Log::setSink([this](Log::Level, const QString &line) { lines << line; });
    }
    ~CapturedLog()
    {
        Log::setSink({});
        // Reset here too, so a test that switched the flag on does not pass it to the next, even
        // when it ends early.
        Debug::setEnabledForTesting(false);
    }
    QStringList lines;
};

// No XDG_RUNTIME_DIR and a shared temporary folder (TMPDIR) of the test's own.
struct WithoutRuntimeDir
{
    WithoutRuntimeDir()
    {
        // EXPECT and not ASSERT, because ASSERT returns from the function with a value, which a
        // constructor cannot do.
        EXPECT_TRUE(QDir().mkdir(tmp));
        environment.set("TMPDIR", QFile::encodeName(tmp));
        environment.unset("XDG_RUNTIME_DIR");
    }
    // The next test's stand-in is its own.
    ~WithoutRuntimeDir() { Paths::removeOwnStandInFolders(); }
    // Declared first because tmp and fixed are worked out from it, and so destroyed last, after
    // the environment. The constructor's body runs once all four members are ready.
    TemporaryHome home;
    ScopedEnvironment environment;
    const QString tmp = home.file("tmp");
    // The runtime folder's name when it is usable.
    const QString fixed = tmp + QStringLiteral("/quillbeam-runtime-%1").arg(getuid());
};

// Comparing the count catches a short write. The file is closed when it goes out of scope.
bool writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

// A missing or unreadable file reads as empty, so a comparison with known content fails for it as
// well.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Hidden and System bring in dot files and broken links, so leftovers of those kinds show up too.
// Sorting by name lets two listings be compared directly.
QStringList entriesOf(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
}

} // namespace

TEST(Log, TraceLinesOnlyWithTheDebugFlagFailuresAlways)
{
    CapturedLog log;
    Debug::setEnabledForTesting(false);
    Log::trace("hidden");
    Log::failure("broke");
    Debug::setEnabledForTesting(true);
    Log::trace("shown");
    // Traces and failures carry the same prefix, so a line by itself does not tell which of them
    // it was.
    EXPECT_EQ(log.lines, (QStringList {"Quillbeam: broke", "Quillbeam: shown"}));
}

TEST(Log, DetailLinesIndentUnderThePrefixAndRawLinesHaveNone)
{
    CapturedLog log;
    Log::info("summary");
    Log::detail("field=1");
    Log::raw("Quillbeam permissions: camera=granted");
    // A detail line has two more spaces after the prefix than a summary. The raw line shows no
    // prefix of its own: the name at its start is part of the text passed in.
    EXPECT_EQ(log.lines,
        (QStringList {"Quillbeam: summary", "Quillbeam:   field=1", "Quillbeam permissions: camera=granted"}));
}

TEST(GeometryText, RectanglesAndSizesUseShortestNumbers)
{
    EXPECT_EQ(GeometryText::rect(QRectF(0, 0, 1440, 900)), "{{0, 0}, {1440, 900}}");
    // Whole numbers have no ".0" here, unlike those from DecimalText::shortest, but 1e21 turns to
    // an exponent in both.
    EXPECT_EQ(GeometryText::rect(QRectF(-12.5, 3, 0.25, 1e21)), "{{-12.5, 3}, {0.25, 1e+21}}");
    EXPECT_EQ(GeometryText::size(QSizeF(760, 520.5)), "{760, 520.5}");
}

TEST(Paths, FollowTheXdgVariables)
{
    TemporaryHome home;
    // The paths wanted here rest on TemporaryHome pointing the XDG variables at config, data,
    // state and runtime under its own folder.
    EXPECT_EQ(Paths::preferencesFile(), home.path() + "/config/quillbeam/com.quillbeam.app.json");
    EXPECT_EQ(Paths::applicationSupport(), home.path() + "/data/quillbeam");
    EXPECT_EQ(Paths::groupContainer(), home.path() + "/data/quillbeam/group.com.quillbeam.app");
    EXPECT_EQ(Paths::logsDir(), home.path() + "/state/quillbeam/logs");
    EXPECT_EQ(Paths::temporaryDir(), home.path() + "/runtime/quillbeam");
}

TEST(Paths, RelativeXdgValuesAreIgnored)
{
    TemporaryHome home;
    ScopedEnvironment environment;
    environment.set("XDG_CONFIG_HOME", "relative/dir");
    // The XDG rules ask for absolute paths, so a relative value counts as not set and the default
    // under the home folder applies.
    EXPECT_EQ(Paths::configHome(), home.path() + "/.config");
}

TEST(Paths, PrivateFolderIsMadeOwnerOnlyAndSymlinksAreRefused)
{
    TemporaryHome home;
    const QString folder = home.file("secret/inner");
    QString error;
    ASSERT_TRUE(Paths::ensurePrivateDir(folder, &error)) << error.toStdString();
    struct stat st
    {
    };
    ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &st), 0);
    // The mask drops the file type and leaves the permission bits.
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    ASSERT_TRUE(QFile::link(folder, home.file("link")));
    // The target has just passed as a private folder, so the refusal can only come from the link
    // itself.
    EXPECT_FALSE(Paths::ensurePrivateDir(home.file("link"), &error));
    EXPECT_FALSE(error.isEmpty());
}

// The unlock log's folder and the sealed items' folder, with every folder made on the way,
// whatever the umask.
TEST(Paths, EveryFolderAPrivateFolderNeedsIsMadeOwnerOnlyUnderAnOpenUmask)
{
    TemporaryHome home;
    // The umask belongs to the whole process. Zero holds nothing back, so a folder made with the
    // usual 0777 would come out open to all.
    const mode_t before = ::umask(0);
    const QString logs = Paths::logsDir();
    const QString sealed = Paths::applicationSupport() + QStringLiteral("/items");
    // Kept in a variable and asserted only after the umask is back, because a failed ASSERT leaves
    // the test at once.
    const bool made = Paths::ensurePrivateDir(logs) && Paths::ensurePrivateDir(sealed);
    ::umask(before);
    ASSERT_TRUE(made);
    // The parents are listed beside the folders asked for, since a private inner folder says
    // nothing about the one made on the way to it.
    for (const QString &folder : {home.path() + "/state/quillbeam", logs, home.path() + "/data/quillbeam", sealed}) {
        SCOPED_TRACE(folder.toStdString());
        struct stat st
        {
        };
        ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u);
    }
}

// Without XDG_RUNTIME_DIR the runtime folder has a fixed name in the shared temporary
// folder, which another user may have taken first.
TEST(Paths, TheRuntimeFolderInTheSharedTemporaryFolderIsUsedOnlyWhenPrivateAndOurs)
{
    // Uses lstat, so a link reports itself and not its target. A missing path gives 0, which
    // cannot be mistaken for an entry, as those have type bits set.
    const auto modeOf = [](const QString &path) {
        struct stat st
        {
        };
        return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode : mode_t(0);
    };
    const struct
    {
        const char *what;
        // Puts something at the fixed name before the runtime folder is first asked for. It needs
        // the temporary folder, so it runs after WithoutRuntimeDir is built.
        std::function<void(const QString &fixed, const QString &tmp)> plant;
        bool used;
        bool needsRoot = false; // to plant a folder of another user
    } cases[] = {
        {"missing: made private", [](const QString &, const QString &) {}, true},
        {"ours but open to all: closed",
            [](const QString &fixed, const QString &) {
                // A failed ASSERT in here leaves only the lambda; the test itself goes on.
                ASSERT_TRUE(QDir().mkdir(fixed));
                // Set with chmod because the mode of a new folder is cut down by the umask.
                ASSERT_EQ(::chmod(QFile::encodeName(fixed).constData(), 0777), 0);
            },
            true},
        {"another user's",
            [](const QString &fixed, const QString &) {
                ASSERT_TRUE(QDir().mkdir(fixed));
                ASSERT_EQ(::chmod(QFile::encodeName(fixed).constData(), 0777), 0);
                // Giving a folder away takes root, hence the second flag on this row.
                ASSERT_EQ(::chown(QFile::encodeName(fixed).constData(), 65534, 65534), 0);
            },
            false, true},
        {"a link to a folder of ours",
            [](const QString &fixed, const QString &tmp) {
                ASSERT_TRUE(QDir().mkdir(tmp + "/elsewhere"));
                ASSERT_TRUE(QFile::link(tmp + "/elsewhere", fixed));
            },
            false},
        {"a file", [](const QString &fixed, const QString &) { ASSERT_TRUE(QFile(fixed).open(QIODevice::WriteOnly)); },
            false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Passes over this row alone and says so in the output. GTEST_SKIP would end the whole
        // test and the rows after it.
        if (c.needsRoot && geteuid() != 0) {
            std::cout << "[  SKIPPED ] " << c.what << ": planting it needs root\n";
            continue;
        }
        const WithoutRuntimeDir system;
        const QString &tmp = system.tmp;
        const QString &fixed = system.fixed;
        CapturedLog log;
        c.plant(fixed, tmp);
        const mode_t planted = modeOf(fixed);

        const QString runtime = Paths::runtimeDir();
        // Works in both directions: the fixed path must come back in the used rows and must not in
        // the others.
        EXPECT_EQ(runtime == fixed, c.used);
        ASSERT_TRUE(runtime.startsWith(tmp + "/quillbeam-runtime-")) << runtime.toStdString();
        EXPECT_EQ(Paths::runtimeDir(), runtime) << "the same folder for the whole run";
        struct stat st
        {
        };
        // With stat, a link to a private folder would pass the checks below; lstat makes the type
        // check fail on it.
        ASSERT_EQ(::lstat(QFile::encodeName(runtime).constData(), &st), 0);
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        EXPECT_EQ(st.st_uid, geteuid());
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        EXPECT_EQ(Paths::temporaryDir(), runtime + "/quillbeam");
        EXPECT_TRUE(Paths::ensurePrivateDir(Paths::temporaryDir()));
        if (!c.used) {
            EXPECT_EQ(modeOf(fixed), planted) << "what another put there is left alone";
            ASSERT_EQ(log.lines.size(), 1);
            EXPECT_TRUE(log.lines.first().startsWith("Quillbeam: not using " + fixed + " for temporary files ("));
        } else {
            EXPECT_TRUE(log.lines.isEmpty());
        }
    }
}

// The stand-in folder has a name no later run can find, so the run that made it removes it.
TEST(Paths, RemovingTheStandInRuntimeFolderTakesItsContentsButNothingItLinksTo)
{
    // Declared before system and so destroyed after it, which keeps the sink in place while
    // system's destructor removes its folders.
    const CapturedLog log;
    const WithoutRuntimeDir system;
    const QString fixedName = QFileInfo(system.fixed).fileName();
    ASSERT_TRUE(QFile(system.fixed).open(QIODevice::WriteOnly)) << "the fixed name is taken";
    const QString outside = system.home.file("outside");
    ASSERT_TRUE(QDir().mkdir(outside));
    ASSERT_TRUE(writeFile(outside + "/keep.txt", "kept"));

    const QString runtime = Paths::runtimeDir();
    ASSERT_TRUE(runtime.startsWith(system.fixed + '-')) << runtime.toStdString();
    const QString inner = Paths::temporaryDir() + "/artwork";
    ASSERT_TRUE(QDir().mkpath(inner));
    ASSERT_TRUE(writeFile(inner + "/cover.png", "png"));
    // If removal followed this link it would empty the outside folder, which the listing of
    // outside further down would show.
    ASSERT_TRUE(QFile::link(outside, inner + "/folder-link"));
    ASSERT_TRUE(QFile::link(outside + "/keep.txt", inner + "/file-link"));

    const QStringList onlyTheFixedName {fixedName};
    Paths::removeOwnStandInFolders();
    EXPECT_EQ(entriesOf(system.tmp), onlyTheFixedName);
    EXPECT_EQ(entriesOf(outside), QStringList {"keep.txt"});
    EXPECT_EQ(readFile(outside + "/keep.txt"), "kept");

    Paths::removeOwnStandInFolders(); // again: nothing left to do
    EXPECT_EQ(entriesOf(system.tmp), onlyTheFixedName);
    // Asked again, the run gets a fresh stand-in, removed the same way.
    const QString again = Paths::runtimeDir();
    EXPECT_TRUE(again.startsWith(system.fixed + '-')) << again.toStdString();
    // Shows that removal also forgets the old path: a remembered one would now lead to a folder
    // that is gone.
    EXPECT_TRUE(QFileInfo(again).isDir());
    Paths::removeOwnStandInFolders();
    EXPECT_EQ(entriesOf(system.tmp), onlyTheFixedName);
}

TEST(Paths, AStandInRuntimeFolderPutInAnotherPlaceIsLeftAlone)
{
    const struct
    {
        const char *what;
        // Puts something else where the stand-in was.
        std::function<void(const QString &standIn, const QString &tmp, const QString &outside)> replace;
    } cases[] = {
        {"by a link to a folder outside",
            [](const QString &standIn, const QString &, const QString &outside) {
                ASSERT_TRUE(QDir().rmdir(standIn));
                ASSERT_TRUE(QFile::link(outside, standIn));
            }},
        // Moved away first, so the new folder cannot reuse its inode.
        {"by another folder of the same name",
            [](const QString &standIn, const QString &tmp, const QString &) {
                ASSERT_TRUE(QDir().rename(standIn, tmp + "/moved"));
                ASSERT_TRUE(QDir().mkdir(standIn));
                // Gives removal something to lose: if it went by the path alone, this file would
                // vanish from the listing compared at the end.
                ASSERT_TRUE(writeFile(standIn + "/theirs.txt", "theirs"));
            }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const CapturedLog log;
        const WithoutRuntimeDir system;
        ASSERT_TRUE(QFile(system.fixed).open(QIODevice::WriteOnly)) << "the fixed name is taken";
        const QString outside = system.home.file("outside");
        ASSERT_TRUE(QDir().mkdir(outside));
        ASSERT_TRUE(writeFile(outside + "/keep.txt", "kept"));
        const QString standIn = Paths::runtimeDir();
        ASSERT_TRUE(standIn.startsWith(system.fixed + '-')) << standIn.toStdString();
        c.replace(standIn, system.tmp, outside);
        // Both listings are taken after the replacement, as that is the state removal has to
        // leave. In the link row the second one follows the link and lists the outside folder.
        const QStringList before = entriesOf(system.tmp);
        const QStringList inside = entriesOf(standIn);

        Paths::removeOwnStandInFolders();
        EXPECT_EQ(entriesOf(system.tmp), before);
        EXPECT_EQ(entriesOf(standIn), inside);
        EXPECT_EQ(readFile(outside + "/keep.txt"), "kept");
    }
}

TEST(Paths, ResourcesLieBesideTheExecutable)
{
    // cleanPath works out the ".." by text alone, so both sides have the same form without the
    // folder having to exist.
    EXPECT_EQ(Paths::resourcesDir(), QDir::cleanPath(Paths::executableDir() + "/../share/quillbeam-resources"));
    EXPECT_TRUE(QFile::exists(Paths::resource("tunewire.pl")));
    // Libraries are not data: they lie in lib/quillbeam, as installed.
    EXPECT_EQ(Paths::librariesDir(), QDir::cleanPath(Paths::executableDir() + "/../lib/quillbeam"));
    EXPECT_TRUE(QFile::exists(Paths::librariesDir() + "/libtunewire.so"));
}

TEST(InstalledVersion, TheBuildWritesTheOneVersionBesideTheResources)
{
    // The literal has to be changed with each new version. The second check ties the file to the
    // QB_VERSION macro, so the two cannot drift apart unnoticed.
    EXPECT_EQ(InstalledVersion::read(), QStringLiteral("2026.0.1-beta"));
    EXPECT_EQ(InstalledVersion::read(), QStringLiteral(QB_VERSION));
}

TEST(InstalledVersion, AMissingOrBlankFileHasNoVersionAndALineIsTrimmed)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Only the first line counts, with the blanks around it removed: " 2026.0.2 " followed by a
    // second line gives "2026.0.2". An empty or blank file gives an empty string, the same answer
    // as the absent file at the end.
    const struct
    {
        const char *content;
        const char *expected;
    } cases[] = {{"", ""}, {"  \n", ""}, {" 2026.0.2 \nsecond line\n", "2026.0.2"}};
    for (const auto &c : cases) {
        QFile file(dir.filePath("VERSION"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(c.content);
        // Closed before it is read, so that the buffered bytes have reached the file.
        file.close();
        EXPECT_EQ(InstalledVersion::readFile(file.fileName()), QString::fromUtf8(c.expected)) << c.content;
    }
    EXPECT_EQ(InstalledVersion::readFile(dir.filePath("absent")), QString());
}
