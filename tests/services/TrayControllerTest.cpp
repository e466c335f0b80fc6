// The files tray store: names made unique in the folder, copies that keep their times,
// the restore order, removal that never reaches outside the folder, drag-out and sharing.
#include "TrayFixture.h"

#include "core/Debug.h"
#include "core/Paths.h"
#include "services/DropReader.h"
#include "services/ThumbnailCache.h"
#include "support/DrawnBombs.h"
#include "support/FakeDiskSpace.h"
#include "support/HostilePictures.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFileInfo>
#include <QIcon>
#include <QPainter>
#include <QPdfWriter>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using TrayStore = TrayFixture;

// Where the tray keeps its files; the controller need not exist yet.
QString trayFile(const QString &name)
{
    // The name is joined on as it stands, without cleaning. An empty QString therefore gives the
    // folder itself with a trailing slash, which the tests that list the folder rely on, and a
    // name such as "../keep.txt" keeps its dots.
    return Paths::applicationSupport() + QStringLiteral("/Tray/") + name;
}

// Makes an empty file straight on disk, past the controller. Parent folders are made first, so
// "Folder/c.txt" works even when the tray folder does not exist yet. An existing file of that name
// is emptied, since WriteOnly truncates.
void putInTray(const QString &name)
{
    QDir().mkpath(QFileInfo(trayFile(name)).absolutePath());
    QFile file(trayFile(name));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
}

// A desktop's icon theme for the scope, so type icons show; the one before comes back after.
class DesktopIconTheme
{
public:
    // The members below are initialised before this body runs, so they hold the theme as it was
    // before these two calls change it.
    DesktopIconTheme()
    {
        QIcon::setThemeSearchPaths({QStringLiteral("/usr/share/icons")});
        QIcon::setThemeName(QStringLiteral("Adwaita"));
    }
    ~DesktopIconTheme()
    {
        QIcon::setThemeName(m_name);
        QIcon::setThemeSearchPaths(m_paths);
    }
    // A copy would carry the same saved values and put the theme back a second time, perhaps while
    // the first scope still needs its own.
    DesktopIconTheme(const DesktopIconTheme &) = delete;
    DesktopIconTheme &operator=(const DesktopIconTheme &) = delete;

private:
    // These must stay default member initialisers, or move to the constructor's initialiser list:
    // read in the constructor body after the calls there, they would save the test's theme instead
    // of the desktop's.
    const QString m_name = QIcon::themeName();
    const QStringList m_paths = QIcon::themeSearchPaths();
};

} // namespace

// The number goes before the last dot, so "archive.tar.gz" becomes "archive.tar 2.gz". A leading
// dot starts no extension, so ".profile" becomes ".profile 2". Numbers already taken are passed
// over: with "Report.pdf" and "Report 2.pdf" present, the next is "Report 3.pdf".
TEST_F(TrayStore, ATakenNameIsNumberedBeforeItsExtension)
{
    struct Case
    {
        QStringList present;
        QString dropped;
        QString stored;
    };
    const QList<Case> cases {
        {{"a.png"}, "a.png", "a 2.png"},
        {{"Report.pdf", "Report 2.pdf"}, "Report.pdf", "Report 3.pdf"},
        {{"archive.tar.gz"}, "archive.tar.gz", "archive.tar 2.gz"},
        {{"README"}, "README", "README 2"},
        {{".profile"}, ".profile", ".profile 2"},
        {{}, "fresh.txt", "fresh.txt"},
    };
    TrayController &tray = TrayController::shared();
    // The cases share one folder and one controller and nothing is cleared between them, so a new
    // case needs a name no earlier case has used.
    for (const Case &c : cases) {
        // These files appear after the controller was fetched, so the free name has to be found by
        // looking at the folder and not at the list of items.
        for (const QString &name : c.present)
            putInTray(name);
        const QString source = makeFile(QStringLiteral("Desktop/") + c.dropped, "dropped");
        addAndWait(tray, {QUrl::fromLocalFile(source)});
        ASSERT_FALSE(tray.items().isEmpty());
        // The newest item stands first, so index 0 is the file just dropped, whatever the earlier
        // cases left in the list.
        EXPECT_EQ(tray.items()[0].fileName(), c.stored) << c.dropped.toStdString();
        QFile stored(trayFile(c.stored));
        ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
        EXPECT_EQ(stored.readAll(), "dropped");
        EXPECT_TRUE(QFileInfo::exists(source)) << "a file from elsewhere stays where it was";
    }
}

// One failure in the middle of a drop must not stop the files after it. The missing file stands
// between two good ones, so both "went on after it" and "kept what came before it" are checked.
TEST_F(TrayStore, ADropOfThreeWithOneUnreadableStoresTwoNewestFirstAndTellsTwo)
{
    TrayController &tray = TrayController::shared();
    const QString first = makeFile(QStringLiteral("one.txt"));
    const QString third = makeFile(QStringLiteral("three.txt"));
    // addAndWait gives the number of files announced as stored, or nullopt when the add ended with
    // nothing to announce, as the web address further down shows.
    const std::optional<int> told = addAndWait(tray,
        {QUrl::fromLocalFile(first), QUrl::fromLocalFile(home.file(QStringLiteral("missing.txt"))),
            QUrl::fromLocalFile(third)});
    EXPECT_EQ(names(tray), (QStringList {"three.txt", "one.txt"}));
    EXPECT_EQ(told, 2) << "only files stored are announced";
    EXPECT_EQ(levelTaps(), 1);
    // An ASSERT and not an EXPECT, because the next check reads element 0 and must not run on an
    // empty list.
    ASSERT_EQ(log.filter(QStringLiteral("could not stash")).size(), 1);
    EXPECT_TRUE(log.filter(QStringLiteral("could not stash"))[0].startsWith(
        QStringLiteral("Quillbeam: could not stash missing.txt — ")));
    // The person who dropped it is told, once for the drop.
    ASSERT_EQ(notifications->posted.size(), 1);
    EXPECT_EQ(notifications->posted[0].title, QStringLiteral("“missing.txt” could not be kept in the Tray"));
    EXPECT_EQ(notifications->posted[0].body, QStringLiteral("No such file or directory."));

    // Nothing stored: no hook, no tap.
    EXPECT_EQ(addAndWait(tray, {QUrl(QStringLiteral("https://example.com/a.png"))}), std::nullopt);
    EXPECT_EQ(levelTaps(), 1);
    int changes = 0;
    QObject::connect(&tray, &TrayController::itemsChanged, [&] { ++changes; });
    // Called directly and checked on the next line without waiting: an empty drop must not enter
    // the adding state at all, nor report a change of the list.
    tray.add({});
    EXPECT_FALSE(tray.isAdding());
    EXPECT_EQ(changes, 0);
}

TEST_F(TrayStore, CopiesKeepTheirTimesAndFoldersKeepTheirLinksAsLinks)
{
    const QString file = makeFile(QStringLiteral("old.txt"));
    // A time years back, so that a copy stamped with the moment it was made cannot match by
    // chance.
    touch(file, QStringLiteral("2020-02-03 04:05:06"));
    const QString folder = home.file(QStringLiteral("Project"));
    makeFile(QStringLiteral("Project/sub/inner.txt"), "inner");
    const QString secret = makeFile(QStringLiteral("secret.txt"), "outside");
    ASSERT_TRUE(QFile::link(secret, folder + QStringLiteral("/link")));
    // Set last, because making the inner file and the link changes the folder's own modification
    // time.
    touch(folder, QStringLiteral("2021-01-01 00:00:00"));

    TrayController &tray = TrayController::shared();
    EXPECT_EQ(addAndWait(tray, {QUrl::fromLocalFile(file), QUrl::fromLocalFile(folder)}), 2);
    EXPECT_EQ(QFileInfo(trayFile("old.txt")).lastModified(), QFileInfo(file).lastModified());
    // The same order matters to the copy: writing entries into a folder moves its time, so the
    // source's time holds only if it is set after the contents are in place.
    EXPECT_EQ(QFileInfo(trayFile("Project")).lastModified(), QFileInfo(folder).lastModified());
    QFile inner(trayFile("Project/sub/inner.txt"));
    ASSERT_TRUE(inner.open(QIODevice::ReadOnly));
    EXPECT_EQ(inner.readAll(), "inner");
    // QFileInfo tells of the link itself through isSymLink. A copy that followed the link would
    // have put a plain file with the text "outside" here.
    const QFileInfo link(trayFile("Project/link"));
    EXPECT_TRUE(link.isSymLink());
    EXPECT_EQ(link.symLinkTarget(), secret);

    // Removing the folder removes the link, never what it points at.
    tray.remove(tray.items()[0]);
    // Files are deleted in the background after remove() returns, so the checks on disk have to
    // wait for isRemoving() to turn false.
    ASSERT_TRUE(waitUntil([&] { return !tray.isRemoving(); }));
    EXPECT_FALSE(QFileInfo::exists(trayFile("Project")));
    EXPECT_TRUE(QFileInfo::exists(secret));
    EXPECT_EQ(names(tray), QStringList {"old.txt"});
    EXPECT_EQ(alignmentTaps(), 1);
}

// Every itemsChanged can make views rebuild, so 300 files must not mean 300 signals. The test
// counts signals twice: once with the fixture's clock standing still, once with it moving.
TEST_F(TrayStore, FilesLandingTogetherArePublishedTogetherNotOneByOne)
{
    constexpr int kFiles = 300;
    QList<QUrl> urls;
    for (int i = 0; i < kFiles; ++i)
        urls << QUrl::fromLocalFile(makeFile(QStringLiteral("many/file-%1.txt").arg(i)));
    TrayController &tray = TrayController::shared();
    int changes = 0;
    QObject::connect(&tray, &TrayController::itemsChanged, [&] { ++changes; });

    // Time stands still: the first file shows at once, the rest together when the copies end.
    EXPECT_EQ(addAndWait(tray, urls), kFiles);
    ASSERT_EQ(tray.items().size(), kFiles);
    // Files are put in front as they land, so the last of the drop, file-299.txt, heads the list
    // and file-0.txt ends it.
    EXPECT_EQ(tray.items().first().fileName(), QStringLiteral("file-%1.txt").arg(kFiles - 1)) << "the last first";
    EXPECT_EQ(tray.items().last().fileName(), "file-0.txt");
    EXPECT_LE(changes, 2);

    // With time going on, a batch is published at most every so often while copies land.
    changes = 0;
    // The second round drops the same file names from another folder. They are stored beside the
    // first 300 under numbered names, which is why the list reaches 600.
    urls.clear();
    for (int i = 0; i < kFiles; ++i)
        urls << QUrl::fromLocalFile(makeFile(QStringLiteral("more/file-%1.txt").arg(i)));
    bool finished = false;
    // Connected before add(), so the end cannot be missed. addAndWait is not used here, because
    // the clock has to be moved forward while the copies run.
    QObject::connect(&tray, &TrayController::addFinished, [&] { finished = true; });
    tray.add(urls);
    qint64 elapsedMs = 0;
    // Each poll moves the fake clock on by 10 ms and counts the same 10 ms in elapsedMs, so the
    // limit below is measured in the controller's time and not in real time.
    ASSERT_TRUE(waitUntil([&] {
        scheduler->advance(10);
        elapsedMs += 10;
        return finished;
    }));
    EXPECT_EQ(tray.items().size(), 2 * kFiles);
    // Two signals are allowed for the first file and the end, plus one for each full kBatchMs of
    // fake time. The division rounds down, so a part of an interval allows nothing extra.
    EXPECT_LE(changes, 2 + elapsedMs / TrayController::kBatchMs);
}

// The modes must be set outright. Relying on the umask would leave files open to others under
// umask 000, and copying the source's mode would carry 0666 or 0777 into the tray.
TEST_F(TrayStore, TheFolderAndEveryCopyAreTheUsersAloneWhateverTheUmaskAndTheSourcesMode)
{
    struct Case
    {
        mode_t umask;
        mode_t sourceMode; // of the dropped file, and of the dropped folder's file and folders
    };
    const QList<Case> cases {{000, 0666}, {000, 0777}, {000, 0644}, {077, 0666}, {077, 0755}, {077, 0600}};
    // Uses lstat so that a link would report on itself. A path that cannot be read gives 07777,
    // which equals neither 0700 nor 0600, so a missing copy fails the check instead of passing as
    // zero. The mask keeps the permission bits with setuid, setgid and sticky, and drops the file
    // type.
    const auto modeOf = [](const QString &path) {
        struct stat info
        {
        };
        return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 07777 : mode_t(07777);
    };
    int round = 0;
    for (const Case &c : cases) {
        // The modes are printed in decimal: umask 077 reads as 63 and source 0666 as 438.
        const std::string label = "umask " + std::to_string(c.umask) + ", source " + std::to_string(c.sourceMode);
        // A fresh name each round, since the copies of earlier rounds are still in the folder and
        // a repeated name would be stored with a number.
        const QString name = QStringLiteral("case-%1").arg(++round);
        const QString file = makeFile(name + QStringLiteral(".txt"));
        const QString folder = home.file(name);
        makeFile(name + QStringLiteral("/sub/inner.txt"));
        for (const QString &path : {file, folder + QStringLiteral("/sub/inner.txt")})
            ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), c.sourceMode), 0);
        // The owner's bits are added because a folder without the execute bit cannot be entered:
        // 0666 becomes 0766 and 0644 becomes 0744.
        for (const QString &path : {folder, folder + QStringLiteral("/sub")})
            ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), c.sourceMode | 0700), 0);
        // An older run may have left the folder open to everyone.
        QDir().mkpath(QFileInfo(trayFile("x")).absolutePath());
        // chmod is not subject to the umask, so the folder really is 0777 here, whatever mkpath
        // gave it.
        ASSERT_EQ(::chmod(QFile::encodeName(QFileInfo(trayFile("x")).absolutePath()).constData(), 0777), 0);

        // The umask belongs to the whole process. It is changed just around the making of the
        // controller and the copy, and put back before the checks, so that later rounds and tests
        // make their files as usual.
        const mode_t previous = ::umask(c.umask);
        // A new controller each round, so that it meets the folder opened to 0777 above and has to
        // close it again under this round's umask.
        TrayController::resetSharedForTesting();
        TrayController &tray = TrayController::shared();
        const std::optional<int> told = addAndWait(tray, {QUrl::fromLocalFile(file), QUrl::fromLocalFile(folder)});
        ::umask(previous);

        EXPECT_EQ(told, 2) << label;
        EXPECT_EQ(modeOf(QFileInfo(trayFile("x")).absolutePath()), 0700u) << label;
        EXPECT_EQ(modeOf(trayFile(name + QStringLiteral(".txt"))), 0600u) << label;
        EXPECT_EQ(modeOf(trayFile(name)), 0700u) << label;
        EXPECT_EQ(modeOf(trayFile(name + QStringLiteral("/sub"))), 0700u) << label;
        EXPECT_EQ(modeOf(trayFile(name + QStringLiteral("/sub/inner.txt"))), 0600u) << label;
    }
}

TEST_F(TrayStore, TheRestoreListsEveryEntryButItsOwnWorkAndHiddenFilesNewestModifiedFirst)
{
    // "Folder/c.txt" is there to show that the list holds the folder's direct entries: "Folder" is
    // expected as one item and c.txt not at all.
    for (const char *name : {"b.txt", "a.txt", "Folder/c.txt", ".env", ".quillbeam-copy-now"})
        putInTray(QString::fromLatin1(name));
    // The times are set after all files are made, since making c.txt changes the time of Folder.
    // They run a.txt on the 1st, Folder on the 2nd and b.txt on the 3rd, an order that differs
    // from that of the names.
    touch(trayFile("a.txt"), QStringLiteral("2024-05-01 10:00"));
    touch(trayFile("b.txt"), QStringLiteral("2024-05-03 10:00"));
    touch(trayFile("Folder"), QStringLiteral("2024-05-02 10:00"));
    EXPECT_EQ(names(TrayController::shared()), (QStringList {"b.txt", "Folder", "a.txt"}));
}

// A hidden name alone does not tell whether the user dropped the file, so dropped hidden names are
// remembered across restarts. This test follows one such name through its life: dropped, listed,
// restored, removed, and then reused by a file that was not dropped.
TEST_F(TrayStore, AHiddenFilePlacedByHandIsNeitherListedNorEmptiedWhileADroppedOneStaysAcrossRestarts)
{
    // A file manager's own files beside the items, and a hidden file the user drops.
    putInTray(QStringLiteral(".DS_Store"));
    putInTray(QStringLiteral(".directory"));
    putInTray(QStringLiteral("kept.txt"));
    TrayController &tray = TrayController::shared();
    EXPECT_EQ(names(tray), QStringList {"kept.txt"});
    ASSERT_EQ(addAndWait(tray,
                  {QUrl::fromLocalFile(makeFile(QStringLiteral("drop/.env"))),
                      QUrl::fromLocalFile(makeFile(QStringLiteral("drop/.DS_Store")))}),
        2);
    // ".DS_Store" is taken by the file placed by hand, so the dropped one becomes ".DS_Store 2".
    // That keeps the two apart when the tray is emptied later.
    EXPECT_EQ(names(tray), (QStringList {".DS_Store 2", ".env", "kept.txt"}));

    TrayController::resetSharedForTesting();
    QStringList restored = names(TrayController::shared());
    // Sorted, because the files were made moments apart and the restore orders by time; which
    // names come back is the point here, not their order.
    restored.sort();
    EXPECT_EQ(restored, (QStringList {".DS_Store 2", ".env", "kept.txt"})) << "what was dropped is listed again";

    // Emptying takes what was listed and leaves the desktop's files where they were.
    TrayController::shared().removeAll();
    ASSERT_TRUE(waitUntil([&] { return !TrayController::shared().isRemoving(); }));
    // Hidden entries have to be asked for, or QDir would leave out the very files this check is
    // about.
    QStringList left = QDir(trayFile(QString())).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    // The tray's own hidden files may lie here too and are not part of the question.
    left.removeIf([](const QString &name) { return name.startsWith(QLatin1String(".quillbeam-")); });
    left.sort();
    EXPECT_EQ(left, (QStringList {".DS_Store", ".directory"}));

    // A name that left the tray is no drop any more: a file placed under it later stays hidden.
    putInTray(QStringLiteral(".env"));
    // If the removal had left ".env" among the remembered names, this restart would list the new
    // file as if it had been dropped.
    TrayController::resetSharedForTesting();
    EXPECT_TRUE(TrayController::shared().items().isEmpty());
}

TEST(TrayRecord, OnlyWholeHiddenNamesThatAreNotTheTraysOwnWorkAreRead)
{
    // The length is given because the names are separated by zero bytes, and a plain C string
    // would end after ".env". The 70 bytes run up to the last letter of ".last", so the final name
    // has no zero behind it and must still be read. Left out are a name without a dot, one with a
    // slash, "." and "..", one with the tray's own prefix, one that is not UTF-8, and an empty
    // one.
    const QByteArray bytes(".env\0..x\0.profile 2\0plain.txt\0a/.b\0.\0..\0.quillbeam-copy-1\0.caf\xff\0\0.last", 70);
    EXPECT_EQ(TrayController::readDroppedHidden(bytes), (QSet<QString> {".env", "..x", ".profile 2", ".last"}));
}

TEST_F(TrayStore, DotNamesAndNamesThatAreNotUtf8AreStoredAndListedAfterARestart)
{
    // Dropped: two names starting with a dot, and one with a byte that is not UTF-8 (a drag
    // names it percent-encoded). Placed in the folder by another program: one more such name.
    const QByteArray badDropped = QFile::encodeName(home.file(QString())) + "/caf\xe9.txt";
    const QByteArray badPlaced = QFile::encodeName(trayFile(QString())) + "/old\xff.txt";
    QDir().mkpath(trayFile(QString()));
    // Made with system calls on raw bytes, because a QString cannot carry a byte that is not valid
    // UTF-8 through to the file name. O_EXCL makes the test fail if the file is already there.
    for (const QByteArray &path : {badDropped, badPlaced}) {
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, "bytes", 5), 5);
        ::close(fd);
    }
    // The slash is exempted from encoding so the path keeps its parts, while the byte e9 becomes
    // %E9 in the URL.
    const QUrl badUrl = QUrl::fromEncoded("file://" + badDropped.toPercentEncoding("/"));
    ASSERT_TRUE(badUrl.isValid());
    TrayController &tray = TrayController::shared();
    EXPECT_EQ(addAndWait(tray,
                  {QUrl::fromLocalFile(makeFile(QStringLiteral(".env"))),
                      QUrl::fromLocalFile(makeFile(QStringLiteral("..x"))), badUrl}),
        3);
    EXPECT_TRUE(notifications->posted.isEmpty()) << "nothing was refused";
    // U+FFFD stands in for the byte that could not be read as text, so the stored name is valid
    // and can be found again through a QString.
    const QString replaced = QStringLiteral("caf\uFFFD.txt");
    // Looks at the first three alone, since the file placed before the controller was made may
    // already be listed behind them.
    EXPECT_EQ(names(tray).mid(0, 3), (QStringList {replaced, "..x", ".env"}));
    QFile copy(trayFile(replaced));
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), "bytes");

    // After a restart every one is listed; the placed one under its name made whole.
    TrayController::resetSharedForTesting();
    QStringList restored = names(TrayController::shared());
    restored.sort();
    EXPECT_EQ(restored, (QStringList {"..x", ".env", replaced, QStringLiteral("old\uFFFD.txt")}));
    // A name that merely looks right is not enough: each item's URL has to lead back to a file on
    // disk. A listed name that still differed from the bytes on disk would fail here.
    for (const TrayItem &item : TrayController::shared().items())
        EXPECT_TRUE(QFileInfo::exists(item.url.toLocalFile())) << item.fileName().toStdString();
}

TEST_F(TrayStore, ADropTheDiskCannotTakeIsRefusedBeforeAByteIsWrittenAndTold)
{
    auto disk = std::make_unique<FakeDiskSpace>(qint64(20) * 1000 * 1000 * 1000);
    // Taken before the pointer is moved away. The object itself does not move, so the free space
    // can still be changed through this reference after Platform owns it.
    FakeDiskSpace &space = *disk;
    Platform::shared().install<DiskSpace>(std::move(disk));
    // A sparse file of 100 GB: it takes no room where it is, but a copy writes all of it.
    const QString huge = home.file(QStringLiteral("huge.img"));
    {
        QFile file(huge);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.resize(qint64(100) * 1000 * 1000 * 1000));
    }
    const QString small = makeFile(QStringLiteral("small.txt"), QByteArray(1000, 's'));
    TrayController &tray = TrayController::shared();
    // The file that does not fit comes first, which shows that a refusal lets the rest of the drop
    // go on.
    EXPECT_EQ(addAndWait(tray, {QUrl::fromLocalFile(huge), QUrl::fromLocalFile(small)}), 1);
    EXPECT_EQ(names(tray), QStringList {"small.txt"});
    // Hidden entries are included on purpose, since an unfinished copy is kept under a hidden name
    // and would otherwise go unseen.
    EXPECT_EQ(QDir(trayFile(QString())).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
        QStringList {"small.txt"})
        << "no part of the copy was written";
    ASSERT_EQ(notifications->posted.size(), 1);
    EXPECT_EQ(notifications->posted[0].title, QStringLiteral("“huge.img” could not be kept in the Tray"));
    EXPECT_EQ(notifications->posted[0].body,
        QStringLiteral("Not enough free space: it needs 100 GB and 20 GB are free, of which 128 MB is kept free."));

    // A folder counts whole; with too little room left over, two refusals make one notice.
    space.free = TrayController::kKeptFreeBytes + 500;
    const QString folder = home.file(QStringLiteral("Folder"));
    makeFile(QStringLiteral("Folder/inner/a.bin"), QByteArray(400, 'a'));
    makeFile(QStringLiteral("Folder/b.bin"), QByteArray(400, 'b'));
    EXPECT_EQ(addAndWait(tray, {QUrl::fromLocalFile(folder), QUrl::fromLocalFile(huge)}), std::nullopt);
    // The list of notices grows over the whole test, so 2 means one new notice for this drop
    // although two things were refused.
    ASSERT_EQ(notifications->posted.size(), 2);
    EXPECT_EQ(notifications->posted[1].title, QStringLiteral("2 files could not be kept in the Tray"));
    EXPECT_TRUE(
        notifications->posted[1].body.startsWith(QStringLiteral("“Folder”: not enough free space: it needs 800 bytes")))
        << notifications->posted[1].body.toStdString();
    EXPECT_TRUE(notifications->posted[1].body.endsWith(QStringLiteral(", and 1 more.")));
}

// The figure kept free has to appear in the text. In the first case the file is smaller than the
// free space, and without that figure the refusal would seem to contradict itself.
TEST_F(TrayStore, ARefusalForWantOfSpaceSaysHowMuchIsKeptFree)
{
    struct Case
    {
        qint64 needed;
        qint64 free;
        const char *body;
    };
    // Room for the file, but not beside what is kept free: the words must not read as fitting.
    const Case cases[] = {
        {125'800'000, 167'800'000,
            "Not enough free space: it needs 125.8 MB and 167.8 MB are free, of which 128 MB is kept free."},
        {800, 100'000'000,
            "Not enough free space: it needs 800 bytes and 100 MB are free, less than the 128 MB kept free."},
    };
    auto disk = std::make_unique<FakeDiskSpace>(0);
    FakeDiskSpace &space = *disk;
    Platform::shared().install<DiskSpace>(std::move(disk));
    TrayController &tray = TrayController::shared();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.body);
        // In the first case 167.8 − 125.8 leaves 42 MB, less than the 128 MB to be kept. In the
        // second the 100 MB free are already below that mark, so even 800 bytes are refused and
        // the wording differs.
        space.free = c.free;
        const QString file = home.file(QStringLiteral("sparse-%1.bin").arg(c.needed));
        {
            QFile sparse(file);
            ASSERT_TRUE(sparse.open(QIODevice::WriteOnly));
            ASSERT_TRUE(sparse.resize(c.needed));
        }
        // Notices of the earlier case are still in the list, so the check is for exactly one more.
        const qsizetype before = notifications->posted.size();
        EXPECT_EQ(addAndWait(tray, {QUrl::fromLocalFile(file)}), std::nullopt);
        ASSERT_EQ(notifications->posted.size(), before + 1);
        EXPECT_EQ(notifications->posted.last().body, QString::fromUtf8(c.body));
    }
}

TEST_F(TrayStore, EmptyingShowsTheTrayEmptyAtOnceAndDeletesOnAWorker)
{
    // Enough files that the deletion has a good chance of still running when the second
    // removeAll() and the drop arrive.
    constexpr int kFiles = 2000;
    for (int i = 0; i < kFiles; ++i)
        putInTray(QStringLiteral("file-%1.txt").arg(i));
    const QString outside = makeFile(QStringLiteral("keep.txt"));
    TrayController &tray = TrayController::shared();
    ASSERT_EQ(tray.items().size(), kFiles);
    tray.removeAll();
    EXPECT_TRUE(tray.items().isEmpty()) << "at once";
    EXPECT_EQ(alignmentTaps(), 1);
    // A second empty and a drop meanwhile: the drop is kept.
    tray.removeAll();
    // The drop comes in while the old files are being deleted. Deleting whatever lies in the
    // folder, instead of what was listed when the tray was emptied, would take this file too.
    EXPECT_EQ(addAndWait(tray, {QUrl::fromLocalFile(outside)}), 1);
    ASSERT_TRUE(waitUntil([&] { return !tray.isRemoving(); }));
    EXPECT_EQ(QDir(trayFile(QString())).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
        QStringList {"keep.txt"});
    EXPECT_TRUE(QFileInfo::exists(outside)) << "the dropped file stays where it was";
}

TEST_F(TrayStore, AQuitWhileEmptyingBringsNothingRemovedBackAndLosesNothingKept)
{
    constexpr int kFiles = 3000;
    for (int i = 0; i < kFiles; ++i)
        putInTray(QStringLiteral("file-%1.txt").arg(i));
    TrayController &tray = TrayController::shared();
    ASSERT_EQ(tray.items().size(), kFiles);
    // Copied, not referenced: the list it comes from changes with the removal.
    const TrayItem first = tray.items()[0];
    // One is removed alone, then the rest emptied; a file dropped after stays.
    tray.remove(first);
    // Two removals are now under way, one of a single file and one of the other 2999. Neither may
    // be forgotten when the controller goes.
    tray.removeAll();
    EXPECT_EQ(addAndWait(tray, {QUrl::fromLocalFile(makeFile(QStringLiteral("later.txt")))}), 1);
    // Quit at once: the deletion stops between files.
    TrayController::resetSharedForTesting();
    EXPECT_EQ(names(TrayController::shared()), QStringList {"later.txt"}) << "nothing removed comes back";
    // The new controller has to find and finish the deletion the old one left undone, so it can be
    // removing without having been asked to.
    ASSERT_TRUE(waitUntil([] { return !TrayController::shared().isRemoving(); }));
    EXPECT_EQ(QDir(trayFile(QString())).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
        QStringList {"later.txt"})
        << "the next start deletes what the last one left";
}

// Files in the scratch folder were written for the drop alone, so they are moved and not copied.
// The first test of this file shows the other side: a file from elsewhere stays where it was.
TEST_F(TrayStore, AFileFromTheDropScratchFolderIsMovedIn)
{
    const QString scratch = DropReader::scratchDirectory();
    ASSERT_FALSE(scratch.isEmpty());
    ASSERT_TRUE(QDir().mkpath(scratch + QStringLiteral("/drop-abc")));
    const QString source = scratch + QStringLiteral("/drop-abc/shot.png");
    QFile file(source);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    addAndWait(TrayController::shared(), {QUrl::fromLocalFile(source)});
    EXPECT_TRUE(QFileInfo::exists(trayFile("shot.png")));
    EXPECT_FALSE(QFileInfo::exists(source));
    EXPECT_FALSE(QFileInfo::exists(scratch + QStringLiteral("/drop-abc"))) << "the emptied drop folder goes";
}

TEST_F(TrayStore, RemovingAnItemFromOutsideTheFolderDeletesNothing)
{
    TrayController &tray = TrayController::shared();
    const QString outside = makeFile(QStringLiteral("Documents/keep.txt"));
    // This path begins with the tray folder's own path yet leads to a file beside the folder. A
    // plain comparison of beginnings would take it for a tray file; the ".." has to be resolved
    // first.
    const QString sneaky = trayFile(QStringLiteral("../keep.txt"));
    QFile keep(QDir::cleanPath(sneaky));
    ASSERT_TRUE(keep.open(QIODevice::WriteOnly));
    keep.close();
    const TrayItem far {QUuid::createUuid(), QUrl::fromLocalFile(outside), nullptr};
    const TrayItem up {QUuid::createUuid(), QUrl::fromLocalFile(sneaky), nullptr};
    // Puts the items into the list directly, since an ordinary drop would copy the files into the
    // folder and the outside paths would never appear.
    tray.setItems({far, up});
    tray.remove(far);
    tray.removeAll();
    EXPECT_TRUE(QFileInfo::exists(outside));
    EXPECT_TRUE(QFileInfo::exists(QDir::cleanPath(sneaky)));
    EXPECT_TRUE(tray.items().isEmpty());
    // One line for each item: remove() refuses the first, removeAll() the second. Both still leave
    // the list, as the check above shows.
    EXPECT_EQ(log.filter(QStringLiteral("lies outside the tray folder")).size(), 2);
    EXPECT_EQ(alignmentTaps(), 2);

    tray.removeAll();
    EXPECT_EQ(alignmentTaps(), 3) << "an empty tray still taps";
}

TEST_F(TrayStore, AnImageGetsItsThumbnailByIdAndOnlyOnce)
{
    QImage picture(600, 300, QImage::Format_RGB32);
    picture.fill(Qt::red);
    const QString path = home.file(QStringLiteral("wide.png"));
    ASSERT_TRUE(picture.save(path));
    TrayController &tray = TrayController::shared();
    addAndWait(tray, {QUrl::fromLocalFile(path)});
    tray.showThumbnails(&tray, tray.items()); // a tray tab shows it
    ASSERT_TRUE(waitUntil([&] { return tray.items()[0].thumbnail != nullptr; }));
    // 600×300 is scaled so that the shorter side, 300, becomes 58. The longer side follows as 600
    // × 58 / 300 = 116.
    EXPECT_EQ(tray.items()[0].thumbnail->size(), QSize(116, 58)) << "the shorter side at the largest chip's 58 px";

    // A thumbnail for an item that has gone is dropped.
    const TrayItem gone = tray.items()[0];
    tray.remove(gone);
    // Gives a thumbnail result still waiting in the event queue the chance to arrive when its item
    // is no longer listed.
    QCoreApplication::processEvents();
    EXPECT_TRUE(tray.items().isEmpty());
}

TEST_F(TrayStore, APdfGetsItsFirstPageAsThumbnail)
{
    // A landscape A5 page, its left half black: the first page is what the chip shows.
    const QString path = home.file(QStringLiteral("notes.pdf"));
    {
        // The inner block matters: the painter ends before the writer, because it was declared
        // later, and the PDF is finished on disk before the tray reads it.
        QPdfWriter writer(path);
        writer.setPageSize(QPageSize(QPageSize::A5));
        writer.setPageOrientation(QPageLayout::Landscape);
        QPainter painter(&writer);
        painter.fillRect(QRect(0, 0, writer.width() / 2, writer.height()), Qt::black);
        // The second page stays blank, so a thumbnail made from the wrong page would fail the dark
        // check on the left.
        writer.newPage();
    }
    TrayController &tray = TrayController::shared();
    addAndWait(tray, {QUrl::fromLocalFile(path)});
    tray.showThumbnails(&tray, tray.items()); // a tray tab shows it
    ASSERT_TRUE(waitUntil([&] { return tray.items()[0].thumbnail != nullptr; }));
    const QImage thumbnail = *tray.items()[0].thumbnail;
    // One pixel of room for rounding, since the page size in points is not a whole multiple of the
    // thumbnail's.
    EXPECT_NEAR(thumbnail.height(), 58, 1) << "the shorter side at the largest chip's 58 px";
    EXPECT_GT(thumbnail.width(), thumbnail.height());
    // Both samples are taken 10 pixels in from the edge and at half height, well away from the
    // border between black and white where smoothing gives greys.
    EXPECT_LT(qGray(thumbnail.pixel(10, thumbnail.height() / 2)), 40);
    EXPECT_GT(qGray(thumbnail.pixel(thumbnail.width() - 10, thumbnail.height() / 2)), 200);
}

TEST_F(TrayStore, PicturesAreKeptInTheDesktopsThumbnailCacheAndReadFromItAtTheNextStart)
{
    QImage picture(900, 600, QImage::Format_RGB32);
    picture.fill(Qt::red);
    const QString path = trayFile(QStringLiteral("photo.png"));
    QDir().mkpath(QFileInfo(path).absolutePath());
    ASSERT_TRUE(picture.save(path));
    // Asks for the pictures and waits for the first one. If the wait fails it returns an empty
    // QImage, so a missing thumbnail is not dereferenced.
    const auto firstThumbnail = [](TrayController &tray) {
        tray.showThumbnails(&tray, tray.items()); // a tray tab shows it
        EXPECT_TRUE(waitUntil([&] { return !tray.items().isEmpty() && tray.items()[0].thumbnail != nullptr; }));
        return tray.items().isEmpty() || !tray.items()[0].thumbnail ? QImage() : *tray.items()[0].thumbnail;
    };
    ASSERT_EQ(qRed(firstThumbnail(TrayController::shared()).pixel(5, 5)), 255);

    // Named by the MD5 of the file's URI, fitted in each size's box, with its URI and time.
    const QByteArray uri = QUrl::fromLocalFile(path).toEncoded();
    const QString name = QString::fromLatin1(QCryptographicHash::hash(uri, QCryptographicHash::Md5).toHex());
    struct Stored
    {
        QString folder;
        QSize size;
    };
    // 900×600 has the ratio 3:2. In a box of 128 the height is 85.3, stored as 85; in a box of 256
    // it is 170.7, stored as 170.
    for (const Stored &stored : {Stored {"normal", {128, 85}}, Stored {"large", {256, 170}}}) {
        const QString thumbnailPath = home.file("cache/thumbnails/" + stored.folder + "/" + name + ".png");
        const QImage thumbnail(thumbnailPath);
        EXPECT_EQ(thumbnail.size(), stored.size) << stored.folder.toStdString();
        EXPECT_EQ(thumbnail.text("Thumb::URI"), QString::fromLatin1(uri));
        EXPECT_EQ(thumbnail.text("Thumb::MTime"), QString::number(QFileInfo(path).lastModified().toSecsSinceEpoch()));
        // The cache may show what private pictures contain, so neither the group nor others may
        // read the files.
        EXPECT_EQ(QFileInfo(thumbnailPath).permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
    }

    // The next start believes a current cached thumbnail (here one painted blue) and decodes
    // nothing; a file changed since is decoded again and its thumbnail replaced.
    QImage blue(128, 85, QImage::Format_RGB32);
    blue.fill(Qt::blue);
    blue.setText("Thumb::URI", QString::fromLatin1(uri));
    blue.setText("Thumb::MTime", QString::number(QFileInfo(path).lastModified().toSecsSinceEpoch()));
    ASSERT_TRUE(blue.save(home.file("cache/thumbnails/normal/" + name + ".png")));
    TrayController::resetSharedForTesting();
    EXPECT_EQ(qBlue(firstThumbnail(TrayController::shared()).pixel(5, 5)), 255) << "read from the cache";

    // The cached entry still holds the old time. Any difference makes it stale, even though the
    // new time is earlier than the old one.
    touch(path, QStringLiteral("2020-01-01 12:00"));
    TrayController::resetSharedForTesting();
    EXPECT_EQ(qRed(firstThumbnail(TrayController::shared()).pixel(5, 5)), 255) << "a stale thumbnail is not believed";
    EXPECT_EQ(QImage(home.file("cache/thumbnails/normal/" + name + ".png")).text("Thumb::MTime"),
        QString::number(QFileInfo(path).lastModified().toSecsSinceEpoch()));
}

namespace {

// The cache's name for a file: the MD5 of its URI.
QString cacheName(const QString &path)
{
    // The hash is taken over the encoded URI, with its scheme, and not over the plain path. Tests
    // use this name both to find entries and to plant their own.
    return QString::fromLatin1(
               QCryptographicHash::hash(QUrl::fromLocalFile(path).toEncoded(), QCryptographicHash::Md5).toHex())
        + QStringLiteral(".png");
}

// A red 300×200 picture in the tray folder; its path.
QString redPictureInTray()
{
    // Must be called before the controller is first made if the picture is to be listed, since it
    // is written to the folder without a drop.
    QImage picture(300, 200, QImage::Format_RGB32);
    picture.fill(Qt::red);
    const QString path = trayFile(QStringLiteral("photo.png"));
    QDir().mkpath(QFileInfo(path).absolutePath());
    EXPECT_TRUE(picture.save(path));
    return path;
}

bool waitForThumbnails(const TrayController &tray)
{
    // True once the work is over, but a finished picture may still be queued for the main thread.
    // Callers that look at the items next run processEvents() first.
    return waitUntil([&] { return !tray.isMakingThumbnails(); });
}

} // namespace

TEST_F(TrayStore, PicturesAreDroppedWhenTheLastViewLetsGoAndReadFromTheCacheAtTheNextHold)
{
    const QString path = redPictureInTray();
    TrayController &tray = TrayController::shared();
    // Two panels show the tray; the pictures stay until both have let go.
    const int panels[2] = {};
    // A holder is known by its address alone, and the two array elements serve just as two
    // different addresses. The same address must be passed to releaseThumbnails() to let go.
    tray.showThumbnails(&panels[0], tray.items());
    tray.showThumbnails(&panels[1], tray.items());
    ASSERT_TRUE(waitUntil([&] { return tray.items().size() == 1 && tray.items()[0].thumbnail != nullptr; }));
    tray.releaseThumbnails(&panels[0]);
    EXPECT_NE(tray.items()[0].thumbnail, nullptr) << "one panel still shows it";
    tray.releaseThumbnails(&panels[1]);
    EXPECT_EQ(tray.items()[0].thumbnail, nullptr) << "the tray has closed";
    // Letting go twice must do no harm, as a view may do so when it closes.
    tray.releaseThumbnails(&panels[1]);

    // The next hold reads the cache (here a thumbnail painted blue), decoding nothing.
    const QString cached = home.file("cache/thumbnails/normal/" + cacheName(path));
    // Takes the size of the entry already there and replaces its colour, so that nothing but the
    // source of the picture is being tested.
    QImage blue(QImage(cached).size(), QImage::Format_RGB32);
    blue.fill(Qt::blue);
    blue.setText("Thumb::URI", QString::fromLatin1(QUrl::fromLocalFile(path).toEncoded()));
    blue.setText("Thumb::MTime", QString::number(QFileInfo(path).lastModified().toSecsSinceEpoch()));
    ASSERT_TRUE(blue.save(cached));
    tray.showThumbnails(&tray, tray.items());
    ASSERT_TRUE(waitUntil([&] { return tray.items()[0].thumbnail != nullptr; }));
    EXPECT_EQ(qBlue(tray.items()[0].thumbnail->pixel(5, 5)), 255);
    tray.releaseThumbnails(&tray);

    // A sample tray's pictures are not the controller's to drop.
    tray.applyFixture([](const QString &) {
        QImage drawn(8, 8, QImage::Format_ARGB32);
        drawn.fill(Qt::white);
        return drawn;
    });
    tray.showThumbnails(&tray, tray.items());
    // The samples have no files behind them to make the pictures from again, so dropping these
    // would leave the chips empty for good.
    tray.releaseThumbnails(&tray);
    for (const TrayItem &item : tray.items())
        EXPECT_NE(item.thumbnail, nullptr) << item.fileName().toStdString();
}

// Decoding costs time and memory, so neither a start nor a drop may do it by itself. The files in
// the cache folder serve as the trace of what has been decoded.
TEST_F(TrayStore, PicturesAreMadeOnlyForTheChipsAViewShows)
{
    // One picture at the start, three dropped: none is decoded until a chip shows it.
    const QString atStart = redPictureInTray();
    QStringList dropped;
    for (const char *name : {"a.png", "b.png", "c.png"}) {
        QImage picture(300, 200, QImage::Format_RGB32);
        picture.fill(Qt::green);
        dropped << home.file(QString::fromLatin1(name));
        ASSERT_TRUE(picture.save(dropped.last()));
    }
    TrayController &tray = TrayController::shared();
    addAndWait(
        tray, {QUrl::fromLocalFile(dropped[0]), QUrl::fromLocalFile(dropped[1]), QUrl::fromLocalFile(dropped[2])});
    ASSERT_EQ(tray.items().size(), 4);
    EXPECT_FALSE(tray.isMakingThumbnails());
    const auto cached = [&](const QString &path) {
        return QFileInfo::exists(home.file("cache/thumbnails/normal/" + cacheName(path)));
    };
    EXPECT_FALSE(cached(atStart));
    for (const TrayItem &item : tray.items())
        EXPECT_FALSE(cached(item.url.toLocalFile())) << item.fileName().toStdString();

    // A view with the chip of one of them: that one alone.
    tray.showThumbnails(&tray, {tray.items()[1]});
    ASSERT_TRUE(waitUntil([&] { return tray.items()[1].thumbnail != nullptr; }));
    EXPECT_TRUE(cached(tray.items()[1].url.toLocalFile()));
    for (const int other : {0, 2, 3})
        EXPECT_FALSE(cached(tray.items()[other].url.toLocalFile())) << other;

    // A tray that closes before its picture is in keeps nothing: no event is handled between
    // the hold and the release, so the picture cannot be in yet.
    tray.showThumbnails(&tray, {tray.items()[0]});
    // Proves that the work had begun, so the release really comes in the middle of it and the
    // empty thumbnail below is not just a picture that was never asked for.
    ASSERT_TRUE(tray.isMakingThumbnails());
    tray.releaseThumbnails(&tray);
    ASSERT_TRUE(waitForThumbnails(tray));
    // Delivers a late result if there is one. It must be thrown away because no holder is left.
    QCoreApplication::processEvents();
    EXPECT_EQ(tray.items()[0].thumbnail, nullptr);
}

TEST_F(TrayStore, APictureThatCannotBeDecodedIsMarkedFailedAndNotTriedAgainUntilItChanges)
{
    // A PNG's signature and header start, then nothing: its reader claims it and fails.
    const QString broken = trayFile(QStringLiteral("broken.png"));
    QDir().mkpath(QFileInfo(broken).absolutePath());
    {
        QFile file(broken);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray::fromHex("89504e470d0a1a0a0000000d49484452") + QByteArray(40, '\x7f'));
    }
    // An ordinary text file beside the broken picture: it must leave no mark, as the list of marks
    // below holds exactly one name.
    putInTray(QStringLiteral("notes.txt"));
    touch(broken, QStringLiteral("2021-03-04 05:06"));
    // A pointer, because the controller is replaced twice in this test. pictureOf below captures
    // the pointer by reference and so follows it to the new controller.
    TrayController *tray = &TrayController::shared();
    tray->showThumbnails(tray, tray->items());
    ASSERT_TRUE(waitForThumbnails(*tray));
    tray->releaseThumbnails(tray);

    const QString failFolder = home.file(QStringLiteral("cache/thumbnails/fail/quillbeam"));
    EXPECT_EQ(QDir(failFolder).entryList(QDir::Files), QStringList {cacheName(broken)})
        << "a file that is no picture is not a failure";
    const QImage mark(failFolder + "/" + cacheName(broken));
    EXPECT_EQ(mark.text("Thumb::URI"), QString::fromLatin1(QUrl::fromLocalFile(broken).toEncoded()));
    EXPECT_EQ(mark.text("Thumb::MTime"), QString::number(QFileInfo(broken).lastModified().toSecsSinceEpoch()));
    EXPECT_FALSE(QFileInfo::exists(home.file("cache/thumbnails/normal/" + cacheName(broken))));

    // Mended behind the mark's back (same time): the next start believes the mark.
    QImage picture(90, 60, QImage::Format_RGB32);
    picture.fill(Qt::red);
    ASSERT_TRUE(picture.save(broken, "PNG"));
    // Puts the old time back. Saving changed it, and the mark counts only while its stored time
    // equals the file's.
    touch(broken, QStringLiteral("2021-03-04 05:06"));
    const auto pictureOf = [&] {
        const auto it = std::find_if(tray->items().cbegin(), tray->items().cend(),
            [](const TrayItem &item) { return item.fileName() == QLatin1String("broken.png"); });
        return it == tray->items().cend() || !it->thumbnail ? QImage() : *it->thumbnail;
    };
    TrayController::resetSharedForTesting();
    tray = &TrayController::shared();
    tray->showThumbnails(tray, tray->items());
    ASSERT_TRUE(waitForThumbnails(*tray));
    QCoreApplication::processEvents();
    const QImage shown = pictureOf();
    // Either no picture or the file type's icon is accepted, since which one shows depends on the
    // icon theme. Red would mean the mended file had been decoded.
    EXPECT_TRUE(shown.isNull() || shown.pixel(5, 5) != QColor(Qt::red).rgb()) << "not decoded again";

    // Changed since: decoded, and its thumbnail stored.
    touch(broken, QStringLiteral("2022-03-04 05:06"));
    TrayController::resetSharedForTesting();
    tray = &TrayController::shared();
    tray->showThumbnails(tray, tray->items());
    // 90×60 scaled to a shorter side of 58 gives 90 × 58 / 60 = 87. Waiting for this size tells
    // the decoded picture from an icon that may show first.
    ASSERT_TRUE(waitUntil([&] { return pictureOf().size() == QSize(87, 58); }));
    EXPECT_EQ(pictureOf().pixel(5, 5), QColor(Qt::red).rgb());
    EXPECT_TRUE(QFileInfo::exists(home.file("cache/thumbnails/normal/" + cacheName(broken))));
}

TEST_F(TrayStore, AHostilePictureInTheFolderOrTheSharedCacheShowsTheFilesIconAndCostsNothing)
{
    // The cut text chunk that had libpng allocate 1.5 GB: as a tray file, and planted as the
    // shared cache's thumbnails of a good picture (any program of the user may write there).
    const QByteArray hostile = HostilePictures::cutTextChunkPng();
    const QString bad = trayFile(QStringLiteral("bad.png"));
    QDir().mkpath(QFileInfo(bad).absolutePath());
    {
        QFile file(bad);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(hostile);
    }
    // No picture at all under the same type: the file's icon for sure.
    putInTray(QStringLiteral("control.png"));
    const QString good = redPictureInTray();
    // Both sizes are planted, so the good picture cannot be rescued by falling back from one cache
    // entry to the other.
    for (const char *size : {"normal", "large"}) {
        const QString planted = home.file(QStringLiteral("cache/thumbnails/%1/").arg(size) + cacheName(good));
        QDir().mkpath(QFileInfo(planted).absolutePath());
        QFile file(planted);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(hostile);
    }
    touch(bad, QStringLiteral("2021-03-04 05:06"));
    touch(trayFile(QStringLiteral("control.png")), QStringLiteral("2021-03-04 05:05"));

    // Made before the controller so that icons can be found from the start. Without a theme there
    // might be no icon, and the wait for control.png would run out.
    const DesktopIconTheme theme;
    TrayController &tray = TrayController::shared();
    tray.showThumbnails(&tray, tray.items());
    ASSERT_TRUE(waitForThumbnails(tray));
    QCoreApplication::processEvents();
    // Gives the shared pointer itself and not a copy of the image, because the comparison below is
    // by pointer. Null means either no such item or no picture yet.
    const auto thumbnailOf = [&](const QString &name) {
        for (const TrayItem &item : tray.items()) {
            if (item.fileName() == name)
                return item.thumbnail;
        }
        return std::shared_ptr<const QImage>();
    };
    ASSERT_TRUE(waitUntil([&] { return thumbnailOf(QStringLiteral("control.png")) != nullptr; }));
    // Compares pointers, which holds only if files of one type share a single icon image. An icon
    // drawn anew for each file would fail here even with equal pixels.
    EXPECT_EQ(thumbnailOf(QStringLiteral("bad.png")), thumbnailOf(QStringLiteral("control.png")))
        << "the same icon as a file of its type that is no picture";
    ASSERT_TRUE(waitUntil([&] { return thumbnailOf(QStringLiteral("photo.png")) != nullptr; }));
    EXPECT_EQ(thumbnailOf(QStringLiteral("photo.png"))->pixel(5, 5), QColor(Qt::red).rgb())
        << "decoded from the file, the planted thumbnails not believed";
    EXPECT_TRUE(QFileInfo::exists(home.file("cache/thumbnails/fail/quillbeam/" + cacheName(bad))))
        << "not tried again until it changes";
}

TEST_F(TrayStore, DragOutStateIsLoggedOnlyWhileItRuns)
{
    Debug::setEnabledForTesting(true);
    TrayController &tray = TrayController::shared();
    int changes = 0;
    QObject::connect(&tray, &TrayController::isDraggingOutChanged, [&] { ++changes; });
    // An end without a start must pass in silence: no signal and no line in the log.
    tray.endDragOut();
    EXPECT_EQ(changes, 0);
    EXPECT_TRUE(log.isEmpty());
    tray.beginDragOut();
    EXPECT_TRUE(tray.isDraggingOut());
    tray.endDragOut();
    EXPECT_FALSE(tray.isDraggingOut());
    EXPECT_EQ(log, (QStringList {"Quillbeam: tray: drag out started", "Quillbeam: tray: drag out ended"}));
    // The switch outlives the test, so it is turned off again to keep debug lines out of the logs
    // other tests compare.
    Debug::setEnabledForTesting(false);
}

TEST_F(TrayStore, SharingIsUnavailableHereAndSaysSo)
{
    TrayController &tray = TrayController::shared();
    // The paths need not exist: sharing is handed the URLs as they stand. "b" comes before "a" so
    // that sorting would show.
    tray.setItems({{QUuid::createUuid(), QUrl::fromLocalFile("/x/b.txt"), nullptr},
        {QUuid::createUuid(), QUrl::fromLocalFile("/x/a.txt"), nullptr}});
    tray.airDropEverything();
    EXPECT_EQ(log, QStringList {"Quillbeam: sharing to nearby devices unavailable for the dropped items"});
    EXPECT_EQ(levelTaps(), 0);

    // Installed after the first attempt, on the same controller, so the service has to be looked
    // up at each share and not once at the start.
    FakeShareService &share = installShare();
    // An empty list must not reach the service, even now that there is one.
    tray.airDrop({});
    EXPECT_TRUE(share.sent.isEmpty());
    tray.airDropEverything();
    ASSERT_EQ(share.sent.size(), 1);
    EXPECT_EQ(share.sent[0], (QList<QUrl> {QUrl::fromLocalFile("/x/b.txt"), QUrl::fromLocalFile("/x/a.txt")}));
    EXPECT_EQ(levelTaps(), 1);
}

// The extension is not counted. A stem of up to 16 characters stays whole; a longer one keeps its
// first 9 and last 5 around an ellipsis. "sixteen-chars-ok" has 16 and is kept,
// "seventeen-chars-x" has 17 and becomes "seventeen…ars-x".
TEST(TrayItemName, LongStemsAreCutInTheMiddleByCharacter)
{
    // Each family emoji is one character to the reader but three emoji with two joiners, eight
    // UTF-16 units. Counting units would pass 16 at the third family and cut through the middle of
    // one, so the last name must come back unchanged.
    const QList<std::pair<QString, QString>> cases {
        {"Screenshot 2024-05-01.png", "Screensho…05-01.png"},
        {"notes.txt", "notes.txt"},
        {"sixteen-chars-ok.md", "sixteen-chars-ok.md"},
        {"seventeen-chars-x", "seventeen…ars-x"},
        {"👩‍👩‍👧👩‍👩‍👧👩‍👩‍👧👩‍👩‍👧👩‍👩‍👧👩‍👩‍👧👩‍👩‍👧👩‍👩‍"
         "👧"
         "👩"
         "‍"
         "👩"
         "‍"
         "👧"
         "👩"
         "‍"
         "👩"
         "‍"
         "👧"
         "."
         "txt",
            "👩‍👩‍👧👩‍👩‍👧👩‍👩‍👧👩‍👩‍👧👩‍👩‍👧👩‍👩‍👧👩‍👩‍👧👩‍👩‍"
            "👧"
            "👩"
            "‍"
            "👩"
            "‍"
            "👧"
            "👩"
            "‍"
            "👩"
            "‍"
            "👧"
            "."
            "txt"},
    };
    for (const auto &[name, label] : cases) {
        const TrayItem item {QUuid::createUuid(), QUrl::fromLocalFile(QStringLiteral("/t/") + name), nullptr};
        EXPECT_EQ(item.shortName(), label) << name.toStdString();
    }
}

TEST_F(TrayStore, TheRenderFixtureListsThreeSamplesAndAnUnknownSymbolGivesAnEmptyPicture)
{
    TrayController &tray = TrayController::shared();
    QStringList asked;
    // Gives an empty image for the second symbol, as a drawing function would for a symbol it does
    // not know.
    tray.applyFixture([&asked](const QString &symbol) {
        asked << symbol;
        QImage drawn(8, 8, QImage::Format_ARGB32);
        drawn.fill(Qt::white);
        return symbol == QLatin1String("photo") ? QImage() : drawn;
    });
    EXPECT_EQ(asked, (QStringList {"doc.richtext", "photo", "film"}));
    ASSERT_EQ(tray.items().size(), 3);
    for (int i = 0; i < 3; ++i) {
        const TrayItem &item = tray.items().at(i);
        EXPECT_EQ(item.url, QUrl::fromLocalFile(QStringLiteral("/tmp/sample-%1").arg(i)));
        ASSERT_TRUE(item.thumbnail);
        // The pointer is set for all three, but the second holds an empty image. Code that shows a
        // thumbnail must therefore check isNull() as well as the pointer.
        EXPECT_EQ(item.thumbnail->isNull(), i == 1);
    }
    EXPECT_FALSE(QFileInfo::exists(trayFile(QStringLiteral("sample-0")))) << "only names; nothing is stored";
}

TEST_F(TrayStore, FifosDevicesAndSocketsAreNeitherCopiedNorListed)
{
    const QString fifo = home.file(QStringLiteral("pipe"));
    // Opening a FIFO for reading blocks until someone opens it for writing, and nobody does here,
    // so a copy that simply opened its source would never end.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString folder = home.file(QStringLiteral("Project"));
    makeFile(QStringLiteral("Project/notes.txt"), "notes");
    ASSERT_EQ(::mkfifo(QFile::encodeName(folder + QStringLiteral("/inner-pipe")).constData(), 0600), 0);

    TrayController &tray = TrayController::shared();
    // Nothing here may wait for a writer: the test would hang.
    EXPECT_EQ(
        addAndWait(tray,
            {QUrl::fromLocalFile(fifo), QUrl::fromLocalFile(QStringLiteral("/dev/null")), QUrl::fromLocalFile(folder)}),
        1);
    EXPECT_EQ(names(tray), QStringList {"Project"});
    // Two lines, for the pipe and for /dev/null. The pipe inside the folder is left out without
    // one, and the folder still counts as stored.
    EXPECT_EQ(log.filter(QStringLiteral("not a file or folder")).size(), 2) << log.join(u'\n').toStdString();
    EXPECT_TRUE(QFileInfo::exists(trayFile("Project/notes.txt")));
    EXPECT_FALSE(QFileInfo::exists(trayFile("Project/inner-pipe")));

    // Put there from outside: a FIFO, a link to one and a link to a device are not read.
    ASSERT_EQ(::mkfifo(QFile::encodeName(trayFile("in-tray-pipe")).constData(), 0600), 0);
    ASSERT_TRUE(QFile::link(fifo, trayFile("link-to-pipe")));
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), trayFile("link-to-zero")));
    // The counterpart to the two links above: a link is judged by what it leads to, so one to an
    // ordinary file is listed after the restart.
    ASSERT_TRUE(QFile::link(trayFile("Project/notes.txt"), trayFile("link-to-notes")));
    TrayController::resetSharedForTesting();
    QStringList restored = names(TrayController::shared());
    restored.sort();
    EXPECT_EQ(restored, (QStringList {"Project", "link-to-notes"}));
}

// A name without the hidden prefix promises a whole file. If the program dies in the middle of a
// copy, what is left is a hidden file that the restore does not list and a later start can clear
// away.
TEST_F(TrayStore, ACopyIsMadeUnderAHiddenNameAndOnlyACompleteOneTakesItsName)
{
    const QByteArray content(300 * 1024, 'q');
    const QString file = makeFile(QStringLiteral("big.bin"), content);
    // A copy a killed program left long ago, and one another program may be making now.
    putInTray(QStringLiteral(".quillbeam-copy-old"));
    // Age is what tells the two apart. This one is years old and is deleted at the start; the one
    // made next is new, might still be in use, and has to stay.
    touch(trayFile(".quillbeam-copy-old"), QStringLiteral("2020-01-01 00:00"));
    putInTray(QStringLiteral(".quillbeam-copy-now"));

    TrayController &tray = TrayController::shared();
    EXPECT_TRUE(names(tray).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(trayFile(".quillbeam-copy-old")));
    EXPECT_TRUE(QFileInfo::exists(trayFile(".quillbeam-copy-now")));

    // The same file twice in one drop: the second copy must see the name the first has just taken
    // and become "big 2.bin".
    EXPECT_EQ(addAndWait(tray, {QUrl::fromLocalFile(file), QUrl::fromLocalFile(file)}), 2);
    EXPECT_EQ(names(tray), (QStringList {"big 2.bin", "big.bin"}));
    for (const char *name : {"big.bin", "big 2.bin"}) {
        QFile copy(trayFile(QString::fromLatin1(name)));
        ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
        EXPECT_EQ(copy.readAll(), content) << name;
    }
    // Just the foreign file is left, so both finished copies gave up their hidden names instead of
    // leaving a second file behind.
    EXPECT_EQ(QDir(trayFile(QString())).entryList({QStringLiteral(".quillbeam-copy-*")}, QDir::Files | QDir::Hidden),
        QStringList {".quillbeam-copy-now"});
}

TEST_F(TrayStore, SvgAndPdfBombsAreStoppedPastTheirBudgetWhileAPictureBesideThemGetsItsThumbnail)
{
    // Takes bytes, unlike putInTray, and returns the path so the files can be found among the
    // items later.
    const auto put = [](const QString &name, const QByteArray &bytes) {
        QDir().mkpath(trayFile(QString()));
        QFile file(trayFile(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return trayFile(name);
    };
    // The two SVGs differ in colour, so their contents are not the same bytes. The third argument
    // of the budget and the sizes here belong together: change one and the drawings may finish
    // before they are stopped.
    const QStringList bombs {put(QStringLiteral("circles-1.svg"), DrawnBombs::svg(60000)),
        put(QStringLiteral("circles-2.svg"), DrawnBombs::svg(60000, "#a26")),
        put(QStringLiteral("fills.pdf"), DrawnBombs::pdf(3000000))};
    // A page of 1 × 4000 points is drawn fitted, not at a picture of a gigabyte.
    const QString tall = put(QStringLiteral("tall.pdf"), DrawnBombs::pdf(1, 1, 4000));
    const QString photo = redPictureInTray();
    const DesktopIconTheme theme;
    TrayController &tray = TrayController::shared();
    // Has to come before showThumbnails(), which starts the drawing.
    tray.setDrawnBudget({20000, 1, qint64(768) * 1024 * 1024});
    tray.showThumbnails(&tray, tray.items());
    const auto thumbnailOf = [&](const QString &path) -> std::shared_ptr<const QImage> {
        for (const TrayItem &item : tray.items()) {
            if (item.url.toLocalFile() == path)
                return item.thumbnail;
        }
        return nullptr;
    };
    ASSERT_TRUE(waitUntil([&] { return thumbnailOf(photo) != nullptr; }));
    EXPECT_EQ(qRed(thumbnailOf(photo)->pixel(5, 5)), 255);
    // Checked right after the photo has arrived, while the drawings still run. If they shared one
    // queue with the photo, it would have come in behind them.
    EXPECT_TRUE(tray.isMakingThumbnails()) << "the picture did not wait behind the drawings";

    // A longer limit than usual, because three drawings have to run into their budget before the
    // work is over.
    ASSERT_TRUE(waitUntil([&] { return !tray.isMakingThumbnails(); }, 120000));
    QCoreApplication::processEvents();
    for (const QString &bomb : bombs) {
        const QString name = QFileInfo(bomb).fileName();
        EXPECT_EQ(log.filter(QStringLiteral("the preview of %1 was stopped past its budget").arg(name)).size(), 1)
            << name.toStdString();
        // Being stopped counts as a failure and leaves the mark, or each later showing of the tray
        // would spend the whole budget again.
        EXPECT_TRUE(ThumbnailCache::hasFailed(bomb)) << "not tried again until it changes: " << name.toStdString();
        EXPECT_NE(thumbnailOf(bomb), nullptr) << "its file's icon: " << name.toStdString();
    }
    // The long narrow page holds a single fill and has to finish within the budget, so no line
    // about it may appear in the log.
    EXPECT_TRUE(log.filter(QStringLiteral("tall.pdf")).isEmpty()) << log.join(u'\n').toStdString();
}
