// The updater end to end in the test process: a local TLS feed, a key the test makes, a managed
// install in a temporary root. Also the release-note lines of an offer.
#include "model/AutoUpdater.h"
#include "core/LogFile.h"
#include "core/ReleaseNotes.h"
#include "model/UpdateFlow.h"
#include "platform/Platform.h"
#include "services/HttpJson.h"
#include "services/Settings.h"
#include "services/update/RefusedVersions.h"
#include "services/update/ReleaseVersion.h"
#include "services/update/UpdateWords.h"
#include "support/FakeWallClock.h"
#include "support/FakeDiskSpace.h"
#include "support/ManagedInstallTest.h"
#include "support/VirtualScheduler.h"
#include "support/Wait.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QLocale>
#include <QTemporaryDir>
#include <QTimeZone>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <unistd.h>

namespace {

using Kind = UpdateFlow::State::Kind;
using Choice = UpdateFlow::Choice;

// Upper limit in real milliseconds for work that goes over the local server. Waits end as soon as
// their condition holds, so only a failing test takes this long.
constexpr int kWaitMs = 20000;
// The version installed at the start of each test. It orders below 2026.0.2, which most tests
// offer, and above 2026.0.0.
const QString kCurrent = QStringLiteral("2026.0.1-beta");

// Adds to the managed install a way to drive a whole update and to read what it left: the states
// seen by the flow, the lines of the update log and the entries of the install root. Tests that
// stop at a question connect to the flow themselves.
class AutoUpdaterTest : public ManagedInstallTest
{
protected:
    AutoUpdaterTest()
        : ManagedInstallTest(kCurrent)
    {
    }

    // Serves `archive` for `version`, signed with `signer`, with a description of its changes.
    void offer(const QString &version, const QByteArray &archive, const ReleaseKey &signer, const QByteArray &signed_)
    {
        // This overload hides the base class's offer functions, which is why tests that want its
        // defaults call ManagedInstallTest::offer by its full name. The archive served and the
        // bytes signed are separate arguments, so a test can make them disagree.
        ManagedInstallTest::offer(version, archive, signer, signed_, QStringLiteral("<ul><li>Faster</li></ul>"));
    }

    // Checks as the user does and answers install at every question; the states seen on the way.
    QList<Kind> runCycle(AutoUpdater &updater)
    {
        QList<Kind> seen;
        UpdateFlow &flow = UpdateFlow::shared();
        // The flow is shared and outlives the updater, so the updater is the connection's context:
        // the slot goes away with it and cannot write to this call's list during a later case. It
        // is connected before checkNow() so that the first checking state is caught.
        QObject::connect(&flow, &UpdateFlow::stateChanged, &updater, [&] {
            const Kind kind = flow.state().kind;
            // Progress reports change the state many times within one kind. Repeats in a row are
            // merged, so a download with many fractions appears once in the list.
            if (seen.isEmpty() || seen.last() != kind)
                seen << kind;
            // The answer is queued and not given from inside the signal, so the flow has finished
            // announcing the question before the answer moves it on.
            if (kind == Kind::available || kind == Kind::readyToInstall)
                QMetaObject::invokeMethod(
                    &updater, [&flow] { flow.answer(Choice::install); }, Qt::QueuedConnection);
        });
        updater.checkNow();
        // The updater stays busy while a question is open, so this ends after the last step and
        // not at the first question. It needs an updater that exists; an install where updating is
        // disabled has none.
        waitUntil([&] { return !updater.updater()->isBusy(); }, kWaitMs);
        return seen;
    }

    static QString updateLogPath() { return LogFile::path(QString::fromLatin1(UpdateFlow::kLogFileName)); }

    // The update log's messages, time stamps dropped.
    static QStringList updateLog()
    {
        QFile file(updateLogPath());
        QStringList lines;
        if (file.open(QIODevice::ReadOnly)) {
            // A log line is a time stamp, two spaces and the message. Taking everything from field
            // 1 on keeps the whole message, even one that holds two spaces itself.
            for (const QString &line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
                lines << line.section(QStringLiteral("  "), 1);
        }
        return lines;
    }

    // Called between cases so that a line counted or read as the last one was written by the case
    // at hand.
    static void clearUpdateLog() { QFile::remove(updateLogPath()); }

    // What the root holds besides `current` and `versions`: any other entry is a left-over.
    QStringList rootEntries() const
    {
        // Hidden entries are included because the work folders of an update begin with a dot; a
        // plain listing would miss them.
        return QDir(root).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    }

    // The feed AutoUpdaterTest::offer serves for `archive` as `version`, signed with the test's key.
    QByteArray feedFor(const QString &version, const QByteArray &archive)
    {
        // The signature covers the bytes of the archive, not the feed, and travels as Base64. The
        // length lets the updater judge the disk space before it downloads.
        const QJsonObject item {{"version", version}, {"url", server.baseUrl() + QStringLiteral("/update.tar.gz")},
            {"length", archive.size()}, {"signature", QString::fromLatin1(key.sign(archive).toBase64())}};
        return QJsonDocument(QJsonObject {{"items", QJsonArray {item}}}).toJson();
    }
};

TEST_F(AutoUpdaterTest, UserCheckWalksFromCheckingToInstallingAndSwitchesCurrent)
{
    const QByteArray archive = makeTarGz(releaseEntries(QStringLiteral("2026.0.2")));
    offer(QStringLiteral("2026.0.2"), archive, key, archive);
    AutoUpdater updater(executableDir());
    ASSERT_TRUE(updater.updater()) << updater.disabledReason().toStdString();
    QStringList relaunches;
    // The recorder stands in for starting the new program, so the test process goes on and can
    // check what would have been started.
    updater.setRelaunch([&](const QString &program) { relaunches << program; });

    const QList<Kind> seen = runCycle(updater);
    // Both questions appear, one before the download and one before the switch. The list ends in
    // idle because the relaunch recorded here replaces nothing.
    EXPECT_EQ(seen,
        (QList<Kind> {Kind::checking, Kind::available, Kind::downloading, Kind::extracting, Kind::readyToInstall,
            Kind::installing, Kind::idle}));
    // The program is started through the current link and not through the version's own folder, so
    // the path stays the same from one version to the next.
    EXPECT_EQ(relaunches, QStringList {root + "/current/bin/quillbeam"});
    EXPECT_EQ(QFile::symLinkTarget(root + "/current"), root + "/versions/2026.0.2");
    EXPECT_EQ(updater.updateAvailable(), QStringLiteral("2026.0.2"));
    // The previous version stays; no work folder is left.
    EXPECT_EQ(QDir(root + "/versions").entryList(QDir::Dirs | QDir::NoDotAndDotDot),
        (QStringList {"2026.0.1-beta", "2026.0.2"}));
    // Work folders live directly in the root while an update runs; finding just these two entries
    // shows that each was removed or moved into place.
    EXPECT_EQ(QDir(root).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
        (QStringList {"current", "versions"}));
    // The request for the feed says nothing about who asks.
    for (const HttpRequest &request : server.requests()) {
        EXPECT_TRUE(request.header("cookie").isEmpty());
        EXPECT_TRUE(request.query.isEmpty());
    }
}

TEST_F(AutoUpdaterTest, RefusedUpdatesLeaveTheInstallAsItWas)
{
    const QString next = QStringLiteral("2026.0.2");
    // An absolute path in the temporary home, beyond the install, where an unpacker that obeyed
    // the entry's name would leave a file.
    const QString outside = home.file(QStringLiteral("outside"));
    const QByteArray sound = makeTarGz(releaseEntries(next));
    QByteArray flipped = sound;
    // One bit changes and the length does not, so a comparison of sizes cannot catch it; the
    // signature made over the unchanged bytes has to.
    flipped[flipped.size() / 2] = char(flipped[flipped.size() / 2] ^ 0x01);
    const ReleaseKey other;
    auto withExtra = [&](const ArchiveEntry &extra) {
        QList<ArchiveEntry> entries = releaseEntries(next);
        entries << extra;
        return makeTarGz(entries);
    };
    const struct Case
    {
        const char *name;
        QString version;
        QByteArray archive;
        // Empty means the archive is signed as it is served. The cases with odd entries therefore
        // carry a valid signature, and what refuses them is the check of their contents.
        QByteArray signedBytes;
        const ReleaseKey *signer;
        // An equal or older version is no failure: the check ends as up to date, and its archive
        // is not wanted.
        Kind end;
    } cases[] = {
        {"a flipped byte", next, flipped, sound, &key, Kind::failed},
        {"another key", next, sound, sound, &other, Kind::failed},
        {"an equal version", kCurrent, sound, sound, &key, Kind::upToDate},
        {"an older version", QStringLiteral("2026.0.0"), sound, sound, &key, Kind::upToDate},
        {"a ../ entry", next, withExtra(ArchiveEntry::file("../escaped", "x")), {}, &key, Kind::failed},
        {"an absolute entry", next, withExtra(ArchiveEntry::file(outside.toUtf8(), "x")), {}, &key, Kind::failed},
        {"a link to /", next, withExtra(ArchiveEntry::link("share/quillbeam-resources/root", "/")), {}, &key,
            Kind::failed},
        {"a link out of the tree", next, withExtra(ArchiveEntry::link("bin/up", "../../../..")), {}, &key,
            Kind::failed},
        {"a FIFO", next, withExtra({"bin/pipe", {}, ArchiveEntry::Kind::fifo, 0644}), {}, &key, Kind::failed},
        {"another version inside", next, makeTarGz(releaseEntries(QStringLiteral("2026.0.3"))), {}, &key, Kind::failed},
    };
    // Taken once before the loop. Each case must bring the tree back to this very sum, so a change
    // left by one case would also show in those after it.
    const QByteArray before = treeChecksum(root);
    for (const Case &c : cases) {
        // The flow is shared by the whole process; without the reset a case could read the end
        // state of the one before.
        UpdateFlow::resetSharedForTesting();
        offer(c.version, c.archive, *c.signer, c.signedBytes.isEmpty() ? c.archive : c.signedBytes);
        AutoUpdater updater(executableDir());
        ASSERT_TRUE(updater.updater());
        bool relaunched = false;
        updater.setRelaunch([&](const QString &) { relaunched = true; });
        runCycle(updater);
        EXPECT_EQ(UpdateFlow::shared().state().kind, c.end) << c.name;
        EXPECT_FALSE(relaunched) << c.name;
        EXPECT_EQ(treeChecksum(root), before) << c.name;
        EXPECT_FALSE(QFileInfo::exists(outside)) << c.name;
        // Unpacking happens in a folder directly below the root, so an entry named ../escaped
        // would land here.
        EXPECT_FALSE(QFileInfo::exists(root + "/escaped")) << c.name;
    }
}

TEST_F(AutoUpdaterTest, AReleaseThatCannotStartIsNeverInstalled)
{
    const QString next = QStringLiteral("2026.0.2");
    // Even the archive without a program names the right version, so what refuses it is the
    // missing program and not a wrong version.
    const ArchiveEntry version = ArchiveEntry::file("share/quillbeam-resources/VERSION", next.toUtf8() + '\n');
    const struct
    {
        const char *name;
        QList<ArchiveEntry> entries;
        // The wording tells the causes apart: a missing program, one that cannot be executed, one
        // that runs but gives no answer, and one that reports a failing status. An exit status of
        // 0 is not enough; the program must also answer.
        QString message;
    } cases[] = {
        {"no program", {version}, "The new version has no bin/quillbeam."},
        {"a program that is not executable", {ArchiveEntry::file("bin/quillbeam", kAnsweringProgram, 0644), version},
            "The new version's program cannot be run."},
        {"a program that exits at once", releaseEntries(next, "#!/bin/sh\nexit 0\n"),
            "The new version did not answer its self-check."},
        {"a program that fails its check", releaseEntries(next, "#!/bin/sh\nexit 3\n"),
            "The new version's self-check failed (status 3)."},
        {"a file that is no program", releaseEntries(next, "not a program\n"),
            "The new version's program cannot be run."},
    };
    const QByteArray before = treeChecksum(root);
    for (const auto &c : cases) {
        UpdateFlow::resetSharedForTesting();
        // Exactly one failure is expected in the log below, so the lines of the previous case have
        // to go.
        clearUpdateLog();
        const QByteArray archive = makeTarGz(c.entries);
        offer(next, archive, key, archive);
        AutoUpdater updater(executableDir());
        bool relaunched = false;
        updater.setRelaunch([&](const QString &) { relaunched = true; });
        const QList<Kind> seen = runCycle(updater);
        const UpdateFlow::State end = UpdateFlow::shared().state();
        EXPECT_EQ(end.kind, Kind::failed) << c.name;
        EXPECT_EQ(end.message, c.message) << c.name;
        // The self-check runs before the second question, so the user is never asked to install a
        // version that has already failed it.
        EXPECT_FALSE(seen.contains(Kind::readyToInstall)) << c.name;
        EXPECT_FALSE(relaunched) << c.name;
        EXPECT_EQ(treeChecksum(root), before) << c.name;
        EXPECT_EQ(QDir(root).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
            (QStringList {"current", "versions"}))
            << c.name;
        // The same failure must not be logged twice on its way from the updater to the flow.
        const QStringList failures = updateLog().filter(QStringLiteral("failed("));
        ASSERT_EQ(failures.size(), 1) << c.name;
        EXPECT_EQ(failures.first(), "failed(\"" + c.message + "\")") << c.name;
    }
}

TEST_F(AutoUpdaterTest, AnErrorPageIsNeverProgressAndTheFailureNamesItsStatus)
{
    const QString next = QStringLiteral("2026.0.2");
    const QByteArray archive = makeTarGz(releaseEntries(next));
    offer(next, archive, key, archive);
    for (const int status : {404, 500}) {
        UpdateFlow::resetSharedForTesting();
        // As long as the archive, so that a counted page would look like a whole download.
        server.route("/update.tar.gz", HttpResponse::withStatus(status, QByteArray(archive.size(), 'x')));
        AutoUpdater updater(executableDir());
        // Whole states are kept, not just their kinds, because the point here is whether a
        // downloading state carries a fraction.
        QList<UpdateFlow::State> states;
        QObject::connect(&UpdateFlow::shared(), &UpdateFlow::stateChanged, &updater,
            [&] { states << UpdateFlow::shared().state(); });
        runCycle(updater);
        // The downloading state itself may appear; it must not claim any progress while the body
        // being received is an error page.
        EXPECT_TRUE(std::none_of(states.begin(), states.end(), [](const UpdateFlow::State &s) {
            return s.kind == Kind::downloading && s.fraction;
        })) << status;
        EXPECT_EQ(UpdateFlow::shared().state(),
            UpdateFlow::State::failed(QStringLiteral("The download failed: the server answered %1.").arg(status)));
    }
}

TEST_F(AutoUpdaterTest, ARelaunchThatFailsPointsCurrentBackAtTheVersionThatRan)
{
    const QString next = QStringLiteral("2026.0.2");
    // The base class's version serves a complete, properly signed release, which is all this test
    // needs.
    ManagedInstallTest::offer(next);
    AutoUpdater updater(executableDir());
    QStringList relaunches;
    // The recorder reports no failure by itself; the test plays that part by calling
    // relaunchFailed() afterwards.
    updater.setRelaunch([&](const QString &program) { relaunches << program; });
    // Before any install there is nothing to go back to, and nothing moves.
    EXPECT_TRUE(updater.relaunchFailed(QStringLiteral("No such file or directory")).isEmpty());
    EXPECT_EQ(QFile::symLinkTarget(root + "/current"), root + "/versions/" + kCurrent);

    // From here the new version is installed and current points at it, so there is something to go
    // back from.
    runCycle(updater);
    ASSERT_EQ(QFile::symLinkTarget(root + "/current"), root + "/versions/" + next);
    ASSERT_EQ(relaunches.size(), 1);
    // The path returned names the old version's own folder and not the current link, so the caller
    // can start that version directly.
    EXPECT_EQ(
        updater.relaunchFailed(QStringLiteral("Exec format error")), root + "/versions/" + kCurrent + "/bin/quillbeam");
    EXPECT_EQ(QFile::symLinkTarget(root + "/current"), root + "/versions/" + kCurrent);
    EXPECT_EQ(
        updateLog().last(), "the new version did not start (Exec format error); went back to version " + kCurrent);

    // The version started again by the watcher points `current` back at itself.
    ASSERT_TRUE(ManagedInstall(root).switchTo(next, nullptr));
    // A static function, since the old version calls it as it starts, before it has an updater. It
    // finds the install and its own version from the folder it runs in, and moves current to that
    // version.
    AutoUpdater::wentBackAfterFailedRelaunch(executableDir(), QStringLiteral("it ended before it had started"));
    EXPECT_EQ(QFile::symLinkTarget(root + "/current"), root + "/versions/" + kCurrent);
    EXPECT_EQ(updateLog().last(),
        "the new version did not start (it ended before it had started); went back to version " + kCurrent);
}

TEST_F(AutoUpdaterTest, ATricklingFeedOrDownloadEndsAtItsDeadlineWhereTheUserSeesIt)
{
    const QString next = QStringLiteral("2026.0.2");
    const QByteArray archive = makeTarGz(releaseEntries(next));
    const QByteArray feed = feedFor(next, archive);
    const QString slowFeed = QStringLiteral("The update feed did not answer in time.");
    const QString slowDownload = QStringLiteral("The download took longer than 10 minutes and was stopped.");

    // A scheduled check on a feed that sends a byte now and then; the user's Check Now joins it.
    {
        // Deadlines run on this clock while the bytes still travel in real time, so minutes of
        // waiting cost nothing.
        ScopedVirtualScheduler clock;
        UpdateFlow::resetSharedForTesting();
        server.route("/feed.json", HttpResponse::drip(feed, 200));
        AutoUpdater updater(executableDir());
        updater.updater()->checkInBackground();
        // The background check is already under way and says nothing to the user. Asking now makes
        // that same check visible, so its failure is shown as well.
        updater.checkNow();
        EXPECT_TRUE(updater.isChecking());
        EXPECT_EQ(UpdateFlow::shared().state().kind, Kind::checking) << "the user sees the check";
        // The request must have reached the server before the clock jumps; otherwise the deadline
        // would not fall on an answer that has begun.
        ASSERT_TRUE(server.waitForRequests(1));
        clock->advance(SoftwareUpdater::kFeedDeadlineMs);
        EXPECT_EQ(UpdateFlow::shared().state(), UpdateFlow::State::failed(slowFeed));
        EXPECT_FALSE(updater.updater()->isBusy());
        // Lets the work that is due at this moment run before isChecking() is read.
        clock->runDue();
        EXPECT_FALSE(updater.isChecking());
        EXPECT_EQ(updateLog().last(), "failed(\"" + slowFeed + "\")");
        // Its pending clearing is on this clock.
        UpdateFlow::resetSharedForTesting();
    }

    // A download that trickles: its progress logged by the whole percent, then its deadline.
    {
        ScopedVirtualScheduler clock;
        UpdateFlow::resetSharedForTesting();
        clearUpdateLog();
        offer(next, archive, key, archive);
        // This replaces the route offer() has just set, so the feed stays quick and only the
        // archive trickles.
        server.route("/update.tar.gz", HttpResponse::drip(archive, 200, "application/gzip"));
        AutoUpdater updater(executableDir());
        UpdateFlow &flow = UpdateFlow::shared();
        updater.checkNow();
        ASSERT_TRUE(waitUntil([&] { return flow.state().kind == Kind::available; }, kWaitMs));
        flow.answer(Choice::install);
        // Waiting for a fraction makes sure that some of the archive has arrived. The deadline
        // then strikes in the middle of the download, and there is a partial file to clean up.
        ASSERT_TRUE(
            waitUntil([&] { return flow.state().kind == Kind::downloading && flow.state().fraction; }, kWaitMs));
        // One jump over the entire limit. Steady trickling does not extend it, because the limit
        // is on the whole download and not on the pause between bytes.
        clock->advance(SoftwareUpdater::kDownloadDeadlineMs);
        EXPECT_EQ(flow.state(), UpdateFlow::State::failed(slowDownload));
        EXPECT_EQ(rootEntries(), (QStringList {"current", "versions"})) << "the partial download is gone";
        EXPECT_EQ(updateLog().last(), "failed(\"" + slowDownload + "\")");
        UpdateFlow::resetSharedForTesting();
    }
}

TEST_F(AutoUpdaterTest, AFullDiskIsNamedWithTheRoomTheUpdateNeeds)
{
    const QString next = QStringLiteral("2026.0.2");
    QList<ArchiveEntry> entries = releaseEntries(next);
    // About 100 kB packed, 400 kB unpacked.
    QByteArray noise(100000, '\0');
    // Random bytes hardly compress, while the 300000 zeros shrink to almost nothing, which makes
    // the gap between packed and unpacked size. The fixed seed gives the same bytes on each run;
    // filling by 32-bit words takes a quarter of the byte count.
    QRandomGenerator(7).fillRange(reinterpret_cast<quint32 *>(noise.data()), noise.size() / 4);
    entries << ArchiveEntry::file("share/quillbeam-resources/noise", noise)
            << ArchiveEntry::file("share/quillbeam-resources/zeros", QByteArray(300000, '\0'));
    const QByteArray archive = makeTarGz(entries);
    qint64 unpacked = 0;
    for (const ArchiveEntry &entry : entries)
        unpacked += entry.data.size();
    // Guards for the two cases below: the space that is too small for unpacking must still hold
    // the archive with 10000 bytes to spare, and the archive must exceed 2500 bytes so that the
    // first figure stays positive.
    ASSERT_GT(unpacked - 150000, archive.size() + 10000);
    ASSERT_GT(archive.size(), 2500);
    const struct
    {
        const char *name;
        // The fake reports this same figure whenever it is asked. Free space 2500 bytes below the
        // archive's size gives "2.5 kB more", and 150000 below the unpacked size gives "150 kB
        // more", so a kB is 1000 bytes here.
        qint64 free;
        QString message;
        // Whether the archive is asked for at all. The length in the feed settles the first case
        // before any download; the unpacked size is known only once the archive is there.
        bool downloads;
    } cases[] = {
        {"no room for the download", archive.size() - 2500,
            "There is not enough free disk space for the update: it needs 2.5 kB more.", false},
        {"no room to unpack", unpacked - 150000,
            "There is not enough free disk space for the update: it needs 150 kB more.", true},
    };
    const QByteArray before = treeChecksum(root);
    for (const auto &c : cases) {
        UpdateFlow::resetSharedForTesting();
        clearUpdateLog();
        Platform::shared().install<DiskSpace>(std::make_unique<FakeDiskSpace>(c.free));
        offer(next, archive, key, archive);
        const qsizetype requests = server.requests().size();
        AutoUpdater updater(executableDir());
        runCycle(updater);
        EXPECT_EQ(UpdateFlow::shared().state(), UpdateFlow::State::failed(c.message)) << c.name;
        EXPECT_EQ(updateLog().last(), "failed(\"" + c.message + "\")") << c.name;
        // One request is the feed alone, two are the feed and the archive.
        EXPECT_EQ(server.requests().size() - requests, c.downloads ? 2 : 1) << c.name;
        EXPECT_EQ(treeChecksum(root), before) << c.name;
        EXPECT_EQ(rootEntries(), (QStringList {"current", "versions"})) << c.name;
    }
    // Takes the fake disk away again, since the platform is shared with the tests that follow.
    Platform::shared().clear();
}

// A download of unknown size on a small disk that it fills: the user learns the disk is full,
// with how much more is needed when the answer's head said how large the archive is, and no
// made-up figure when nothing did. The disk is a real tmpfs in a mount namespace of this thread.
TEST_F(AutoUpdaterTest, AnUnknownSizeDownloadThatFillsTheDiskGivesARealFigureOrNone)
{
    const QString small = home.file(QStringLiteral("small"));
    ASSERT_TRUE(QDir().mkpath(small));
    // Making the mounts private keeps the tmpfs from spreading to the rest of the system. Both
    // calls need privileges that many environments withhold, and then the test is skipped and does
    // not fail.
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        GTEST_SKIP() << "no mount namespace of its own here: " << std::strerror(errno);
    // 512 kB holds the small install but not the 3 MB download, so the disk really fills while the
    // archive is being written.
    ASSERT_EQ(::mount("tmpfs", QFile::encodeName(small).constData(), "tmpfs", 0, "size=512k"), 0)
        << std::strerror(errno);
    // The root is moved onto the small disk before anything asks for the program's folder, so both
    // the install and the download use it.
    root = small + QStringLiteral("/install");
    ASSERT_TRUE(makeManagedInstall(root, kCurrent));
    const QString next = QStringLiteral("2026.0.2");
    const qint64 whole = 3 * 1000 * 1000;
    // No length in the feed.
    const QJsonObject item {{"version", next}, {"url", server.baseUrl() + QStringLiteral("/update.tar.gz")},
        {"signature", QString::fromLatin1(key.sign("x").toBase64())}};
    // With no length in the feed there is nothing to compare with the free space beforehand, and
    // the download starts. The signature is made over other bytes, which does not matter: the disk
    // is full before there is a whole archive to verify.
    server.route("/feed.json", HttpResponse::json(QJsonDocument(QJsonObject {{"items", QJsonArray {item}}}).toJson()));
    const QByteArray before = treeChecksum(root);
    // First an answer that does not state its size, then one that does. The second alone gives the
    // updater a figure to work with.
    for (const bool announced : {false, true}) {
        UpdateFlow::resetSharedForTesting();
        server.route("/update.tar.gz", HttpResponse::huge(whole, announced));
        AutoUpdater updater(executableDir());
        runCycle(updater);
        const UpdateFlow::State state = UpdateFlow::shared().state();
        ASSERT_EQ(state.kind, Kind::failed) << announced;
        if (!announced) {
            EXPECT_EQ(state.message, "There is not enough free disk space for the update.");
        } else {
            // What is missing once the part received is gone: the whole less the room there is.
            static const QRegularExpression figure(
                QStringLiteral("^There is not enough free disk space for the update: it needs ([\\d.]+) MB more\\.$"));
            // The tmpfs has at most 524288 bytes, about 0.52 MB, and the install takes part of
            // that. Of the 3.0 MB needed, at least 2.47 MB are thus missing, and never more than
            // 3.0, hence the limits of 2.4 and 3.0.
            const QRegularExpressionMatch match = figure.match(state.message);
            ASSERT_TRUE(match.hasMatch()) << state.message.toStdString();
            EXPECT_GE(match.captured(1).toDouble(), 2.4) << state.message.toStdString();
            EXPECT_LE(match.captured(1).toDouble(), 3.0) << state.message.toStdString();
        }
        EXPECT_EQ(updateLog().last(), "failed(\"" + state.message + "\")") << "the log tells what the notch does";
        EXPECT_EQ(treeChecksum(root), before) << "the partial download is gone";
        EXPECT_EQ(rootEntries(), (QStringList {"current", "versions"}));
    }
    UpdateFlow::resetSharedForTesting();
    ::umount2(QFile::encodeName(small).constData(), MNT_DETACH);
}

// A download site hands the archive on, often to a mirror under another name: a chain of up to
// ten distinct addresses downloads once and whole, each address asked once.
TEST_F(AutoUpdaterTest, AnArchiveBehindAChainOfRedirectsDownloadsOnceAndWhole)
{
    const QString next = QStringLiteral("2026.0.2");
    const QString near = server.baseUrl();
    // The same server under another host name, so a hop can change its host without a second
    // server.
    const QString other = QStringLiteral("https://localhost:%1").arg(server.port());
    const struct
    {
        const char *name;
        int hops;
        QStringList hosts; // hop i is sent on to hosts[i % size]
    } chains[] = {
        {"two hops", 2, {near}},
        {"three hops", 3, {near}},
        {"nine hops", 9, {near}},
        {"ten hops, the most there may be", SoftwareUpdater::kMaxRedirects, {near}},
        {"three hops across host names", 3, {other, near}},
        {"nine hops across host names", 9, {other, near}},
    };
    for (const auto &chain : chains) {
        UpdateFlow::resetSharedForTesting();
        // Removes what the previous chain unpacked. The version is the same in each round, and the
        // marker read at the end has to come from this round's download.
        ManagedInstall(root).discard(next);
        QList<ArchiveEntry> entries = releaseEntries(next);
        // The chain's name goes into the archive, so each round has different bytes and the
        // unpacked file tells which archive was used.
        entries << ArchiveEntry::file("share/quillbeam-resources/chain", chain.name);
        const QByteArray archive = makeTarGz(entries);
        offer(next, archive, key, archive);
        // Holds the expected paths in order and also drives the set-up: its last entry is the
        // address that gets the next redirect. With two hops it grows to /feed.json,
        // /update.tar.gz, /hop/1 and /mirror/update.tar.gz.
        QList<QByteArray> expected {"/feed.json", "/update.tar.gz"};
        for (int hop = 1; hop <= chain.hops; ++hop) {
            const QByteArray to = hop == chain.hops ? QByteArray("/mirror/update.tar.gz") : "/hop/" + QByteArray::number(hop);
            // Odd hops answer 302 and even ones 301, so both kinds of redirect are followed within
            // a chain.
            HttpResponse response = HttpResponse::withStatus(hop % 2 ? 302 : 301);
            // With one host the index is always 0. With two, hop 1 takes index 1, hop 2 index 0
            // and hop 3 index 1 again, so the host name changes on the way.
            response.headers = {{"Location", (chain.hosts.at(hop % chain.hosts.size())).toUtf8() + to}};
            server.route(expected.last(), response);
            expected << to;
        }
        // The helper is used for its plain successful answer; the content type is then corrected
        // for an archive.
        HttpResponse body = HttpResponse::json(archive);
        body.contentType = "application/gzip";
        server.route("/mirror/update.tar.gz", body);
        const qsizetype before = server.requests().size();

        AutoUpdater updater(executableDir());
        UpdateFlow &flow = UpdateFlow::shared();
        // runCycle() would also agree to the installation. Here only the first question is
        // answered, so the update stops once the archive is unpacked.
        QObject::connect(&flow, &UpdateFlow::stateChanged, &updater, [&] {
            if (flow.state().kind == Kind::available)
                QMetaObject::invokeMethod(&updater, [&] { flow.answer(Choice::install); }, Qt::QueuedConnection);
        });
        updater.checkNow();
        // A failure ends the wait too, so a broken chain is reported with its message at once and
        // not as a timeout.
        ASSERT_TRUE(waitUntil(
            [&] { return flow.state().kind == Kind::readyToInstall || flow.state().kind == Kind::failed; }, kWaitMs))
            << chain.name;
        EXPECT_EQ(flow.state(), UpdateFlow::State::readyToInstall(next)) << chain.name << " "
                                                                          << flow.state().message.toStdString();
        QList<QByteArray> asked;
        for (const HttpRequest &request : server.requests().mid(before))
            asked << request.path;
        // Comparing the whole list proves both the order and that no address was asked twice.
        EXPECT_EQ(asked, expected) << chain.name;
        QFile unpacked(root + "/versions/" + next + "/share/quillbeam-resources/chain");
        ASSERT_TRUE(unpacked.open(QIODevice::ReadOnly)) << chain.name;
        EXPECT_EQ(unpacked.readAll(), QByteArray(chain.name));
        // Declining ends the cycle without switching current, so the next chain starts from the
        // same installed version.
        flow.answer(Choice::dismiss);
        ASSERT_TRUE(waitUntil([&] { return !updater.updater()->isBusy(); }, kWaitMs));
    }
}

// The feed itself may be handed on too: each address of its chain is asked once.
TEST_F(AutoUpdaterTest, AFeedBehindRedirectsIsReadOnceThroughItsChain)
{
    const QString next = QStringLiteral("2026.0.2");
    const QByteArray archive = makeTarGz(releaseEntries(next));
    const QString other = QStringLiteral("https://localhost:%1").arg(server.port());
    for (const int hops : {2, 3}) {
        UpdateFlow::resetSharedForTesting();
        QList<QByteArray> chain {"/feed.json"};
        // For two hops the chain is /feed.json, then /feed-hop-1 under the other host name, then
        // /feed-mirror.json under the first. Odd hops change to the other name and even ones come
        // back.
        for (int hop = 1; hop <= hops; ++hop) {
            const QByteArray to = hop == hops ? QByteArray("/feed-mirror.json") : "/feed-hop-" + QByteArray::number(hop);
            HttpResponse redirect = HttpResponse::withStatus(302);
            redirect.headers = {{"Location", ((hop % 2 ? other : server.baseUrl()) + QString::fromLatin1(to)).toUtf8()}};
            server.route(chain.last(), redirect);
            chain << to;
        }
        server.route("/feed-mirror.json", HttpResponse::json(feedFor(next, archive)));
        const qsizetype before = server.requests().size();
        AutoUpdater updater(executableDir());
        updater.checkNow();
        // The check is over once the question is shown, while the updater stays busy until it is
        // answered. That is why the loop waits for isBusy() only after dismissing.
        ASSERT_TRUE(waitUntil([&] { return !updater.isChecking(); }, kWaitMs)) << hops;
        EXPECT_EQ(UpdateFlow::shared().state().kind, Kind::available)
            << hops << " " << UpdateFlow::shared().state().message.toStdString();
        QList<QByteArray> asked;
        for (const HttpRequest &request : server.requests().mid(before))
            asked << request.path;
        EXPECT_EQ(asked, chain) << hops;
        UpdateFlow::shared().answer(Choice::dismiss);
        ASSERT_TRUE(waitUntil([&] { return !updater.updater()->isBusy(); }, kWaitMs));
    }
}

// Only an address asked before, or more than ten hops, is a loop; a hop from https to plain
// http is refused as such, before anything is asked there.
TEST_F(AutoUpdaterTest, ARedirectLoopOrAHopToPlainHttpSaysWhatHappened)
{
    const QString next = QStringLiteral("2026.0.2");
    // Answers any path over plain http and records it, so a hop followed by mistake shows up in
    // its list of requests.
    FakeHttpServer plain;
    ASSERT_TRUE(plain.isListening());
    plain.setDefault(HttpResponse::json("archive"));
    // A target that begins with a slash is put on the test's own server; anything else is taken as
    // a complete address.
    const auto redirect = [this](const QByteArray &from, const QString &to) {
        HttpResponse response = HttpResponse::withStatus(302);
        response.headers = {{"Location", (to.startsWith(QLatin1Char('/')) ? server.baseUrl() + to : to).toUtf8()}};
        server.route(from, response);
    };
    const struct
    {
        const char *name;
        // A function and not a ready response, because a case may need several routes and they
        // must be set after the ordinary offer.
        std::function<void()> serve;
        QString message;
    } cases[] = {
        {"to itself", [&] { redirect("/update.tar.gz", "/update.tar.gz"); }, UpdateWords::redirectLoop()},
        {"between two addresses",
            [&] {
                redirect("/update.tar.gz", "/elsewhere");
                redirect("/elsewhere", "/update.tar.gz");
            },
            UpdateWords::redirectLoop()},
        {"back to an address after others",
            [&] {
                redirect("/update.tar.gz", "/a");
                redirect("/a", "/b");
                redirect("/b", "/c");
                redirect("/c", "/a");
            },
            UpdateWords::redirectLoop()},
        {"on and on past ten hops",
            [&] {
                redirect("/update.tar.gz", "/hop-1");
                // Every address here is new, so no repeat gives the loop away and only the limit
                // on hops can stop it. The routes go on past that limit, so the chain does not
                // break off before it is reached.
                for (int hop = 1; hop <= SoftwareUpdater::kMaxRedirects + 1; ++hop)
                    redirect("/hop-" + QByteArray::number(hop), QStringLiteral("/hop-%1").arg(hop + 1));
            },
            UpdateWords::redirectLoop()},
        {"to plain http after a hop",
            [&] {
                redirect("/update.tar.gz", "/a");
                redirect("/a", plain.baseUrl() + QStringLiteral("/update.tar.gz"));
            },
            UpdateWords::redirectDowngraded()},
        {"to plain http on another host name",
            [&] { redirect("/update.tar.gz", QStringLiteral("http://localhost:%1/update.tar.gz").arg(plain.port())); },
            UpdateWords::redirectDowngraded()},
        {"to an address with a user name",
            [&] {
                // The address uses https on the same server, which leaves the user name as the
                // reason for refusing it.
                redirect("/update.tar.gz",
                    QStringLiteral("https://someone@127.0.0.1:%1/update.tar.gz").arg(server.port()));
            },
            UpdateWords::redirectRefused()},
    };
    for (const auto &c : cases) {
        UpdateFlow::resetSharedForTesting();
        ManagedInstallTest::offer(next);
        // Comes after the offer because it replaces the route to the archive that the offer has
        // set.
        c.serve();
        const qsizetype before = server.requests().size();
        AutoUpdater updater(executableDir());
        runCycle(updater);
        EXPECT_EQ(UpdateFlow::shared().state(), UpdateFlow::State::failed(c.message)) << c.name;
        EXPECT_EQ(updateLog().last(), "failed(\"" + c.message + "\")") << c.name;
        EXPECT_EQ(rootEntries(), (QStringList {"current", "versions"})) << c.name;
        // Each address is asked once at most, and none beyond the loop's second visit.
        QList<QByteArray> asked;
        for (const HttpRequest &request : server.requests().mid(before))
            asked << request.path;
        EXPECT_EQ(asked.count("/update.tar.gz"), 1) << c.name;
        // The longest run is the feed, the archive's address and ten hops, which makes 12, or the
        // limit plus 2.
        EXPECT_LE(asked.size(), SoftwareUpdater::kMaxRedirects + 2) << c.name;
        EXPECT_TRUE(plain.requests().isEmpty()) << c.name;
    }
}

// A feed that fails tells how: sent somewhere updates never come from, or kept going round;
// no such failure is blamed on the feed's content.
TEST_F(AutoUpdaterTest, AFeedThatCannotBeAskedSaysWhatHappened)
{
    FakeHttpServer plain;
    ASSERT_TRUE(plain.isListening());
    plain.setDefault(HttpResponse::json("{}"));
    // Builds a redirect to exactly the address given, so it can also name a scheme that no server
    // here speaks.
    const auto movedTo = [](const QString &to) {
        HttpResponse response = HttpResponse::withStatus(302);
        response.headers = {{"Location", to.toUtf8()}};
        return response;
    };
    const struct
    {
        const char *name;
        HttpResponse feed;
        // The texts separate three causes: a redirect that is refused or never ends, a server that
        // sends nothing usable as an answer, and an answer that arrives but does not hold a feed.
        QString message;
    } cases[] = {
        {"sent to plain http", movedTo(plain.baseUrl() + QStringLiteral("/feed.json")),
            "The update feed was sent on to an address updates never come from."},
        {"sent to a file", movedTo(QStringLiteral("file:///etc/passwd")),
            "The update feed was sent on to an address updates never come from."},
        {"sent to itself", movedTo(server.baseUrl() + QStringLiteral("/feed.json")),
            "The update feed's address kept redirecting."},
        {"no answer at all", HttpResponse::junk(), "The update feed could not be reached."},
        {"an answer that is no feed", HttpResponse::json("<html>"), "The update feed could not be read."},
    };
    for (const auto &c : cases) {
        UpdateFlow::resetSharedForTesting();
        clearUpdateLog();
        server.route("/feed.json", c.feed);
        AutoUpdater updater(executableDir());
        runCycle(updater);
        EXPECT_EQ(UpdateFlow::shared().state(), UpdateFlow::State::failed(c.message)) << c.name;
        EXPECT_EQ(updateLog().last(), "failed(\"" + c.message + "\")") << c.name;
        // The plain server has a reply ready for any path, so an empty list shows that the
        // redirect was refused before a connection was used.
        EXPECT_TRUE(plain.requests().isEmpty()) << c.name;
    }
}

TEST(UpdateWordsText, AFeedFailureNamesWhatHappened)
{
    EXPECT_EQ(UpdateWords::feedFailed(HttpJson::Error::TimedOut), UpdateWords::feedTooSlow());
    EXPECT_EQ(UpdateWords::feedFailed(HttpJson::Error::Transport), UpdateWords::feedUnreachable());
    // These four end before a feed has been received, so none may claim that the feed could not be
    // read.
    for (const HttpJson::Error error : {HttpJson::Error::TimedOut, HttpJson::Error::Transport,
             HttpJson::Error::RedirectLoop, HttpJson::Error::RedirectRefused})
        EXPECT_NE(UpdateWords::feedFailed(error), UpdateWords::feedUnreadable())
            << HttpJson::toString(error).toStdString();
    // Here something did arrive, but it was malformed or too large, and all three share the one
    // wording about the content.
    for (const HttpJson::Error error :
        {HttpJson::Error::Parse, HttpJson::Error::CannotParseResponse, HttpJson::Error::TooLarge})
        EXPECT_EQ(UpdateWords::feedFailed(error), UpdateWords::feedUnreadable())
            << HttpJson::toString(error).toStdString();
}

// A feed that answers 503 with a Retry-After: the user learns how long Quillbeam leaves it
// alone, which is no longer than it keeps whatever the service asked, and when the next check
// will ask it; nothing asks it before then.
TEST_F(AutoUpdaterTest, ABusyFeedIsToldWithTheWaitKeptAndTheNextCheck)
{
    ScopedVirtualScheduler clock;
    // The wall clock moves with the scheduler, so the moments named in the messages and the timers
    // behind them agree to the millisecond.
    ScopedWallClock wall(QDateTime(QDate(2026, 12, 17), QTime(10, 0), QTimeZone::utc()), &*clock);
    // The longest wait that is kept. An hour, a day and a date 66 minutes ahead all come out as
    // this value, while ten minutes lies below it and is kept as asked.
    const qint64 kept = HttpJson::kMaxRetryAfterSecs * 1000;
    // HTTP dates are in English and in GMT, so the C locale and UTC are used whatever the
    // machine's settings.
    const auto httpDate = [](const QDateTime &at) {
        return QLocale::c().toString(at.toUTC(), QStringLiteral("ddd, dd MMM yyyy hh:mm:ss")).toLatin1() + " GMT";
    };
    const struct
    {
        const char *name;
        QByteArray retryAfter; // empty: none named; "date": an HTTP date 66 minutes ahead
        bool automatic;
        // The wait expected to be kept, after the upper limit has been applied; nothing when the
        // answer names no time.
        std::optional<qint64> keptMs;
    } cases[] = {
        {"an hour asked, automatic checks off", "3600", false, kept},
        {"a day asked", "86400", false, kept},
        {"a date 66 minutes ahead", "date", false, kept},
        {"a day asked, automatic checks on", "86400", true, kept},
        {"ten minutes asked, automatic checks on", "600", true, 600 * 1000},
        {"no time named, automatic checks on", "", true, std::nullopt},
        {"no time named, automatic checks off", "", false, std::nullopt},
    };
    for (const auto &c : cases) {
        // The waits are remembered outside the updater, so a new updater alone would still leave
        // the feed alone because of the case before.
        HttpJson::resetRetryAftersForTesting();
        UpdateFlow::resetSharedForTesting();
        Settings::shared().setUpdateAutomaticChecks(c.automatic);
        // The date is worked out in each round, because earlier cases have moved the clock on.
        const QByteArray retryAfter
            = c.retryAfter == "date" ? httpDate(WallClock::current().addSecs(66 * 60)) : c.retryAfter;
        server.route("/feed.json",
            retryAfter.isEmpty() ? HttpResponse::withStatus(503) : HttpResponse::retryAfter(503, retryAfter));
        const qsizetype before = server.requests().size();
        AutoUpdater updater(executableDir());
        clock->runDue();
        // The first automatic check is counted from the updater's start, so this moment is the
        // base for the expected time below.
        const qint64 started = clock->nowMs();
        // Builds the expected message for a wait with so many milliseconds left. With ten minutes
        // kept, the first call compares 60000 with 600000 and names 10 minutes from now; halfway,
        // 60000 - 300000 is negative and the 300000 left win. With no wait kept, left is 0 and the
        // one minute counts.
        const auto told = [&](qint64 left) {
            std::optional<QDateTime> nextCheck;
            // The first automatic check is due a minute after the start, or once the wait is over.
            if (c.automatic)
                nextCheck = WallClock::current().addMSecs(
                    std::max(SoftwareUpdater::kFirstCheckDelayMs - (clock->nowMs() - started), left));
            return UpdateWords::feedBusy(c.keptMs ? std::optional(left) : std::nullopt, nextCheck, WallClock::current());
        };
        updater.checkNow();
        ASSERT_TRUE(waitUntil([&] { return !updater.updater()->isBusy(); }, kWaitMs)) << c.name;
        EXPECT_EQ(UpdateFlow::shared().state(), UpdateFlow::State::failed(told(c.keptMs.value_or(0)))) << c.name;
        EXPECT_EQ(updateLog().last(), "failed(\"" + told(c.keptMs.value_or(0)) + "\")") << c.name;
        if (c.keptMs) {
            EXPECT_TRUE(UpdateFlow::shared().state().message.contains(UpdateWords::waitText(*c.keptMs))) << c.name;
        }
        EXPECT_EQ(server.requests().size(), before + 1) << c.name;
        // Without a wait there is nothing to keep, so the steps below do not apply to this case.
        if (!c.keptMs) {
            HttpJson::resetRetryAftersForTesting();
            continue;
        }
        // Asked again halfway through: the wait left is told, and the feed is not asked.
        clock->advance(*c.keptMs / 2);
        // Subtracting, and not halving again, makes both parts add up to the whole wait even if it
        // were odd.
        const qint64 left = *c.keptMs - *c.keptMs / 2;
        updater.checkNow();
        ASSERT_TRUE(waitUntil([&] { return !updater.updater()->isBusy(); }, kWaitMs)) << c.name;
        EXPECT_EQ(UpdateFlow::shared().state(), UpdateFlow::State::failed(told(left))) << c.name;
        // The second check failed from the remembered wait alone: the message is shorter by the
        // time gone, yet the server has seen no new request.
        EXPECT_EQ(server.requests().size(), before + 1) << c.name;
        // An automatic check that falls due meanwhile waits for the end of it, then asks.
        clock->advance(left - 1);
        // One millisecond before the end the feed is still left alone, though the automatic check
        // was due long before.
        EXPECT_EQ(server.requests().size(), before + 1) << c.name;
        clock->advance(1);
        if (c.automatic) {
            // The count goes up by two in all: the user's first check and this automatic one.
            // Requests travel in real time, so the test has to wait for it to arrive.
            EXPECT_TRUE(server.waitForRequests(int(before) + 2)) << c.name;
        }
        ASSERT_TRUE(waitUntil([&] { return !updater.updater()->isBusy(); }, kWaitMs)) << c.name;
        HttpJson::resetRetryAftersForTesting();
    }
    UpdateFlow::resetSharedForTesting();
}

TEST(UpdateWordsText, ABusyFeedNamesTheWaitKeptNotTheWaitAsked)
{
    // The system's own time zone is used because the moments in the text are those a user reads on
    // the clock.
    const QDateTime now(QDate(2026, 12, 17), QTime(10, 0), QTimeZone::systemTimeZone());
    const qint64 hour = HttpJson::kMaxRetryAfterSecs * 1000;
    const QString withoutChecks = UpdateWords::feedBusy(hour, std::nullopt, now);
    const QString withChecks = UpdateWords::feedBusy(hour, now.addDays(1), now);
    for (const QString &text : {withoutChecks, withChecks}) {
        EXPECT_TRUE(text.contains(UpdateWords::waitText(hour))) << text.toStdString();
        // The wait kept can be shorter than the one the server wanted, so the text must not
        // present it as the time asked for.
        EXPECT_FALSE(text.contains(QStringLiteral("asked"))) << text.toStdString();
    }
    // Without automatic checks the text names the end of the wait; with them it names the next
    // check, here a day later and so put as tomorrow.
    EXPECT_TRUE(withoutChecks.contains(UpdateWords::momentText(now.addMSecs(hour), now)));
    EXPECT_TRUE(withChecks.contains(UpdateWords::momentText(now.addDays(1), now)));
    EXPECT_TRUE(UpdateWords::momentText(now.addDays(1), now).startsWith(QStringLiteral("tomorrow")));
}

TEST_F(AutoUpdaterTest, WhatAnInterruptedUpdateLeftIsRemovedAtTheNextStart)
{
    // Each name is a known prefix with six characters after it. The folder .unpack-notours further
    // down has seven, so it does not fit the pattern and has to stay.
    const QStringList leftOver {".download-a1B2c3", ".unpack-Zz9y8X", ".link-000000"};
    // Every left-over gets a nested folder with a file in it, so removing it takes more than
    // deleting an empty directory.
    for (const QString &name : leftOver) {
        ASSERT_TRUE(QDir().mkpath(root + "/" + name + "/share/quillbeam-resources"));
        QFile part(root + "/" + name + "/share/quillbeam-resources/part");
        ASSERT_TRUE(part.open(QIODevice::WriteOnly));
        part.write(QByteArray(4096, 'p'));
    }
    // One still held by an update running elsewhere, and a folder of someone else's naming.
    ASSERT_TRUE(QDir().mkpath(root + "/.unpack-HELD00"));
    ASSERT_TRUE(QDir().mkpath(root + "/.unpack-notours"));
    // A flock belongs to the open file description, so a lock taken through this descriptor also
    // holds against another open in the same process. It can therefore stand for an update running
    // elsewhere.
    const int held = ::open(QFile::encodeName(root + "/.unpack-HELD00").constData(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);

    AutoUpdater updater(executableDir());
    ASSERT_TRUE(updater.updater());
    // The listing comes right after construction, so the clearing has been done by the constructor
    // itself. The locked folder and the one with the other name remain.
    EXPECT_EQ(rootEntries(), (QStringList {".unpack-HELD00", ".unpack-notours", "current", "versions"}));
    ::close(held);
}

TEST_F(AutoUpdaterTest, AVersionThatDidNotStartIsToldOnceAndNeverOfferedAgain)
{
    const QString next = QStringLiteral("2026.0.2");
    ManagedInstallTest::offer(next);
    // The updater tells of the failed start from a scheduled task, so nothing appears until the
    // test runs what is due.
    ScopedVirtualScheduler clock;
    // Names both versions, since the user may have noticed the new one vanish and needs to know
    // which is running now.
    const QString told = "Version " + next + " could not start, so Quillbeam went back to version " + kCurrent + ".";
    // Not "nothing was changed": a version was installed and taken away again.
    const QString footer = "Version " + next + " was installed, then removed. This version keeps working.";
    const struct
    {
        const char *name;
        QString why;
        // Ends in this version started again in the new one's place.
        std::function<void(const QString &why)> goBack;
    } paths[] = {
        {"the new version ended before it had started: a watcher started this one",
            QStringLiteral("it ended before it had started"),
            [&](const QString &why) {
                // Puts the install in the state the watcher finds: current points at the version
                // that did not start. The old version then reads from that link which one failed.
                ASSERT_TRUE(ManagedInstall(root).switchTo(next, nullptr));
                AutoUpdater::wentBackAfterFailedRelaunch(executableDir(), why);
            }},
        {"the new version hung without showing its notch: the watcher ended it and started this one",
            QStringLiteral("it did not show its notch in time"),
            [&](const QString &why) {
                ASSERT_TRUE(ManagedInstall(root).switchTo(next, nullptr));
                AutoUpdater::wentBackAfterFailedRelaunch(executableDir(), why);
            }},
        {"the new version could not be started at all: the program that installed it went back",
            QStringLiteral("Exec format error"),
            [&](const QString &why) {
                // Goes through a real update, with a relaunch that does nothing, so that
                // relaunchFailed() has an installation to undo.
                AutoUpdater installer(executableDir());
                installer.setRelaunch([](const QString &) {});
                runCycle(installer);
                ASSERT_EQ(QFile::symLinkTarget(root + "/current"), root + "/versions/" + next);
                // Receives the name of the version that failed. It has to be handed on to
                // wentBackAfterFailedRelaunch(), because relaunchFailed() has already moved
                // current back and the link no longer tells.
                QString failed;
                ASSERT_FALSE(installer.relaunchFailed(why, &failed).isEmpty());
                // The old version would start as a new process with a fresh flow; the reset plays
                // that part.
                UpdateFlow::resetSharedForTesting();
                AutoUpdater::wentBackAfterFailedRelaunch(executableDir(), why, failed);
            }},
    };
    for (const auto &path : paths) {
        // Each path must write the refusal itself. A refusal left by the one before would also
        // keep the last path's update from being offered.
        QFile::remove(RefusedVersions::path());
        path.goBack(path.why);
        EXPECT_EQ(QFile::symLinkTarget(root + "/current"), root + "/versions/" + kCurrent) << path.name;
        EXPECT_EQ(RefusedVersions::read(), QStringList {next}) << path.name;
        EXPECT_FALSE(QFileInfo::exists(root + "/versions/" + next)) << path.name << ": the copy that failed is gone";
        // A new updater stands for the next start of the program. It finds the note of the failed
        // start and shows it once the scheduled work runs.
        AutoUpdater updater(executableDir());
        clock->runDue();
        EXPECT_EQ(UpdateFlow::shared().state(), UpdateFlow::State::failed(told, footer)) << path.name;
        // The order in the log matters: first the return to the old version, then the message
        // shown to the user.
        EXPECT_EQ(updateLog().mid(updateLog().size() - 2),
            (QStringList {"the new version did not start (" + path.why + "); went back to version " + kCurrent,
                "failed(\"" + told + "\")"}))
            << path.name;
        UpdateFlow::resetSharedForTesting();
    }
    {
        // One more start: the version is still on the refused list, but the message has been used
        // up.
        AutoUpdater updater(executableDir());
        clock->runDue();
        EXPECT_EQ(UpdateFlow::shared().state().kind, Kind::idle) << "told once";

        // A scheduled check passes it by in silence; the user's check says why there is nothing,
        // and the user who asks again (Try Again) gets it offered: the refusal may have been
        // wrong, say when the new version was ended from outside as it started.
        updater.updater()->checkInBackground();
        ASSERT_TRUE(waitUntil([&] { return !updater.updater()->isBusy(); }, kWaitMs));
        EXPECT_EQ(UpdateFlow::shared().state().kind, Kind::idle);
        QList<Kind> seen;
        QObject::connect(&UpdateFlow::shared(), &UpdateFlow::stateChanged, &updater,
            [&] { seen << UpdateFlow::shared().state().kind; });
        // The same feed gives the user an explanation where the background check stayed idle, and
        // still no offer.
        updater.checkNow();
        ASSERT_TRUE(waitUntil([&] { return !updater.updater()->isBusy(); }, kWaitMs));
        EXPECT_FALSE(seen.contains(Kind::available));
        EXPECT_EQ(UpdateFlow::shared().state(),
            UpdateFlow::State::failed(
                "Version " + next + " could not start on this computer last time. Try Again offers it once more."));
        // Meanwhile the feed names a mended archive of the same version. Try Again offers it, and
        // installing downloads and checks that archive: the copy that failed is never reused.
        QList<ArchiveEntry> mended = releaseEntries(next);
        mended << ArchiveEntry::file("share/quillbeam-resources/mended", "yes");
        const QByteArray archive = makeTarGz(mended);
        offer(next, archive, key, archive);
        const qsizetype before = server.requests().size();
        // Emptied so that the downloading and extracting found below can only come from Try Again.
        seen.clear();
        UpdateFlow::shared().tryAgain();
        // Either question would end this wait; the next line then requires the one before the
        // download, which shows that no old copy was taken as ready.
        ASSERT_TRUE(waitUntil([&] { return UpdateFlow::shared().state().awaitsAnswer(); }, kWaitMs));
        EXPECT_EQ(UpdateFlow::shared().state().kind, Kind::available);
        EXPECT_EQ(UpdateFlow::shared().version(), next);
        UpdateFlow::shared().answer(Choice::install);
        ASSERT_TRUE(waitUntil([&] { return UpdateFlow::shared().state().kind == Kind::readyToInstall; }, kWaitMs))
            << UpdateFlow::shared().state().message.toStdString();
        EXPECT_TRUE(seen.contains(Kind::downloading));
        EXPECT_TRUE(seen.contains(Kind::extracting));
        QList<QByteArray> asked;
        for (const HttpRequest &request : server.requests().mid(before))
            asked << request.path;
        EXPECT_EQ(asked, (QList<QByteArray> {"/feed.json", "/update.tar.gz"}));
        // This file is in the mended archive alone, so its presence proves which archive was
        // unpacked.
        EXPECT_TRUE(QFileInfo::exists(root + "/versions/" + next + "/share/quillbeam-resources/mended"));
        UpdateFlow::shared().answer(Choice::dismiss);
        ASSERT_TRUE(waitUntil([&] { return !updater.updater()->isBusy(); }, kWaitMs));
    }

    // Once it has started after all, it is refused no more; the update log says it runs.
    AutoUpdater::relaunchConfirmed(root + "/versions/" + next + "/bin");
    // The refusal is lifted by the version's own report that it runs, found from the folder it was
    // started in.
    EXPECT_TRUE(RefusedVersions::read().isEmpty());
    EXPECT_EQ(updateLog().last(), "version " + next + " started");
    // Put back on purpose: the newer version below must be offered while this one is still
    // refused, so the refusal has to go by the version and not block updates as a whole.
    ASSERT_TRUE(RefusedVersions::add(next, nullptr));

    // A newer version is offered as ever.
    ManagedInstallTest::offer(QStringLiteral("2026.0.3"));
    UpdateFlow::resetSharedForTesting();
    AutoUpdater again(executableDir());
    QList<Kind> offered;
    QObject::connect(&UpdateFlow::shared(), &UpdateFlow::stateChanged, &again,
        [&] { offered << UpdateFlow::shared().state().kind; });
    again.checkNow();
    ASSERT_TRUE(waitUntil([&] { return offered.contains(Kind::available); }, kWaitMs));
    EXPECT_EQ(UpdateFlow::shared().version(), QStringLiteral("2026.0.3"));
}

// A version unpacked earlier and not installed waits in its folder; it is ready at once only
// for the very archive it was unpacked from. Another archive of that version is downloaded.
TEST_F(AutoUpdaterTest, AnUnpackedVersionIsReusedOnlyForTheArchiveItCameFrom)
{
    const QString next = QStringLiteral("2026.0.2");
    // Two archives of one version with different bytes, each leaving a mark by which the unpacked
    // folder can be told.
    const auto build = [&](const QByteArray &mark) {
        QList<ArchiveEntry> entries = releaseEntries(next);
        entries << ArchiveEntry::file("share/quillbeam-resources/build", mark);
        return makeTarGz(entries);
    };
    const QByteArray first = build("first");
    const QByteArray second = build("second");
    // Unpacked from the first archive, then left at the question.
    offer(next, first, key, first);
    {
        // Agrees to the download but not to the installation, so the version lies unpacked in its
        // folder while current still points at the old one.
        AutoUpdater updater(executableDir());
        UpdateFlow &flow = UpdateFlow::shared();
        updater.checkNow();
        ASSERT_TRUE(waitUntil([&] { return flow.state().kind == Kind::available; }, kWaitMs));
        flow.answer(Choice::install);
        ASSERT_TRUE(waitUntil([&] { return flow.state().kind == Kind::readyToInstall; }, kWaitMs));
        flow.answer(Choice::dismiss);
        ASSERT_TRUE(waitUntil([&] { return !updater.updater()->isBusy(); }, kWaitMs));
    }
    // The cases depend on their order, as each works on the folder the one before left. The first
    // finds it unpacked from the same archive; the second replaces it; the third offers the first
    // archive again, but by then the folder holds the second, so it has to be downloaded once
    // more.
    const struct
    {
        const char *name;
        QByteArray archive;
        Kind offered;
        QByteArray unpacked; // what the version's folder holds once it is ready
    } cases[] = {
        {"the same archive", first, Kind::readyToInstall, "first"},
        {"another archive of the same version", second, Kind::available, "second"},
        {"the first archive again, after the second was unpacked", first, Kind::available, "first"},
    };
    for (const auto &c : cases) {
        UpdateFlow::resetSharedForTesting();
        offer(next, c.archive, key, c.archive);
        const qsizetype before = server.requests().size();
        AutoUpdater updater(executableDir());
        UpdateFlow &flow = UpdateFlow::shared();
        updater.checkNow();
        // Waits for whichever question comes, since that is what differs: readyToInstall when the
        // folder can be used, available when a download is needed.
        ASSERT_TRUE(waitUntil([&] { return flow.state().awaitsAnswer(); }, kWaitMs)) << c.name;
        EXPECT_EQ(flow.state().kind, c.offered) << c.name;
        if (flow.state().kind == Kind::available) {
            flow.answer(Choice::install);
            ASSERT_TRUE(waitUntil([&] { return flow.state().kind == Kind::readyToInstall; }, kWaitMs)) << c.name;
        }
        // When the folder is reused the feed is the only request; otherwise the archive is fetched
        // as well.
        EXPECT_EQ(server.requests().size() - before, c.offered == Kind::available ? 2 : 1) << c.name;
        QFile build(root + "/versions/" + next + "/share/quillbeam-resources/build");
        ASSERT_TRUE(build.open(QIODevice::ReadOnly)) << c.name;
        EXPECT_EQ(build.readAll(), c.unpacked) << c.name;
        flow.answer(Choice::dismiss);
        ASSERT_TRUE(waitUntil([&] { return !updater.updater()->isBusy(); }, kWaitMs));
    }
}

TEST_F(AutoUpdaterTest, NoUpdaterWithoutAFeedAKeyOrAManagedInstall)
{
    // Each row breaks one condition and leaves the others in order as far as they are reached, so
    // the reason given belongs to that condition.
    const struct
    {
        const char *name;
        QString feed;
        // The word "key" stands for the test's real public key, which is put in when the settings
        // are made. The short key is valid Base64 but 31 bytes long, one less than an Ed25519
        // public key has.
        QString key;
        QString executableDir;
        QString reason;
    } cases[] = {
        {"no feed", {}, "key", executableDir(), "No update feed is configured."},
        {"plain http elsewhere", "http://example.com/feed.json", "key", executableDir(),
            "The update feed address is not https."},
        {"no key", server.baseUrl(), {}, executableDir(), "No update key is configured."},
        {"a short key", server.baseUrl(), QString::fromLatin1(QByteArray(31, 'k').toBase64()), executableDir(),
            "The update key is not a Base64 Ed25519 public key."},
        {"not managed", server.baseUrl(), QString::fromLatin1(key.publicKey().toBase64()), home.path(),
            "Quillbeam cannot update itself: it is not running from a managed install "
            "(<root>/versions/<version>/bin)."},
    };
    for (const auto &c : cases) {
        Settings::shared().setUpdateFeedURL(c.feed);
        Settings::shared().setUpdatePublicKey(
            c.key == QLatin1String("key") ? QString::fromLatin1(key.publicKey().toBase64()) : c.key);
        AutoUpdater updater(c.executableDir);
        EXPECT_EQ(updater.updater(), nullptr) << c.name;
        EXPECT_EQ(updater.disabledReason(), c.reason) << c.name;
        // Asking for a check must do nothing when there is no updater to carry it out.
        updater.checkNow();
        EXPECT_FALSE(updater.isChecking()) << c.name;
    }
}

TEST(AutoUpdaterNotes, LinesComeFromBuiltInNotesElseTheDescription)
{
    // Version 3.0 has built-in notes with two highlights and two further entries. The lines take
    // the highlights first and stop at three, which gives Snap, Tray and Weather and leaves out
    // Stocks.
    ReleaseNotesEntry entry;
    entry.version = QStringLiteral("3.0");
    entry.highlights = {{QStringLiteral("Snap"), {}, {}}, {QStringLiteral("Tray"), {}, {}}};
    entry.alsoNew = {{QStringLiteral("Weather"), {}, {}}, {QStringLiteral("Stocks"), {}, {}}};
    ReleaseNotes::setEntriesForTesting(QList<ReleaseNotesEntry> {entry});
    const auto item = [](const QString &version, const QString &description) {
        UpdateItem it;
        it.version = version;
        it.description = description;
        return it;
    };
    // A version without built-in notes falls back on the feed's description: the text of its list
    // items, in any letter case and without inner tags, blank ones dropped, three at most. Without
    // list items the whole text is one line, and nothing readable gives no lines.
    const struct
    {
        UpdateItem item;
        QStringList lines;
    } cases[] = {
        {item("3.0", "<li>ignored</li>"), {"Snap", "Tray", "Weather"}},
        {item("3.1", "<ul><li>Faster <b>sync</b></li><li>   </li><LI class=x>Fish &amp; chips</li></ul>"),
            {"Faster sync", "Fish & chips"}},
        // An entity whose ampersand is itself an entity is decoded twice.
        {item("3.1", "<li>a &amp;lt; b&nbsp;&#39;c&#39; &quot;d&quot;</li>"), {"a < b 'c' \"d\""}},
        {item("3.1", "<ul><li>a</li><li>b</li><li>c</li><li>d</li></ul>"), {"a", "b", "c"}},
        {item("3.1", "<li>multi\nline</li>"), {"multi line"}},
        {item("3.1", "<p>One paragraph &lt;here&gt;.</p>"), {"One paragraph <here>."}},
        {item("3.1", ""), {}},
        {item("3.1", "<li> </li>"), {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(AutoUpdater::notes(c.item), c.lines) << c.item.description.toStdString();
    // Ends the override, so later tests see the real notes again.
    ReleaseNotes::setEntriesForTesting(std::nullopt);
    // An invalid pattern gives an empty list and no error.
    EXPECT_TRUE(AutoUpdater::matches(QStringLiteral("(unclosed"), QStringLiteral("x")).isEmpty());
}

TEST(ReleaseVersionNames, OrderAndSafeNames)
{
    // A pre-release comes before its release, and pre-releases compare by name. Number parts
    // compare as numbers, so 10 is above 9 where text would put it below; a missing part counts as
    // 0, and what follows a plus is ignored.
    const struct
    {
        const char *a;
        const char *b;
        int order;
    } orders[] = {
        {"2026.0.1-beta", "2026.0.1", -1},
        {"2026.0.2", "2026.0.1", 1},
        {"2026.0.10", "2026.0.9", 1},
        {"1.0", "1.0.0", 0},
        {"1.0-alpha", "1.0-beta", -1},
        {"1.0+5", "1.0", 0},
    };
    for (const auto &o : orders) {
        const int c = ReleaseVersion::compare(QString::fromLatin1(o.a), QString::fromLatin1(o.b));
        // Reduces the result to its sign, because compare() promises an order and not a particular
        // size: 7 becomes 1 - 0 = 1 and -7 becomes 0 - 1 = -1.
        EXPECT_EQ((c > 0) - (c < 0), o.order) << o.a << " vs " << o.b;
    }
    // A version names a folder below versions, so its text has to be usable as exactly one path
    // part.
    for (const char *good : {"2026.0.2", "1.0-beta+3", "a"})
        EXPECT_TRUE(ReleaseVersion::isSafeName(QString::fromLatin1(good))) << good;
    // Refused are an empty name, a leading dot or dash, two dots in a row, a slash, a space and a
    // line break, even one at the very end, which a pattern closed with a dollar sign can let
    // through.
    for (const char *bad : {"", ".hidden", "1..2", "../x", "1/2", "-rf", "1 0", "v1\n"})
        EXPECT_FALSE(ReleaseVersion::isSafeName(QString::fromLatin1(bad))) << bad;
}

} // namespace
