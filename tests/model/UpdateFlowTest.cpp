// The update flow's event operations on virtual time, its state text and its log file.
#include "model/UpdateFlow.h"
#include "core/LogFile.h"
#include "core/Paths.h"
#include "support/FakeWallClock.h"
#include "support/TestEnvironment.h"
#include "support/VirtualScheduler.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

using State = UpdateFlow::State;
using Kind = State::Kind;
using Choice = UpdateFlow::Choice;

// What the flow handed back: the answers its replies received and how often a cancellation ran.
struct Record
{
    QList<Choice> replies;
    int cancellations = 0;
};

// Each test gets its own home folder, virtual scheduler and record, while the flow itself is
// shared and has to be reset around them.
class UpdateFlowTest : public ::testing::Test
{
public:
    // The members are already built when this body runs, and still alive when the destructor's
    // body runs, so both resets happen with the temporary home and the virtual scheduler in place.
    UpdateFlowTest() { UpdateFlow::resetSharedForTesting(); }
    ~UpdateFlowTest() override { UpdateFlow::resetSharedForTesting(); }

    // The callback writes into this fixture's record, so the flow must not call it once the
    // fixture is gone.
    UpdateFlow::Reply reply()
    {
        return [this](Choice choice) { record.replies << choice; };
    }
    std::function<void()> cancellation()
    {
        return [this] { ++record.cancellations; };
    }
    // A log that cannot be opened reads as an empty list, the same as an empty file. Skipping
    // empty parts drops the piece after the final newline, so the list's size is the number of
    // entries.
    QStringList logLines() const
    {
        QFile file(LogFile::path(QString::fromLatin1(UpdateFlow::kLogFileName)));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    TemporaryHome home;
    ScopedVirtualScheduler scheduler;
    Record record;
};

TEST_F(UpdateFlowTest, EventsMoveTheStateAsTheCycleGoes)
{
    const State idle = State::of(Kind::idle);
    const State offer = State::available("2.0", {"Faster"}, 1200);
    // Each case runs its steps on a fresh flow, then compares the final state, the answers
    // received and the number of cancellations. States that matter only midway are checked inside
    // the steps.
    const struct Case
    {
        const char *name;
        std::function<void(UpdateFlowTest &, UpdateFlow &)> steps;
        State expected;
        QList<Choice> replies;
        int cancellations;
    } cases[] = {
        {"install on an offer answers and keeps the offer",
            [](auto &t, UpdateFlow &f) {
                f.found("2.0", {"Faster"}, 1200, false, t.reply());
                f.answer(Choice::install);
            },
            offer, {Choice::install}, 0},
        {"dismiss on an offer answers once and goes idle",
            [](auto &t, UpdateFlow &f) {
                f.found("2.0", {"Faster"}, 1200, false, t.reply());
                f.answer(Choice::dismiss);
                // The first dismissal used up the reply, so the second must not add another answer
                // to the record.
                f.answer(Choice::dismiss);
            },
            idle, {Choice::dismiss}, 0},
        {"an answer with no reply leaves a rendered offer",
            [](auto &, UpdateFlow &f) {
                // Rendering sets the state without a reply. Dismissing then changes nothing,
                // unlike the case above, where a reply was waiting.
                f.setForRendering(State::available("2.0", {"Faster"}, 1200));
                f.answer(Choice::dismiss);
            },
            offer, {}, 0},
        {"an already downloaded update opens ready",
            [](auto &t, UpdateFlow &f) { f.found("2.0", {}, std::nullopt, true, t.reply()); },
            State::readyToInstall("2.0"), {}, 0},
        {"ready without a version names the update", [](auto &t, UpdateFlow &f) { f.readyToInstall(t.reply()); },
            State::readyToInstall("the update"), {}, 0},
        {"progress before the size is known stays indeterminate",
            [](auto &t, UpdateFlow &f) { f.downloadStarted(t.cancellation()); }, State::downloading(std::nullopt), {},
            0},
        {"fractions are clamped",
            [](auto &t, UpdateFlow &f) {
                f.downloadStarted(t.cancellation());
                // 1.7 is held at the upper bound and becomes 1.0; the next case checks the lower
                // bound, where -0.5 becomes 0.0.
                f.downloadProgress(1.7);
            },
            State::downloading(1.0), {}, 0},
        {"download progress while extracting is ignored",
            [](auto &t, UpdateFlow &f) {
                f.downloadStarted(t.cancellation());
                f.extractionProgress(-0.5);
                // A late download report must not pull the state back from extracting to
                // downloading.
                f.downloadProgress(0.5);
            },
            State::extracting(0.0), {}, 0},
        {"cancel calls the cancellation once",
            [](auto &t, UpdateFlow &f) {
                f.downloadStarted(t.cancellation());
                f.downloadProgress(0.3);
                f.cancelDownload();
                // The first cancel went idle and consumed the cancellation; the count must stay at
                // 1.
                f.cancelDownload();
            },
            idle, {}, 1},
        {"extraction drops the cancellation uncalled",
            [](auto &t, UpdateFlow &f) {
                f.downloadStarted(t.cancellation());
                f.extractionProgress(0.2);
                // Cancelling still returns the flow to idle, but the callback was let go when
                // extraction began, so the count stays 0.
                f.cancelDownload();
            },
            idle, {}, 0},
        {"finished after a failure keeps it; dismiss clears it",
            [](auto &t, UpdateFlow &f) {
                f.found("2.0", {}, std::nullopt, false, t.reply());
                f.failure("offline");
                f.finished();
                // Checked here because the dismissal below ends in idle and would hide a failure
                // that finished() had already cleared.
                EXPECT_EQ(f.state(), State::failed("offline"));
                // The failure dropped the offer's reply, so this dismissal clears the state
                // without any answer being recorded.
                f.answer(Choice::dismiss);
            },
            idle, {}, 0},
        {"finished after an install goes idle and forgets the version",
            [](auto &t, UpdateFlow &f) {
                f.found("2.0", {}, std::nullopt, false, t.reply());
                f.installStarted();
                f.finished();
                EXPECT_TRUE(f.version().isEmpty());
            },
            idle, {}, 0},
        {"up to date clears itself after 2.6 s",
            [](auto &t, UpdateFlow &f) {
                f.nothingFound();
                // finished() must leave the up-to-date message standing; only the delay of 2600 ms
                // removes it.
                f.finished();
                t.scheduler->advance(2599);
                EXPECT_EQ(f.state(), State::of(Kind::upToDate));
                t.scheduler->advance(1);
            },
            idle, {}, 0},
        {"an offer in between keeps up to date's clearing away",
            [](auto &t, UpdateFlow &f) {
                f.nothingFound();
                t.scheduler->advance(1000);
                f.found("2.0", {"Faster"}, 1200, false, t.reply());
                // The clearing was due at 2600 ms and the clock now reaches 6000 ms, so a clearing
                // that ignored the newer state would have wiped the offer.
                t.scheduler->advance(5000);
            },
            offer, {}, 0},
        {"a failure clears itself after 15 s",
            [](auto &t, UpdateFlow &f) {
                f.failure("offline");
                t.scheduler->advance(14999);
                EXPECT_EQ(f.state(), State::failed("offline"));
                t.scheduler->advance(1);
            },
            idle, {}, 0},
        {"a later failure's clearing replaces the earlier one",
            [](auto &t, UpdateFlow &f) {
                f.failure("offline");
                t.scheduler->advance(10000);
                f.failure("refused");
                // The clock stands at 20000 ms: the first failure's clearing at 15000 ms has
                // passed without effect, and the second's is due at 25000 ms, which the last
                // advance reaches.
                t.scheduler->advance(10000);
                EXPECT_EQ(f.state(), State::failed("refused"));
                t.scheduler->advance(5000);
            },
            idle, {}, 0},
        {"a failure drops the pending reply",
            [](auto &t, UpdateFlow &f) {
                f.found("2.0", {}, std::nullopt, false, t.reply());
                f.failure("offline");
                // The expected replies are empty as well: the reply is let go without being
                // called.
                EXPECT_FALSE(f.hasPendingReply());
            },
            State::failed("offline"), {}, 0},
    };
    for (const Case &c : cases) {
        // The flow and the record start afresh for each case, but the scheduler is the fixture's
        // and its clock runs on, so the steps measure delays from their own events. The flow is
        // fetched again after the reset instead of being held across it.
        UpdateFlow::resetSharedForTesting();
        record = {};
        c.steps(*this, UpdateFlow::shared());
        EXPECT_EQ(UpdateFlow::shared().state(), c.expected) << c.name;
        EXPECT_EQ(record.replies, c.replies) << c.name;
        EXPECT_EQ(record.cancellations, c.cancellations) << c.name;
    }
}

TEST_F(UpdateFlowTest, TryAgainGoesIdleThenChecksAgain)
{
    UpdateFlow &flow = UpdateFlow::shared();
    QList<Kind> seen;
    // The callback notes the state it is called in. The final state alone could not show that the
    // flow passed through idle before checking, or that the callback ran just once.
    flow.setCheckAgain([&] {
        seen << flow.state().kind;
        flow.checkStarted();
    });
    flow.failure("offline");
    flow.tryAgain();
    EXPECT_EQ(seen, QList<Kind> {Kind::idle});
    EXPECT_EQ(flow.state(), State::of(Kind::checking));
}

TEST_F(UpdateFlowTest, EqualStatesPublishNothing)
{
    UpdateFlow &flow = UpdateFlow::shared();
    int changes = 0;
    QObject::connect(&flow, &UpdateFlow::stateChanged, &flow, [&] { ++changes; });
    // An empty cancellation is accepted. The two changes are idle to an unknown fraction and then
    // to 0.5; the repeated 0.5 neither emits the signal nor adds a log line.
    flow.downloadStarted({});
    flow.downloadProgress(0.5);
    flow.downloadProgress(0.5);
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(logLines().size(), 2);
}

TEST_F(UpdateFlowTest, StateTextNamesThePayloads)
{
    const struct
    {
        State state;
        const char *text;
    } cases[] = {
        {State::of(Kind::idle), "idle"},
        {State::of(Kind::upToDate), "upToDate"},
        {State::available("2.1", {}, std::nullopt), "available(version: \"2.1\", notes: [], sizeBytes: nil)"},
        {State::available("2.1", {"A \"b\"", "c\\d\ne\tf\x01"}, 4096),
            "available(version: \"2.1\", notes: [\"A \\\"b\\\"\", \"c\\\\d\\ne\\tf\\u{1}\"], sizeBytes: "
            "Optional(4096))"},
        {State::downloading(std::nullopt), "downloading(fraction: nil)"},
        {State::downloading(0.0), "downloading(fraction: Optional(0.0))"},
        {State::downloading(0.42), "downloading(fraction: Optional(0.42))"},
        {State::extracting(1.0), "extracting(fraction: 1.0)"},
        {State::readyToInstall("the update"), "readyToInstall(version: \"the update\")"},
        {State::failed("No route\r"), "failed(\"No route\\r\")"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(UpdateFlow::stateText(c.state), QString::fromUtf8(c.text));
}

TEST_F(UpdateFlowTest, LogCreatesItsFolderAndAppendsOneLinePerChange)
{
    // A fixed time makes the whole log line predictable, timestamp included. It has to be
    // installed before the first change is logged.
    FakeWallClock clock(QDateTime(QDate(2026, 3, 1), QTime(9, 15, 2), Qt::UTC));
    WallClock::setShared(&clock);
    // The folder must be absent at this point, or the test could not show that logging creates it.
    EXPECT_FALSE(QDir(Paths::logsDir()).exists());
    UpdateFlow &flow = UpdateFlow::shared();
    flow.checkStarted();
    flow.setForRendering(State::of(Kind::installing)); // renders write nothing
    flow.failure("offline");
    // The clock is a local object, so the shared pointer is cleared before it goes out of scope.
    // Doing it ahead of the ASSERT below matters, since a failed ASSERT returns from the test at
    // once.
    WallClock::setShared(nullptr);

    const QStringList lines = logLines();
    ASSERT_EQ(lines.size(), 2);
    // A UTC timestamp in whole seconds, then two spaces before the message.
    const QRegularExpression form(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ  "));
    for (const QString &line : lines)
        EXPECT_TRUE(form.match(line).hasMatch()) << line.toStdString();
    EXPECT_EQ(lines[0], QStringLiteral("2026-03-01T09:15:02Z  checking"));
    EXPECT_EQ(lines[1], QStringLiteral("2026-03-01T09:15:02Z  failed(\"offline\")"));
}

TEST_F(UpdateFlowTest, ProgressIsLoggedOncePerWholePercentWhileTheStateFollowsEveryReport)
{
    UpdateFlow &flow = UpdateFlow::shared();
    flow.downloadStarted(cancellation());
    // A download trickling in: a report for every few bytes of 2 000.
    for (int received = 3; received <= 2000; received += 3)
        flow.downloadProgress(received / 2000.0);
    // The loop's last report is 1998 of 2000, or 0.999. The state must hold that exact value even
    // though the log skipped most reports.
    EXPECT_EQ(flow.state(), State::downloading(1998 / 2000.0)) << "the peek shows the last report";
    flow.downloadProgress(1.0);
    flow.extractionProgress(0);
    // 0.001 is still 0 percent, which the report before it already logged, so it adds no line; 0.5
    // is a new whole percent and does.
    flow.extractionProgress(0.001);
    flow.extractionProgress(0.5);

    QStringList downloads;
    QStringList extractions;
    for (const QString &line : logLines()) {
        // Cuts off the timestamp at the first double space and keeps all that follows, so the
        // message can be compared without knowing the time.
        const QString message = line.section(QStringLiteral("  "), 1);
        if (message.startsWith(QLatin1String("downloading(")))
            downloads << message;
        else if (message.startsWith(QLatin1String("extracting(")))
            extractions << message;
    }
    // nil, then 0 % to 100 %: each whole percent once, at its first report.
    ASSERT_EQ(downloads.size(), 102);
    EXPECT_EQ(downloads[0], "downloading(fraction: nil)");
    // The first report, 3 of 2000, is 0.0015 and stands for 0 percent. Next, 18 of 2000 is 0.009
    // and still 0 percent, so 1 percent is first logged at 21 of 2000, which is 0.0105. With the
    // nil line and the 101 percents from 0 to 100 this makes 102 lines.
    EXPECT_EQ(downloads[1], "downloading(fraction: Optional(0.0015))");
    EXPECT_EQ(downloads[2], "downloading(fraction: Optional(0.0105))");
    EXPECT_EQ(downloads.last(), "downloading(fraction: Optional(1.0))");
    EXPECT_EQ(extractions, (QStringList {"extracting(fraction: 0.0)", "extracting(fraction: 0.5)"}));
}

TEST_F(UpdateFlowTest, LogNeverReplacesAnExistingFile)
{
    // Opening a QFile for writing does not create missing folders, so the folder has to exist
    // before the earlier entry can be written.
    ASSERT_TRUE(Paths::ensurePrivateDir(Paths::logsDir()));
    QFile file(LogFile::path(QString::fromLatin1(UpdateFlow::kLogFileName)));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("2026-01-01T00:00:00Z  earlier\n");
    // Closing flushes the entry to disk, so it is already in the file when log() adds its own.
    file.close();
    UpdateFlow::log(QStringLiteral("later"));
    const QStringList lines = logLines();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0], QStringLiteral("2026-01-01T00:00:00Z  earlier"));
    // No fake clock is installed here, so the timestamp is not known and only the end of the line
    // is compared.
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral("  later")));
}

} // namespace
