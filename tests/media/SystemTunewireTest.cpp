// The bridge supervisor: line decoding, the process's life and relaunch waits, against a
// fake bridge script run by the real perl.
#include "services/SystemTunewire.h"
#include "core/Log.h"
#include "core/TextBounds.h"
#include "support/FakeBridge.h"
#include "support/TestEnvironment.h"
#include "support/VirtualScheduler.h"
#include "support/Wait.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// One complete object without a line feed at its end. The two raw strings are joined by the
// compiler, and tests that need more keys insert them before the closing brace.
const QByteArray kFullLine = R"({"type":"nowPlaying","title":"Song","artist":"Artist","album":"Album",)"
                             R"("duration":200.000,"elapsed":12.500,"playing":true,"pid":4242})";

class SystemTunewireTest : public ::testing::Test
{
protected:
    SystemTunewireTest()
    {
        // The sink captures this fixture, so the destructor has to replace it. Otherwise a later
        // log line would write into a list that no longer exists.
        Log::setSink([this](Log::Level, const QString &line) { logLines << line; });
    }
    ~SystemTunewireTest() override { Log::setSink({}); }

    // Starts a supervisor over `locations`, collecting its records.
    std::unique_ptr<SystemTunewire> start(const SystemTunewire::Locations &locations)
    {
        auto tunewire = std::make_unique<SystemTunewire>(locations);
        // The callback writes into the fixture's list. Tests keep the returned supervisor in a
        // local variable, so it is gone before the list is.
        tunewire->start([this](const SystemNowPlaying &record) { records << record; });
        return tunewire;
    }

    // Relaunch waits pass only when a test advances this clock. The bridge process itself runs in
    // real time, which is why tests use waitUntil for its output and exits, and advance for the
    // waits.
    ScopedVirtualScheduler scheduler;
    QStringList logLines;
    QList<SystemNowPlaying> records;
};

} // namespace

TEST(SystemNowPlaying, DecodesTheFullAndTheEmptyForm)
{
    // The text is appended after the closing brace, so a whole object is followed by more
    // characters, and the line must be refused as a whole.
    const auto full = SystemNowPlaying::decode(kFullLine + R"(,"artwork":"AAEC"})");
    EXPECT_FALSE(full) << "not an object";
    QByteArray withArtwork = kFullLine;
    // Inserting at size minus one places the new key just before the closing brace, which keeps
    // the line a single object.
    withArtwork.insert(withArtwork.size() - 1, R"(,"artwork":"AAEC")");
    const auto record = SystemNowPlaying::decode(withArtwork);
    ASSERT_TRUE(record);
    SystemNowPlaying expected;
    expected.title = QStringLiteral("Song");
    expected.artist = QStringLiteral("Artist");
    expected.album = QStringLiteral("Album");
    expected.duration = 200;
    expected.elapsed = 12.5;
    expected.playing = true;
    expected.pid = 4242;
    expected.artwork = QStringLiteral("AAEC");
    EXPECT_EQ(*record, expected);

    // The empty form is a valid record with its flag set, not a failed decode, so a caller can
    // tell "nothing is playing" from a broken line.
    const auto empty = SystemNowPlaying::decode(R"({"type":"nowPlaying","empty":true})");
    ASSERT_TRUE(empty);
    SystemNowPlaying emptyRecord;
    emptyRecord.empty = true;
    EXPECT_EQ(*empty, emptyRecord);
}

TEST(SystemNowPlaying, DropsLinesWithAKnownKeyOfAnotherType)
{
    struct Case
    {
        const char *line;
        bool decodes;
    };
    // One known key of the wrong type spoils the whole line, while unknown keys are ignored;
    // "type" is not checked either, as the row with 5 shows. A pid must be a whole number, so 7.0
    // passes and 1.5 does not. A null counts as a missing key. The outermost value must be an
    // object, so even an array around a good one is refused.
    const Case cases[] = {
        {R"({"title":"a","pid":"7"})", false},
        {R"({"title":"a","pid":1.5})", false},
        {R"({"title":"a","pid":7.0})", true},
        {R"({"title":"a","playing":"yes"})", false},
        {R"({"title":"a","duration":"3"})", false},
        {R"({"title":7})", false},
        {R"({"title":"a","colour":"red","type":5})", true},
        {R"({"title":"a","album":null})", true},
        {R"([{"title":"a"}])", false},
        {R"({"title":"a")", false},
        {"not json", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(SystemNowPlaying::decode(c.line).has_value(), c.decodes) << c.line;
}

TEST_F(SystemTunewireTest, TheFirstRecordArrivesWithoutAnyCommand)
{
    FakeBridge bridge(kFullLine);
    auto tunewire = start(bridge.locations());
    ASSERT_TRUE(tunewire->isAvailable());
    ASSERT_TRUE(waitUntil([&] { return !records.isEmpty(); }));
    EXPECT_EQ(records.first().title, QStringLiteral("Song"));
    EXPECT_EQ(records.first().pid, 4242);
    // Proves that the record came from the bridge by itself: the supervisor had written no command
    // up to then.
    EXPECT_TRUE(bridge.commands().isEmpty());
}

TEST_F(SystemTunewireTest, AHeldBridgeLaunchesAtItsReleaseAndAnEndedOneNever)
{
    FakeBridge bridge(kFullLine);
    SystemTunewire tunewire(bridge.locations());
    // A hold put on before the start keeps the callback but launches no process, so the process id
    // stays 0. The release then does the delayed launch at once, without waiting for the
    // scheduler.
    tunewire.hold();
    tunewire.start([this](const SystemNowPlaying &record) { records << record; });
    EXPECT_FALSE(tunewire.isAvailable());
    EXPECT_EQ(tunewire.processId(), 0);
    tunewire.release();
    ASSERT_TRUE(tunewire.isAvailable());
    const qint64 launched = tunewire.processId();
    ASSERT_TRUE(waitUntil([&] { return !records.isEmpty(); }));
    EXPECT_EQ(records.first().title, QStringLiteral("Song"));
    tunewire.release();
    EXPECT_EQ(tunewire.processId(), launched) << "a second release launches nothing more";

    // Released without a start, a bridge launches at its start; ended while held, never.
    SystemTunewire unstarted(bridge.locations());
    // Hold and release before any start cancel each other out, and the release alone launches
    // nothing, because there is no callback to serve yet.
    unstarted.hold();
    unstarted.release();
    EXPECT_FALSE(unstarted.isAvailable());
    unstarted.start([](const SystemNowPlaying &) {});
    EXPECT_TRUE(unstarted.isAvailable());
    SystemTunewire ended(bridge.locations());
    ended.hold();
    ended.start([](const SystemNowPlaying &) {});
    // Ending drops the start that was waiting for the release, so the release after it finds
    // nothing to launch.
    ended.end();
    ended.release();
    EXPECT_FALSE(ended.isAvailable());
    EXPECT_EQ(ended.processId(), 0);
}

TEST_F(SystemTunewireTest, LinesAreSplitAtLineFeedsWhateverTheChunks)
{
    FakeBridge bridge;
    auto tunewire = start(bridge.locations());
    // This chunk holds two good lines, an empty one, one refused for its text pid, and the
    // beginning of another. That beginning, {"tit, must stay in the buffer until its line feed
    // arrives.
    tunewire->send(
        FakeBridge::emitCommand("{\"title\":\"a\"}\n\n{\"title\":\"x\",\"pid\":\"7\"}\n{\"title\":\"b\"}\n{\"tit"));
    ASSERT_TRUE(waitUntil([&] { return records.size() == 2; }));
    EXPECT_EQ(records[0].title, QStringLiteral("a"));
    EXPECT_EQ(records[1].title, QStringLiteral("b")) << "the empty line and the text pid were dropped";

    // Completes the kept beginning to {"title":"c"}. If a chunk's rest were dropped or decoded
    // early, the third record would never come.
    tunewire->send(FakeBridge::emitCommand("le\":\"c\"}\n"));
    ASSERT_TRUE(waitUntil([&] { return records.size() == 3; }));
    EXPECT_EQ(records[2].title, QStringLiteral("c"));
}

TEST_F(SystemTunewireTest, ATrackWithAnEndlessTitleShowsCut)
{
    // Ten megabytes of title: the track still shows, its title cut.
    FakeBridge bridge;
    auto tunewire = start(bridge.locations());
    // The title alone is 10,000,000 bytes, so the line arrives in many pieces and must be gathered
    // whole before it can be decoded. The wait below has a far larger limit for this reason.
    const QByteArray huge
        = "{\"title\":\"" + QByteArray(10 * 1000 * 1000, 'x') + "\",\"artist\":\"Band\",\"playing\":true}\n";
    tunewire->send(FakeBridge::emitCommand(huge + "{\"title\":\"after\"}\n"));
    ASSERT_TRUE(waitUntil([&] { return records.size() == 2; }, 20000));
    ASSERT_TRUE(records[0].title);
    // Each x is one cluster, so the expected title is simply as many of them as a name may hold,
    // with no mark for the cut.
    EXPECT_EQ(*records[0].title, QString(TextBounds::maxClusters(TextBounds::Kind::Name), u'x'));
    EXPECT_EQ(records[0].artist, QStringLiteral("Band"));
    EXPECT_EQ(records[0].playing, true);
    // The line after the huge one shows that splitting goes on normally and nothing of the long
    // title leaks into the next record.
    EXPECT_EQ(records[1].title, QStringLiteral("after"));
}

TEST_F(SystemTunewireTest, CommandsAreWrittenAsLinesAndPerlStartsClean)
{
    ScopedEnvironment environment;
    // Any of these would change what perl runs or how it reads before the script.
    environment.set("PERL5OPT", "-MNoSuchModuleAnywhere");
    environment.set("PERL5LIB", "/nonexistent");
    environment.set("PERLLIB", "/nonexistent");
    environment.set("PERL5DB", "BEGIN { die }");
    environment.set("PERLIO", ":crlf");
    environment.set("PERL_UNICODE", "SDA");
    FakeBridge bridge;
    auto tunewire = start(bridge.locations());
    tunewire->send(QStringLiteral("seek 93.5"));
    tunewire->send(QStringLiteral("next"));
    // The fake writes one line of its own about the environment, followed by the commands, which
    // makes three. Nothing after "env " means that none of the variables reached perl.
    ASSERT_TRUE(waitUntil([&] { return bridge.lines().size() == 3; }));
    EXPECT_EQ(
        bridge.lines(), (QStringList {QStringLiteral("env "), QStringLiteral("seek 93.5"), QStringLiteral("next")}));
}

TEST_F(SystemTunewireTest, AModuleFolderInTheEnvironmentRunsNothingInTheBridge)
{
    QTemporaryDir folder;
    const QString marker = folder.filePath(QStringLiteral("marker"));
    // The module takes the name of one that perl scripts commonly load. It leaves a marker file
    // when it is loaded and ends with 1, because perl refuses a module that does not return a true
    // value.
    QFile module(folder.filePath(QStringLiteral("strict.pm")));
    ASSERT_TRUE(module.open(QIODevice::WriteOnly));
    module.write("package strict; open(my $f, '>', '" + marker.toUtf8() + "'); close $f; 1;\n");
    // Closing writes the buffered text to disk; a perl started earlier could read an empty module.
    module.close();
    ScopedEnvironment environment;
    environment.set("PERLLIB", folder.path().toUtf8());

    // The folder would be used by any perl started with this environment...
    QProcess perl;
    perl.start(QStringLiteral("/usr/bin/perl"), {QStringLiteral("-e"), QStringLiteral("use strict; 1")});
    ASSERT_TRUE(perl.waitForFinished());
    // Does two jobs: removing fails if the marker is missing, which shows that the trap works, and
    // it clears the marker so that the check at the end speaks only for the bridge.
    ASSERT_TRUE(QFile::remove(marker)) << "the folder's strict.pm was not loaded by a plain perl";

    // ...but not by the real bridge, which writes its first line once its script runs.
    auto tunewire = start(SystemTunewire::resourceLocations());
    ASSERT_TRUE(tunewire->isAvailable());
    // The marker is checked only after the first record. Checked sooner, it could be missing
    // merely because perl had not yet loaded its modules.
    ASSERT_TRUE(waitUntil([&] { return !records.isEmpty(); }));
    EXPECT_FALSE(QFile::exists(marker));
}

TEST_F(SystemTunewireTest, AnExitBringsANewProcessOneSecondLaterAndCommandsBetweenAreLost)
{
    FakeBridge bridge;
    auto tunewire = start(bridge.locations());
    const qint64 firstPid = tunewire->processId();
    tunewire->send(QStringLiteral("exit"));
    ASSERT_TRUE(waitUntil([&] { return !tunewire->isAvailable(); }));
    EXPECT_TRUE(tunewire->isRestartPending());
    // Sent while no process runs, this command must be dropped and not queued. If it were kept, it
    // would reach the new process before "next" and appear in the list below.
    tunewire->send(QStringLiteral("refresh"));

    // One millisecond short of the wait nothing may happen, and the last one launches the process.
    // Together the two steps pin the delay exactly.
    scheduler->advance(SystemTunewire::kRestartDelayMs - 1);
    EXPECT_FALSE(tunewire->isAvailable());
    scheduler->advance(1);
    ASSERT_TRUE(tunewire->isAvailable());
    EXPECT_NE(tunewire->processId(), firstPid);
    tunewire->send(QStringLiteral("next"));
    ASSERT_TRUE(waitUntil([&] { return bridge.commands().size() == 2; }));
    EXPECT_EQ(bridge.commands(), (QStringList {QStringLiteral("exit"), QStringLiteral("next")}));
}

TEST_F(SystemTunewireTest, ABridgeThatKeepsExitingWaitsLongerUpToAMinuteUntilARunLasts)
{
    FakeBridge bridge;
    auto tunewire = start(bridge.locations());
    QList<qint64> waits;
    // The wait doubles with each exit: 1000, 2000, up to 32000. The seventh would be 64000 and is
    // held at 60000, and the eighth shows that it stays there. No virtual time passes while a
    // process runs, so each of these runs counts as short.
    for (int exit = 0; exit < 8; ++exit) {
        tunewire->send(QStringLiteral("exit"));
        ASSERT_TRUE(waitUntil([&] { return !tunewire->isAvailable(); }));
        waits << tunewire->restartDelayMs();
        scheduler->advance(tunewire->restartDelayMs());
        ASSERT_TRUE(tunewire->isAvailable());
    }
    EXPECT_EQ(waits, (QList<qint64> {1000, 2000, 4000, 8000, 16000, 32000, 60000, 60000}));

    // Lets the current run last long enough to count as healthy. Only then does the next exit
    // start again at 1000 instead of waiting another 60000.
    scheduler->advance(SystemTunewire::kHealthyRunMs);
    tunewire->send(QStringLiteral("exit"));
    ASSERT_TRUE(waitUntil([&] { return !tunewire->isAvailable(); }));
    EXPECT_EQ(tunewire->restartDelayMs(), 1000) << "a run of a minute starts the count again";
}

TEST_F(SystemTunewireTest, MissingResourcesOnlyLog)
{
    FakeBridge bridge;
    // Each round takes away one of the two resources and keeps the other, so either one missing is
    // enough to prevent the launch. No restart is pending either, since waiting would not bring
    // the file back.
    for (bool missingScript : {true, false}) {
        logLines.clear();
        SystemTunewire::Locations locations = bridge.locations();
        (missingScript ? locations.script : locations.library) = QStringLiteral("/nonexistent/tunewire");
        auto tunewire = start(locations);
        EXPECT_FALSE(tunewire->isAvailable());
        EXPECT_FALSE(tunewire->isRestartPending());
        EXPECT_EQ(logLines,
            QStringList {QStringLiteral("Quillbeam: media bridge not bundled; falling back to the scripted players")});
        // Sending without a process must be tolerated, as callers may do it at any time.
        tunewire->send(QStringLiteral("next"));
    }
    // The fake writes its "env " line whenever it runs, so an empty list proves that no process
    // was launched in either round.
    EXPECT_TRUE(bridge.lines().isEmpty());
}

TEST_F(SystemTunewireTest, AProcessThatCannotStartIsNotRetried)
{
    FakeBridge bridge;
    SystemTunewire::Locations locations = bridge.locations();
    // Script and library are both present, so the check for missing resources passes and the
    // failure comes from launching the process itself. It is logged with a message of its own.
    locations.perl = QStringLiteral("/nonexistent/perl");
    auto tunewire = start(locations);
    EXPECT_FALSE(tunewire->isAvailable());
    // Unlike an exit, which brings a new process after a wait, a failed launch is final.
    EXPECT_FALSE(tunewire->isRestartPending());
    // Asserted before first() is called, because that needs a list that is not empty. Only the
    // beginning of the line is compared; the text after the dash is left open.
    ASSERT_EQ(logLines.size(), 1);
    EXPECT_TRUE(logLines.first().startsWith(QStringLiteral("Quillbeam: media bridge failed to start — ")))
        << logLines.first().toStdString();
}
