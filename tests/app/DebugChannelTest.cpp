// The debug channel: its arming, its command table and the debug log.
#include "AppFixture.h"

#include "app/DebugCommands.h"
#include "core/Debug.h"
#include "core/Log.h"
#include "core/Paths.h"
#include "model/OnboardingFlow.h"
#include "platform/PulseAudioOutput.h"
#include "services/CircleSearchController.h"
#include "services/FaceRecogniser.h"
#include "services/PermissionCenter.h"
#include "services/UnlockCoordinator.h"
#include "services/WebSearch.h"
#include "support/FakeDebugNotifications.h"
#include "support/FakeFrameSource.h"
#include "support/FakePermissionPages.h"
#include "support/FakePermissionProbes.h"
#include "support/PulseAudioServer.h"
#include "support/Wait.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <sys/stat.h>

namespace {

// A missing or unreadable file gives the same empty array as an empty file. The tests below
// therefore assert the number of lines before they index into them: splitting an empty array gives
// one element, not the three or four they expect.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Keeps just the nine permission bits, so the file type in st_mode does not disturb a comparison
// with 0600 or 0700. A failing stat gives -1, which equals no real mode, so a path that does not
// exist fails the check.
int modeOf(const QString &path)
{
    struct stat st = {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 0777) : -1;
}

// Collects log lines for as long as it lives. The sink holds the address of this object, so the
// destructor puts an empty sink in its place before `lines` goes away; a line logged later would
// otherwise be written into freed memory.
struct CapturedLog
{
    CapturedLog()
    {
        // The level is dropped: lines of whatever level land in one list in the order they were
        // logged, which is what lets the tests compare the list as a whole.
        Log::setSink([this](Log::Level, const QString &line) { lines << line; });
    }
    ~CapturedLog() { Log::setSink({}); }
    QStringList lines;
};

// Fixture that stands in for the desktop side of the channel. The fakes go to Platform in the
// constructor, before a test calls makeDelegate(), and the fixture keeps plain pointers to post
// commands and set readings.
class DebugChannel : public AppFixture
{
protected:
    DebugChannel()
    {
        // The raw pointer has to be taken before the move, because the unique_ptr is null
        // afterwards. The local name hides the member, hence `this->channel`; the two blocks that
        // follow work the same way.
        auto channel = std::make_unique<FakeDebugNotifications>();
        this->channel = channel.get();
        Platform::shared().install<DebugNotifications>(std::move(channel));
        auto probes = std::make_unique<FakePermissionProbes>();
        this->probes = probes.get();
        Platform::shared().install<PermissionProbes>(std::move(probes));
        auto pages = std::make_unique<FakePermissionPages>();
        this->pages = pages.get();
        Platform::shared().install<PermissionPages>(std::move(pages));
        // Comes after the fake probes and pages are installed, so that a permission centre made by
        // an earlier test does not live on into this one.
        PermissionCenter::resetSharedForTesting();
        Debug::setEnabledForTesting(true);
        // Past the first run, so no tour takes the panel.
        settings().setHasSeenWelcome(true);
        settings().setOnboardingStep(OnboardingFlow::Step::of(OnboardingFlow::Step::Kind::done).stored());
        settings().setLastSeenVersion(ReleaseNotes::currentVersion());
    }
    ~DebugChannel() override
    {
        // The debug flag outlives the fixture, so it is put back to off for whichever test runs
        // next.
        Debug::setEnabledForTesting(false);
        // The delegate belongs to the base class and would otherwise be destroyed after this
        // class's members. Dropping it here means it goes while `log` still exists to take the
        // lines it may write on its way out.
        delegate.reset();
        PermissionCenter::resetSharedForTesting();
    }

    // A launched program with the channel armed; the log from here on.
    void launchArmed(QList<FakeNotchWindowSet::Screen> screens = {{QRectF(0, 0, 1440, 900), false}})
    {
        makeDelegate(std::move(screens));
        launch();
        // A failing ASSERT returns from this helper only, not from the test that called it. The
        // failure is still recorded, but the test's next lines do run.
        ASSERT_TRUE(channel->isListening());
        // Throws away what the launch itself logged, such as the line that says the channel is
        // armed, so a test can compare the whole list with the lines of its own commands.
        log.lines.clear();
    }

    NotchViewModel &first() { return windows->viewModel(0); }

    CapturedLog log;
    // These three do not own anything: the objects were moved into Platform, and the pointers are
    // good only while they stay installed there.
    FakeDebugNotifications *channel = nullptr;
    FakePermissionProbes *probes = nullptr;
    FakePermissionPages *pages = nullptr;
};

} // namespace

TEST_F(DebugChannel, ArmsOnlyWithTheDebugFlag)
{
    // Undoes the fixture constructor, which has already turned the flag on, so the launch below
    // runs with it off.
    Debug::setEnabledForTesting(false);
    makeDelegate();
    launch();
    EXPECT_FALSE(channel->isListening());
    EXPECT_FALSE(log.lines.contains(QStringLiteral("Quillbeam: debug channel armed")));

    Debug::setEnabledForTesting(true);
    // Turning the flag on does not arm a program that is already running, so the test asks for the
    // installation again. The same call that did nothing at launch now arms the channel.
    delegate->installDebugChannel();
    EXPECT_TRUE(channel->isListening());
    EXPECT_TRUE(log.lines.contains(QStringLiteral("Quillbeam: debug channel armed")));
}

TEST_F(DebugChannel, WithoutAPanelNoCommandRunsOrLogs)
{
    // An empty screen list makes no panel, yet launchArmed() still asserts that the channel
    // listens. The silence checked below therefore comes from how commands are handled, not from a
    // channel that was off.
    launchArmed({});
    for (const char *command : {"open-nook", "settings", "call-status", "permission-grant-camera", "volume-up"})
        channel->post(QString::fromLatin1(command));
    EXPECT_TRUE(log.lines.isEmpty()) << log.lines.join('\n').toStdString();
    // Checked apart from the log, because a settings window could open without logging a line.
    EXPECT_EQ(delegate->sideWindows().settingsWindow(), nullptr);
}

TEST_F(DebugChannel, EveryRowIsReachedByItsOwnCommand)
{
    // No row hides a later one behind a prefix.
    QSet<QString> seen;
    for (const DebugCommands::Row &row : DebugCommands::table()) {
        const QString command = QString::fromLatin1(row.command);
        // Compares addresses, not contents: find() must return the very row of the table that this
        // loop is visiting. If an earlier row took the command, by a prefix or as a duplicate, its
        // address would differ and the check would name the hidden row.
        EXPECT_EQ(DebugCommands::find(command), &row) << row.command;
        EXPECT_FALSE(seen.contains(command)) << row.command;
        seen.insert(command);
    }
}

TEST_F(DebugChannel, PanelCommandsDriveTheFirstPanel)
{
    // Two screens side by side, the second starting at x=1440 where the first ends. With one
    // screen the test could not tell "the first panel" from "whichever panel there is".
    launchArmed({{QRectF(0, 0, 1440, 900), false}, {QRectF(1440, 0, 1440, 900), true}});
    channel->post(QStringLiteral("open-tray"));
    EXPECT_EQ(first().status(), NotchStatus::opened);
    EXPECT_EQ(first().tab(), NotchTab::tray);
    EXPECT_NE(windows->viewModel(1).status(), NotchStatus::opened);
    channel->post(QStringLiteral("close"));
    // Gives the close one second of the test's clock. The check after it asks only that the panel
    // is no longer opened, so it does not depend on which state follows.
    clock().advance(1000);
    EXPECT_NE(first().status(), NotchStatus::opened);

    channel->post(QStringLiteral("peek-volume"));
    EXPECT_EQ(first().activity(), LiveActivity::volume(0.62f, false));
    // 599 seconds, one second short of ten minutes: the previewed volume has to stay up far longer
    // than a passing notice, so that it can be looked at.
    clock().advance(599 * 1000);
    EXPECT_EQ(first().activity().kind, LiveActivity::Kind::volume);

    channel->post(QStringLiteral("glass-on"));
    EXPECT_TRUE(settings().liquidGlass());
    channel->post(QStringLiteral("glass-off"));
    EXPECT_FALSE(settings().liquidGlass());
}

TEST_F(DebugChannel, EveryRowOfTheTableActsAndNoneSaysItIsNotBuilt)
{
    for (const DebugCommands::Row &row : DebugCommands::table())
        EXPECT_TRUE(row.action) << row.command;
}

TEST_F(DebugChannel, TheTourCommandsStepForwardAndBackAndTheCircleSearchCommandsShowEachSample)
{
    using Step = OnboardingFlow::Step;
    using State = CircleSearchController::State;
    launchArmed();
    channel->post(QStringLiteral("onboarding"));
    // Fatal, because the steps below are counted from hello: next leads to tutorial 0 and then
    // tutorial 1, and a different start would make each later line fail for the same reason.
    ASSERT_EQ(OnboardingFlow::shared().step(), Step::of(Step::Kind::hello));
    channel->post(QStringLiteral("onboarding-next"));
    EXPECT_EQ(OnboardingFlow::shared().step(), Step::tutorial(0));
    channel->post(QStringLiteral("onboarding-next"));
    EXPECT_EQ(OnboardingFlow::shared().step(), Step::tutorial(1));
    channel->post(QStringLiteral("onboarding-back"));
    EXPECT_EQ(OnboardingFlow::shared().step(), Step::tutorial(0));
    channel->post(QStringLiteral("onboarding-back"));
    // The first of these two steps goes from tutorial 0 to hello; the second is asked for at hello
    // and must leave it there.
    channel->post(QStringLiteral("onboarding-back"));
    EXPECT_EQ(OnboardingFlow::shared().step(), Step::of(Step::Kind::hello)) << "nothing comes before hello";

    const struct
    {
        const char *command;
        State state;
    } previews[] = {
        {"circle-search-loading", State::of(State::Kind::thinking)},
        {"circle-search-searching", State::searching(QStringLiteral("wharariki beach new zealand"))},
        {"circle-search-result", State::sampleResult(false)},
        {"circle-search-sources", State::sampleResult(true)},
        {"circle-search-idle", State::of(State::Kind::idle)},
    };
    for (const auto &preview : previews) {
        channel->post(QString::fromLatin1(preview.command));
        // Compares against a state built by the same factory the test calls, so it proves which
        // sample is shown but not what the sample says. The three checks after the loop look at
        // the contents.
        EXPECT_EQ(CircleSearchController::shared().state(), preview.state) << preview.command;
    }
    EXPECT_EQ(State::sampleResult(true).sources, WebSearch::fixture());
    // The sample with sources ends its sentence in a citation mark, [2], and the one without
    // sources has the same sentence without it.
    EXPECT_TRUE(State::sampleResult(true).body.endsWith("only accessible at low tide [2]."));
    EXPECT_TRUE(State::sampleResult(false).body.endsWith("only accessible at low tide."));
    for (const QString &line : log.lines)
        EXPECT_FALSE(line.contains("not built yet")) << line.toStdString();
}

TEST_F(DebugChannel, CameraOnHoldsTheFaceCameraUntilCameraOffAndNeverCountsBelowZero)
{
    auto source = std::make_unique<FakeFrameSource>();
    FakeFrameSource &camera = *source;
    // Installed before the launch, so that the recogniser finds this source when it first needs a
    // camera. Platform owns it from here on, and `camera` is a reference to the same object.
    Platform::shared().install<FrameSource>(std::move(source));
    launchArmed();
    channel->post(QStringLiteral("camera-on"));
    channel->post(QStringLiteral("camera-on"));
    clock().runDue();
    EXPECT_EQ(FaceRecogniser::shared().clients(), 2);
    EXPECT_TRUE(camera.isOpen());
    // Three releases against two holds. The count must stop at 0; if it went to -1, the next
    // camera-on would bring it only to 0 and the camera would stay shut, which the check for 1
    // client below would catch.
    for (int i = 0; i < 3; ++i)
        channel->post(QStringLiteral("camera-off"));
    EXPECT_EQ(FaceRecogniser::shared().clients(), 0);
    // The camera is not closed at once when the last client leaves but after this delay, so the
    // clock has to pass it before isOpen() can be false.
    clock().advance(FaceRecogniser::kStopDelayMs);
    EXPECT_FALSE(camera.isOpen());
    channel->post(QStringLiteral("camera-on"));
    EXPECT_EQ(FaceRecogniser::shared().clients(), 1) << "the extra camera-off left nothing owing";
    channel->post(QStringLiteral("camera-off"));
    FaceRecogniser::resetSharedForTesting();
}

TEST_F(DebugChannel, FaceIdPreviewPlaysTheSuccessOnlyFromIdle)
{
    launchArmed();
    ASSERT_EQ(UnlockCoordinator::shared().phase(), UnlockCoordinator::Phase::idle);
    channel->post(QStringLiteral("faceid-preview"));
    EXPECT_EQ(UnlockCoordinator::shared().phase(), UnlockCoordinator::Phase::success);
    EXPECT_EQ(UnlockCoordinator::shared().successBeat(), UnlockCoordinator::SuccessBeat::scanning);
    // Ten seconds of the test's clock let the success play to its end; the phase then goes back to
    // idle without another command.
    clock().advance(10000);
    EXPECT_EQ(UnlockCoordinator::shared().phase(), UnlockCoordinator::Phase::idle);

    // Puts the coordinator in the middle of a scan by hand. The preview must leave it there, since
    // playing a success over a scan would show an unlock that did not happen.
    UnlockCoordinator::shared().setPhase(UnlockCoordinator::Phase::scanning);
    channel->post(QStringLiteral("faceid-preview"));
    EXPECT_EQ(UnlockCoordinator::shared().phase(), UnlockCoordinator::Phase::scanning);
}

TEST_F(DebugChannel, PrefixRowsTakeOnlyTheirFixedNames)
{
    launchArmed();
    struct Case
    {
        // `lines` is the whole log expected from the command, so an empty list means the command
        // must say nothing at all.
        const char *command;
        QStringList lines;
    };
    // One valid command among near misses: a capital in the name or in the prefix, a prefix with
    // no name, a trailing space, and "circle-search", the beginning of real commands. Names are
    // matched exactly, with no trimming or folding of case.
    const Case cases[] = {
        {"permission-grant-camera", {"Quillbeam: granting camera"}},
        {"permission-grant-Camera", {}},
        {"Permission-grant-camera", {}},
        {"permission-grant-", {}},
        {"permission-grant-camera ", {}},
        {"no-such-command", {}},
        {"", {}},
        {"circle-search", {}},
    };
    for (const Case &c : cases) {
        log.lines.clear();
        channel->post(QString::fromLatin1(c.command));
        EXPECT_EQ(log.lines, c.lines) << c.command << ": " << log.lines.join('|').toStdString();
    }

    // Must come before the valid pane: once a settings window exists, the null check could no
    // longer show that an unknown name opens nothing.
    channel->post(QStringLiteral("settings-pane-nowhere"));
    EXPECT_EQ(delegate->sideWindows().settingsWindow(), nullptr);
    channel->post(QStringLiteral("settings-pane-widgets"));
    ASSERT_NE(delegate->sideWindows().settingsWindow(), nullptr);
    EXPECT_EQ(delegate->sideWindows().settingsPane(), SettingsPane::fromRawValue(QStringLiteral("widgets")));
    // "settings" keeps the page it is on.
    channel->post(QStringLiteral("settings"));
    EXPECT_EQ(delegate->sideWindows().settingsPane(), SettingsPane::fromRawValue(QStringLiteral("widgets")));
}

TEST_F(DebugChannel, ScreenRecordingRequestReportsTheCentresCheck)
{
    launchArmed();
    // The probe is changed between two posts of the same command, so the second answer must come
    // from a new check and not from the remembered "granted". A denied status is worded as "not
    // yet".
    probes->set(Permission::ScreenRecording, PermissionStatus::granted());
    channel->post(QStringLiteral("request-screen-recording"));
    probes->set(Permission::ScreenRecording, PermissionStatus::denied(QStringLiteral("Wayland")));
    channel->post(QStringLiteral("request-screen-recording"));
    EXPECT_EQ(log.lines.filter(QStringLiteral("screen recording")),
        (QStringList {QStringLiteral("Quillbeam: screen recording request -> granted"),
            QStringLiteral("Quillbeam: screen recording request -> not yet")}));
}

TEST_F(DebugChannel, WhatsNewSinceAnEmptyVersionListsNothingAndOpensNothing)
{
    launchArmed();
    // Cleared after the launch, so the program starts with the current version as last seen and
    // the command alone meets the empty one.
    settings().setLastSeenVersion(QString());
    channel->post(QStringLiteral("whats-new-since"));
    EXPECT_EQ(log.lines.filter(QStringLiteral("whats-new")),
        QStringList {QStringLiteral("Quillbeam: whats-new-since lastSeen= entries=")});
    EXPECT_EQ(delegate->sideWindows().welcomeWindow(), nullptr);
}

TEST_F(DebugChannel, VolumeUpReportsNilWhenTheLevelCannotBeRead)
{
    Platform::shared().install<AudioOutput>(std::make_unique<FakeAudioOutput>(std::nullopt));
    launchArmed();
    channel->post(QStringLiteral("volume-up"));
    EXPECT_EQ(log.lines, QStringList {QStringLiteral("Quillbeam: volume-up before=nil after=nil")});
}

TEST_F(DebugChannel, VolumeUpRaisesTheSoundServersLevelByASixteenth)
{
    PulseAudioServer server;
    ASSERT_TRUE(server.isRunning()) << server.log().toStdString();
    ScopedEnvironment environment;
    // Has to be set before the PulseAudioOutput is created, so that it connects to the test's own
    // server and leaves the volume of the machine running the test alone.
    environment.set("PULSE_SERVER", server.address().toUtf8());
    ASSERT_EQ(server.pactl({"set-sink-volume", "@DEFAULT_SINK@", "50%"}), 0);
    Platform::shared().install<AudioOutput>(std::make_unique<PulseAudioOutput>());
    launchArmed();
    // The level arrives from the server some time after the connection starts. Posting the command
    // earlier would log "nil", as in the test above.
    ASSERT_TRUE(waitUntil([] { return VolumeWatcher::shared().currentVolume().has_value(); }));
    channel->post(QStringLiteral("volume-up"));
    // One step is 1/16, or 0.0625, so 0.5 becomes 0.5625, which the log shows with three decimals
    // as 0.562. The exact value is checked on the server below.
    EXPECT_EQ(log.lines.filter(QStringLiteral("volume-up")),
        QStringList {QStringLiteral("Quillbeam: volume-up before=0.500 after=0.562")})
        << log.lines.join('|').toStdString();
    // The server applies the change a little after the command has logged its line. The bound of
    // 0.56 lies between the old 0.5 and the new 0.5625, so the wait cannot end on the old level.
    ASSERT_TRUE(waitUntil([&] { return server.level() && *server.level() > 0.56; }));
    EXPECT_NEAR(*server.level(), 0.5625, 0.001);
}

TEST(DebugLog, RecordsAreAppendedAfterWhatIsThereMakingThePrivateFolder)
{
    TemporaryHome home;
    const QString path = AppDelegate::debugLogPath();
    // The folder must be absent at the start; otherwise the modes checked below could be those of
    // a folder that somebody else made.
    ASSERT_FALSE(QFileInfo::exists(Paths::logsDir()));
    AppDelegate::writeDebugReport(QStringLiteral("first"));
    EXPECT_EQ(modeOf(Paths::logsDir()), 0700);
    EXPECT_EQ(modeOf(path), 0600);
    AppDelegate::writeDebugReport(QStringLiteral("second report"));

    const QStringList lines = QString::fromUtf8(readFile(path)).split(QLatin1Char('\n'));
    // Two records, each closed by a line feed, split into three parts: "first", "second report"
    // with their times, and an empty tail. The loop below stops at 2 to leave that tail out.
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines.last(), QString()); // every record ends in a line feed
    // A UTC time to the second, then exactly two spaces, then the text, which is captured so that
    // it can be compared without knowing the time.
    const QRegularExpression record(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ  (.*)$"));
    const QStringList texts {QStringLiteral("first"), QStringLiteral("second report")};
    for (int i = 0; i < 2; ++i) {
        const auto match = record.match(lines.at(i));
        ASSERT_TRUE(match.hasMatch()) << lines.at(i).toStdString();
        EXPECT_EQ(match.captured(1), texts.at(i));
    }
}

TEST(DebugLog, AnExistingLogKeepsItsContent)
{
    TemporaryHome home;
    // QFile does not create missing folders, so without this the open below would fail.
    ASSERT_TRUE(Paths::ensurePrivateDir(Paths::logsDir()));
    QFile existing(AppDelegate::debugLogPath());
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("earlier\n");
    // Closing writes out what QFile has buffered. Without it "earlier" might reach the disk after
    // the two reports, or not be there yet when they are appended.
    existing.close();
    AppDelegate::writeDebugReport(QStringLiteral("a"));
    AppDelegate::writeDebugReport(QStringLiteral("b"));
    const QList<QByteArray> lines = readFile(AppDelegate::debugLogPath()).split('\n');
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lines.at(0), "earlier");
    EXPECT_TRUE(lines.at(1).endsWith("Z  a"));
    EXPECT_TRUE(lines.at(2).endsWith("Z  b"));
}
