// The debug reports and self-tests: their lines over controllers in known states, the
// network checks against a local server, and the store check over a fake secret store.
#include "../services/FaceFixtures.h"
#include "AppFixture.h"

#include "app/DebugReports.h"
#include "app/NotchWindowSet.h"
#include "model/FaceIDChecklist.h"
#include "model/NotchViewModel.h"
#include "model/NotchViewModelFixture.h"
#include "platform/Platform.h"
#include "platform/PowerSource.h"
#include "services/BatteryMonitor.h"
#include "services/APIKeyVault.h"
#include "services/ArtworkLoader.h"
#include "services/CircleSearchController.h"
#include "services/ClipboardController.h"
#include "services/FaceCheck.h"
#include "services/FaceVault.h"
#include "services/LocalStore.h"
#include "services/MediaController.h"
#include "services/PermissionCenter.h"
#include "services/Settings.h"
#include "services/SportsController.h"
#include "services/StocksController.h"
#include "services/SystemTunewire.h"
#include "support/FakeHttpServer.h"
#include "support/FakePasteboard.h"
#include "support/FakePermissionProbes.h"
#include "support/FakeSecretStore.h"
#include "support/FakeSessionLock.h"
#include "support/TestEnvironment.h"
#include "support/VirtualScheduler.h"
#include "support/Wait.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace {

// Fixture for the reports when no program is running. Its members are declared in the order they
// have to exist: the temporary home, the virtual clock, a reset of the shared controllers, and
// last the view model that uses them.
class DebugReportsTest : public ::testing::Test
{
protected:
    DebugReportsTest()
    {
        // Only the first of the three locations is filled in, so no bridge can come up, and the
        // media report can be expected to say bridge=down on any machine.
        SystemTunewire::installSharedForTesting(std::make_unique<SystemTunewire>(
            SystemTunewire::Locations {QStringLiteral("/usr/bin/perl"), QString(), QString()}));
    }
    ~DebugReportsTest() override
    {
        // The vaults and the keyring watch hold the fake stores that Platform::clear() frees.
        resetAppControllers();
        SystemTunewire::resetSharedForTesting();
        Settings::resetSharedForTesting();
        LocalStore::resetForTesting();
        // Last, because it frees the fakes that the shared objects reset above may still point to.
        Platform::shared().clear();
    }

    TemporaryHome home;
    ScopedVirtualScheduler scheduler;
    // Before the view model, which holds on to the shared controllers it finds.
    struct FreshControllers
    {
        // A constructor is used because this reset must run between two members, after the clock
        // and before `vm`; the fixture's constructor body would run only once `vm` is already
        // built.
        FreshControllers() { resetSharedControllers(); }
    } fresh;
    NotchViewModel vm {NotchGeometry {200, 37, true}};
};

// Sets just what the report prints and leaves the scores and league at their defaults, which show
// up as "0-0" and "NBA". The index goes into both abbreviations, so a line tells which game it
// came from: 5 gives "A5 @ H5".
SportsGame game(int index)
{
    SportsGame game;
    game.id = QString::number(index);
    game.away.abbreviation = QStringLiteral("A%1").arg(index);
    game.home.abbreviation = QStringLiteral("H%1").arg(index);
    game.detail = QStringLiteral("Final");
    game.state = GameState::final;
    return game;
}

TEST_F(DebugReportsTest, MediaWithNothingPlayingNamesNoTrack)
{
    EXPECT_EQ(DebugReports::media(), "Quillbeam: bridge=down source=system track=none by - (-) playing=no 0/0s art=no");
}

TEST_F(DebugReportsTest, PreviewReportsThePanel)
{
    EXPECT_EQ(DebugReports::previewStatus(vm), "Quillbeam: preview status=closed activity=none artworkPreview=no");
}

namespace {

// A power source whose reading the test sets; none once it has left the bus.
class SetPowerSource final : public PowerSource
{
public:
    std::optional<PowerReading> reading;
    std::optional<PowerReading> read() override { return reading; }
    // The handler is dropped, so nobody is told when `reading` changes. The battery report can
    // only notice a change by reading the source again.
    void setChangeHandler(std::function<void()>) override {}
};

} // namespace

TEST_F(DebugReportsTest, BatteryReportsTheReadingThePageShowsAndNoOldLevelOnceTheSourceLeft)
{
    auto source = std::make_unique<SetPowerSource>();
    SetPowerSource &power = *source;
    Platform::shared().install<PowerSource>(std::move(source));
    // Drops a monitor made before this source was installed, so the next one asked for reads from
    // it.
    BatteryMonitor::resetSharedForTesting();
    power.reading = PowerReading {true, 20, 100, false, false};
    EXPECT_EQ(DebugReports::battery(),
        "Quillbeam: battery present=yes level=20 charging=no plugged=no symbol=battery.25percent");
    // Takes the reading away but keeps the same monitor, so a level of 20 held over from the first
    // report would show here. With no reading the level has to fall to 0 and present to "no".
    power.reading.reset();
    EXPECT_EQ(DebugReports::battery(),
        "Quillbeam: battery present=no level=0 charging=no plugged=no symbol=battery.0percent");
    EXPECT_FALSE(BatteryMonitor::shared().isAvailable()) << "the page says Unavailable from the same reading";
    BatteryMonitor::resetSharedForTesting();
}

TEST_F(DebugReportsTest, CallStatusSeparatesItsFieldsBySeventeenSpaces)
{
    const QString report = DebugReports::callStatus(vm);
    const QString gap(17, QLatin1Char(' '));
    // Compares up to "size=" only, leaving the dimensions that follow out of the expectation.
    EXPECT_TRUE(report.startsWith(QStringLiteral("calls enabled=YES") + gap + QStringLiteral("available=no") + gap
        + QStringLiteral("providers=[]") + gap + QStringLiteral("incoming=none") + gap + QStringLiteral("panel=closed/none size=")))
        << report.toStdString();
}

TEST_F(DebugReportsTest, SportsLogsAtMostSixGames)
{
    QList<SportsGame> games;
    for (int index = 0; index < 10; ++index)
        games << game(index);
    SportsController::shared().setGamesForTesting(games);

    const QStringList lines = DebugReports::sportsStatus();
    // Ten games give seven lines: the header, which still counts all 10, and the games with index
    // 0 to 5. That makes A5 @ H5 the last one.
    ASSERT_EQ(lines.size(), 7) << lines.join('\n').toStdString();
    EXPECT_TRUE(lines.first().startsWith(QStringLiteral("Quillbeam: sports leagues=NBA,NFL,MLB,NHL games=10 error=none refreshed=never")))
        << lines.first().toStdString();
    EXPECT_EQ(lines.at(1), "Quillbeam:   NBA A0 @ H0 0-0 Final [final] logos=no");
    EXPECT_EQ(lines.last(), "Quillbeam:   NBA A5 @ H5 0-0 Final [final] logos=no");
}

TEST_F(DebugReportsTest, StocksWithAPreviousCloseOfZeroShowNoPercentage)
{
    // ZERO gets a quote below and NONE does not, so one report covers both kinds of line.
    Settings::shared().setStockSymbols({QStringLiteral("ZERO"), QStringLiteral("NONE")});
    StockQuote quote;
    quote.symbol = QStringLiteral("ZERO");
    quote.name = QStringLiteral("Zero Corp");
    quote.price = 12.5;
    // The percentage is the change over the previous close, here 12.50 over 0. The line must show
    // the plain change of 12.50 and 0.00%, not "inf" or "nan".
    quote.previousClose = 0;
    StocksController::shared().setQuotesForTesting({{quote.symbol, quote}});

    const QStringList lines = DebugReports::stocksStatus(vm);
    // One header, one line for each of the two symbols, and a closing line about the ticker.
    ASSERT_EQ(lines.size(), 4) << lines.join('\n').toStdString();
    EXPECT_EQ(lines.at(0), "Quillbeam: stocks symbols=ZERO,NONE error=none");
    EXPECT_EQ(lines.at(1),
        "Quillbeam:   ZERO Zero Corp price=12.50 prev=0.00 change=12.50 (0.00%) state=Closed ext=- dayPoints=0");
    EXPECT_EQ(lines.at(2), "Quillbeam:   NONE no quote yet");
    EXPECT_TRUE(lines.at(3).contains(QStringLiteral("showsTicker=Optional(false)"))) << lines.at(3).toStdString();
}

TEST_F(DebugReportsTest, PermissionsListsEveryPermissionInOrder)
{
    PermissionCenter &centre = PermissionCenter::shared();
    centre.setFixture(true);
    // Three statuses are given, out of the order in which they are printed; the remaining
    // permissions must still be listed, as notDetermined. The reason attached to an unknown status
    // appears in brackets after it.
    centre.setStatuses({{Permission::Camera, PermissionStatus::denied()},
        {Permission::Accessibility, PermissionStatus::granted()},
        {Permission::Speech, PermissionStatus::unknown(QStringLiteral("no model"))}});

    EXPECT_EQ(DebugReports::permissions(),
        "Quillbeam permissions: accessibility=granted screenRecording=notDetermined camera=denied "
        "calendars=notDetermined location=notDetermined bluetooth=notDetermined speech=unknown(no model) "
        "notifications=notDetermined automationMusic=notDetermined automationShortcuts=notDetermined "
        "loginItem=notDetermined");
}

TEST_F(DebugReportsTest, GeoWithoutAScreenSaysNothing)
{
    // A null screen is a permitted argument: the report is then empty, not a line with made-up
    // sizes.
    EXPECT_TRUE(DebugReports::geo(vm, nullptr).isEmpty());
}

TEST_F(DebugReportsTest, ClipboardGivesTheNewestEntrysLengthNeverItsText)
{
    Platform::shared().install<Pasteboard>(std::make_unique<FakePasteboard>());
    EXPECT_TRUE(DebugReports::clipboardStatus().endsWith(QStringLiteral("newest=none")));
    ClipboardController::shared().record(QStringLiteral("hunter2-secret"));

    const QString line = DebugReports::clipboardStatus();
    EXPECT_FALSE(line.contains(QStringLiteral("hunter2"))) << line.toStdString();
    // "hunter2-secret" has 14 characters, and that length is all the report may reveal. Comparing
    // the full line also guards against a fragment of the text slipping in somewhere else.
    EXPECT_EQ(line, "Quillbeam: clipboard showClipboard=no entries=1 limit=30 newest=14 characters");
}

// The store check, run twice: a run cleans up after itself and after the one before, so
// both report a healthy store and no test item stays in the secret store.
TEST_F(DebugReportsTest, TheStoreCheckIsHealthyOnEveryRun)
{
    auto owned = std::make_unique<FakeSecretStore>();
    FakeSecretStore &store = *owned;
    Platform::shared().install<SecretStore>(std::move(owned));

    for (int run = 0; run < 2; ++run) {
        // Taken only to know how many digits the time has. The check writes "kettlebox-" followed
        // by the time in seconds, so a second ticking over between here and there does not change
        // the length.
        const qint64 before = QDateTime::currentSecsSinceEpoch();
        const QString line = DebugReports::localStoreTest(store);
        const int valueLength = int(QByteArray("kettlebox-").size() + QByteArray::number(before).size());
        // With a ten-digit time the value is 10 + 10 = 20 bytes long, and 12 + 20 + 16 = 48 bytes
        // are expected on disk. A larger number would mean that something was left in or added to
        // the stored item.
        EXPECT_EQ(line,
            QStringLiteral("Quillbeam: localstore seed=Ok moved=yes readBack=MATCH keychainAfter=NotFound "
                           "bytesOnDisk=%1 plaintextOnDisk=no")
                .arg(12 + valueLength + 16))
            << "run " << run;
        // The probe must be gone from both places, the secret store it was seeded in and the local
        // store it was moved to, or the second run would start from the first one's leftovers.
        EXPECT_FALSE(store.contains(QStringLiteral("com.quillbeam.app.storetest"), QStringLiteral("probe")));
        EXPECT_FALSE(LocalStore::hasItem(QStringLiteral("storetest")));
    }
}

TEST_F(DebugReportsTest, CircleSearchNamesTheStageWithItsValues)
{
    using State = CircleSearchController::State;
    // The expected lines show quotes and line feeds inside values as \" and \n. The escaping keeps
    // a report on one log line even when an answer has several.
    const struct
    {
        State state;
        bool screenGranted;
        const char *line;
    } cases[] = {
        {State::of(State::Kind::idle), true,
            "Quillbeam: circle-search state=idle screenRecording=granted apiKey=missing"},
        {State::searching(QStringLiteral("fox \"quick\"")), false,
            R"(Quillbeam: circle-search state=searching(query: "fox \"quick\"") screenRecording=not granted apiKey=missing)"},
        {State::result(QStringLiteral("Fox"), QStringLiteral("A fox.\nIt runs."),
             {WebResult {QStringLiteral("Fox"), QString(), QUrl(QStringLiteral("https://en.wikipedia.org/wiki/Fox"))}}),
            true,
            R"(Quillbeam: circle-search state=result(title: "Fox", body: "A fox.\nIt runs.", )"
            R"(sources: ["https://en.wikipedia.org/wiki/Fox"]) screenRecording=granted apiKey=missing)"},
        {State::failed(
             QLatin1String(CircleSearchController::kNoCapture), CircleSearchController::Recovery::grantScreenRecording),
            false,
            R"(Quillbeam: circle-search state=failed(message: "Reading the screen is not available on this system.", )"
            R"(recovery: grantScreenRecording) screenRecording=not granted apiKey=missing)"},
    };
    // An empty secret store makes apiKey=missing certain, whatever the machine's own keyring
    // holds.
    Platform::shared().install<SecretStore>(std::make_unique<FakeSecretStore>());
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line);
        auto probes = std::make_unique<FakePermissionProbes>();
        probes->set(Permission::ScreenRecording,
            c.screenGranted ? PermissionStatus::granted() : PermissionStatus::denied(QStringLiteral("no display")));
        Platform::shared().install<PermissionProbes>(std::move(probes));
        // Needed in each pass: the new probes replace the old ones in Platform, and a centre kept
        // from the previous case would go on with what it had found there.
        PermissionCenter::resetSharedForTesting();
        CircleSearchController::shared().setState(c.state);
        EXPECT_EQ(DebugReports::circleSearchStatus(), c.line);
    }

    // A stored key is "set"; the key itself is never written.
    APIKeyVault &vault = APIKeyVault::shared();
    // The vault loads in the background, so the test waits for that to finish before it stores a
    // key; this way the load cannot overlap with the change.
    ASSERT_TRUE(waitUntil([&] { return vault.isLoaded(); }));
    vault.store(QStringLiteral("sk-never-logged"));
    ASSERT_TRUE(vault.hasKey());
    const QString line = DebugReports::circleSearchStatus();
    EXPECT_TRUE(line.endsWith(QStringLiteral(" apiKey=set"))) << line.toStdString();
    EXPECT_FALSE(line.contains(QStringLiteral("sk-never"))) << line.toStdString();
    // Removes the key and then the vault itself, so that neither is there when the next test looks
    // for a key.
    vault.forget();
    APIKeyVault::resetSharedForTesting();
    PermissionCenter::resetSharedForTesting();
}

TEST_F(DebugReportsTest, FaceChecklistIsAlwaysSixLines)
{
    using Status = FaceIDStepStatus;
    FaceIDChecklist blocked;
    // Camera blocked, accessibility and face done, password left pending. The report must say
    // pendingGrant=no for it, so a pending password does not count as a grant, while the
    // all-pending list below says yes.
    blocked.camera = Status::blocked;
    blocked.accessibility = Status::done;
    blocked.face = Status::done;
    FaceIDChecklist complete {Status::done, Status::done, Status::done, Status::done};
    // Set outright because the report's require3D field is read from the settings; the expected
    // "off" should not hang on a default.
    Settings::shared().setRequireDepth(false);

    EXPECT_EQ(DebugReports::faceIdChecklist(FaceIDChecklist {}),
        (QStringList {"Quillbeam: setup camera = pending", "Quillbeam: setup accessibility = pending",
            "Quillbeam: setup face = pending", "Quillbeam: setup password = pending",
            "Quillbeam: anti-spoof rejectFlat=on require3D=off",
            "Quillbeam: setup summary=0 of 4 done. complete=no pendingGrant=yes"}));
    EXPECT_EQ(DebugReports::faceIdChecklist(blocked),
        (QStringList {"Quillbeam: setup camera = blocked", "Quillbeam: setup accessibility = done",
            "Quillbeam: setup face = done", "Quillbeam: setup password = pending",
            "Quillbeam: anti-spoof rejectFlat=on require3D=off",
            "Quillbeam: setup summary=2 of 4 done. complete=no pendingGrant=no"}));
    EXPECT_EQ(DebugReports::faceIdChecklist(complete).last(),
        "Quillbeam: setup summary=Everything is ready. complete=yes pendingGrant=no");
}

TEST_F(DebugReportsTest, LockScreenSaysWhyItsNotchIsNotShownHere)
{
    auto session = std::make_unique<FakeSessionLock>();
    // Set before the move, while the test still has the object. Even with the session locked the
    // notch must report available=no, and the second line gives the reason.
    session->locked = true;
    Platform::shared().install<SessionLock>(std::move(session));

    EXPECT_EQ(DebugReports::lockScreenStatus(),
        (QStringList {"Quillbeam: lock-screen notch available=no locked=yes showing=no camera=off phase=idle",
            QStringLiteral("Quillbeam: ") + QLatin1String(UnlockCoordinator::kLockScreenNotchUnavailable)}));
}

// The live face check over a camera that answers with known readings: the counts, the match
// against the enrolment and the liveness verdict in one line.
class FaceSelfTest : public DebugReportsTest
{
protected:
    // The length of the read in milliseconds of the virtual clock. run() checks that the code
    // asked for the same span in seconds, 2.5.
    static constexpr qint64 kReadMs = 2500;

    FaceSelfTest()
    {
        Platform::shared().install<SecretStore>(std::make_unique<FakeSecretStore>());
        // The fake read answers through the scheduler, not at once, so run() can see that nothing
        // is reported early. It copies `readings` when it is asked, so a test must fill them
        // before calling run().
        FaceCheck::setCameraForTesting({[this](double seconds, FaceCheck::Done done) {
                                            askedSeconds = seconds;
                                            scheduler->schedule(kReadMs, [done, next = readings] { done(next); });
                                        },
            [] { return QStringLiteral("allowed"); }, [] { return false; }});
    }
    ~FaceSelfTest() override
    {
        // The fake camera's function holds a pointer to this fixture, so it has to be removed
        // before the fixture is gone.
        FaceCheck::setCameraForTesting({});
        FaceVault &vault = FaceVault::shared();
        // Lets a load that is still running finish before the enrolment is forgotten; the vault is
        // used by the tests that enrol and created here by the one that does not.
        EXPECT_TRUE(waitUntil([&] { return vault.isLoaded(); }));
        vault.forget();
        FaceVault::resetSharedForTesting();
    }

    void enrol()
    {
        FaceVault &vault = FaceVault::shared();
        ASSERT_TRUE(waitUntil([&] { return vault.isLoaded(); }));
        // One pose, with the same face and look that the readings are built from, which is what
        // the reports count as enrolled=1/1.
        ASSERT_TRUE(vault.save({{QStringLiteral("center"), FaceTemplate {kFace, kLook}}}));
    }

    // 25 readings 15 a second; `shift` moves every other one sideways.
    static FaceCheck::Readings seen(double offset, double shift, std::optional<FaceEmbedding> look)
    {
        FaceCheck::Readings list;
        const QDateTime start = QDateTime::fromSecsSinceEpoch(1765000000, Qt::UTC);
        for (int i = 0; i < 25; ++i) {
            FaceRecogniser::Reading reading;
            // Even readings are moved by `offset` alone and odd ones by `offset` plus `shift`.
            // With 0.02 and 0.005 the face swings between 0.020 and 0.025; a shift of 0 gives a
            // face that holds perfectly still.
            reading.signature = FaceFixtures::shifted(kFace, offset + (i % 2 ? shift : 0));
            reading.embedding = look;
            reading.faceCount = 1;
            // Whole milliseconds from a fixed start: 0, 66, 133 and so on up to 1600 for the last
            // reading, so the whole series fits into the 2.5 seconds of the check.
            reading.timestamp = start.addMSecs(i * 1000 / 15);
            list << reading;
        }
        return list;
    }

    QString run()
    {
        // Stays empty until the answer arrives, which tells "no answer yet" from an answer that is
        // an empty text.
        std::optional<QString> line;
        DebugReports::face([&line](const QString &result) { line = result; });
        EXPECT_FALSE(line) << "answered before the read";
        // Moves the clock by exactly the length of the read, which makes the fake camera deliver
        // and the report follow before this call returns.
        scheduler->advance(kReadMs);
        EXPECT_DOUBLE_EQ(askedSeconds, 2.5);
        return line.value_or(QString());
    }

    inline static const FaceSignature kFace = *FaceSignature::make(FaceFixtures::face());
    // Two numbers long, which is where dim=2 in the expected line comes from.
    inline static const FaceEmbedding kLook = *FaceEmbedding::make({1, 0});
    FaceCheck::Readings readings;
    double askedSeconds = 0;
};

TEST_F(FaceSelfTest, WithoutReadingsOrEnrolmentNothingMatches)
{
    // With nothing to compare, the shape distance is infinite, so it can never come under the
    // limit of 0.180, and liveness stays undecided instead of being called a spoof.
    EXPECT_EQ(run(),
        "Quillbeam: camera=allowed frames=0 faces=0 embeddings=0 dim=0 enrolled=0/0 match=no "
        "shape inf/0.180 \u00b7 no appearance liveness=undecided motion=0.00000");
}

TEST_F(FaceSelfTest, TheEnrolledFaceAndAStrangerAgainstTheEnrolment)
{
    enrol();
    // The first face lies 0.0200 from the enrolment, under the limit of 0.180, and moves by
    // 0.00500: a match, and live. The second lies 0.2000 away, over the limit, and does not move:
    // no match, and a spoof.
    const struct
    {
        const char *who;
        FaceCheck::Readings readings;
        const char *line;
    } cases[] = {
        {"the enrolled face, moving", seen(0.02, 0.005, kLook),
            "Quillbeam: camera=allowed frames=25 faces=25 embeddings=25 dim=2 enrolled=1/1 match=yes "
            "shape 0.0200/0.180 \u00b7 look 0.0000/0.064 liveness=live motion=0.00500"},
        {"a stranger, still, without an appearance", seen(0.2, 0, std::nullopt),
            "Quillbeam: camera=allowed frames=25 faces=25 embeddings=0 dim=0 enrolled=1/1 match=no "
            "shape 0.2000/0.180 \u00b7 no appearance liveness=spoof motion=0.00000"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.who);
        readings = c.readings;
        // The middle dot takes two bytes in UTF-8, so the line is decoded as UTF-8 before it is
        // compared.
        EXPECT_EQ(run(), QString::fromUtf8(c.line));
    }
}

TEST_F(DebugReportsTest, KeychainStatusFindsItemsByServiceAlone)
{
    FakeSecretStore store;
    // Stored under an account name the program does not use. The report must still find it, which
    // shows that it searches by service and ignores the account.
    store.put(QStringLiteral("com.quillbeam.app.face"), QStringLiteral("someone-else"), "x");
    EXPECT_EQ(DebugReports::keychainStatus(store),
        (QStringList {"Quillbeam: keychain com.quillbeam.app.face -> STILL PRESENT",
            "Quillbeam: keychain com.quillbeam.app.loginpassword -> none",
            "Quillbeam: keychain com.quillbeam.app.opencode -> none",
            "Quillbeam: vaults face=none password=none key=none"}));
}

class NetTest : public DebugReportsTest
{
protected:
    // The fake server speaks plain HTTP on this machine, which the loader has to be told to
    // accept. The setting is shared by the whole process, so the destructor takes it back.
    NetTest() { ArtworkLoader::setLoopbackHttpAllowed(true); }
    ~NetTest() override { ArtworkLoader::setLoopbackHttpAllowed(false); }

    QStringList run()
    {
        std::optional<QStringList> lines;
        DebugReports::netTest([&lines](const QStringList &result) { lines = result; });
        // Real network traffic over loopback, so this waits in real time, up to 20 seconds, and
        // not on the virtual clock. Without an answer the list is empty and the size checks in the
        // tests fail.
        EXPECT_TRUE(waitUntil([&lines] { return lines.has_value(); }, 20000));
        return lines.value_or(QStringList {});
    }
};

TEST_F(NetTest, OneScoreboardAndOneQuote)
{
    FakeHttpServer server;
    Settings::shared().setSportsServiceURL(server.baseUrl());
    Settings::shared().setStocksServiceURL(server.baseUrl());
    // The smallest event that can still be read as a game: an id, a date, a state and the two
    // teams. Scores are left out, so they must not be required.
    const QJsonObject event {{"id", "1"}, {"date", "2024-03-10T19:00Z"},
        {"competitions",
            QJsonArray {QJsonObject {{"status", QJsonObject {{"type", QJsonObject {{"state", "in"}}}}},
                {"competitors",
                    QJsonArray {QJsonObject {{"homeAway", "home"}, {"team", QJsonObject {{"abbreviation", "LAL"}}}},
                        QJsonObject {{"homeAway", "away"}, {"team", QJsonObject {{"abbreviation", "BOS"}}}}}}}}}};
    // The same event is sent twice and counted as 2 games, so the count is of entries in the
    // answer and not of different ids. Only this one scoreboard has a route.
    server.route("/apis/site/v2/sports/basketball/nba/scoreboard",
        HttpResponse::json(QJsonDocument(QJsonObject {{"events", QJsonArray {event, event}}}).toJson()));
    const QJsonObject meta {{"symbol", "AAPL"}, {"regularMarketPrice", 189.5}, {"chartPreviousClose", 187.0}};
    // Each time is paired with the close at the same position, so the two arrays must have the
    // same length.
    const QJsonObject result {{"meta", meta}, {"timestamp", QJsonArray {1710077400, 1710081000, 1710084600}},
        {"indicators", QJsonObject {{"quote", QJsonArray {QJsonObject {{"close", QJsonArray {188.0, 189.0, 189.5}}}}}}}};
    server.route("/v8/finance/chart/AAPL",
        HttpResponse::json(
            QJsonDocument(QJsonObject {{"chart", QJsonObject {{"result", QJsonArray {result}}}}}).toJson()));

    const QStringList lines = run();
    ASSERT_EQ(lines.size(), 2) << lines.join('\n').toStdString();
    EXPECT_EQ(lines.at(0), "Quillbeam: net-test espn ok, 2 games");
    // Checks the price, 189.5 printed as 189.50, and the closing word, but leaves the number of
    // points between them open.
    EXPECT_TRUE(lines.at(1).startsWith(QStringLiteral("Quillbeam: net-test yahoo ok, AAPL 189.50, ")))
        << lines.at(1).toStdString();
    EXPECT_TRUE(lines.at(1).endsWith(QStringLiteral(" points"))) << lines.at(1).toStdString();
    // Nothing is kept in the controllers.
    EXPECT_TRUE(SportsController::shared().games().isEmpty());
    EXPECT_TRUE(StocksController::shared().quotes().isEmpty());
}

TEST_F(NetTest, WithoutTheServicesBothStepsFailSportsFirst)
{
    QString address;
    {
        // The server lives only inside this block. Afterwards its address is still well formed but
        // nothing listens there, so both requests fail without a real service being contacted.
        FakeHttpServer server;
        address = server.baseUrl();
    }
    Settings::shared().setSportsServiceURL(address);
    Settings::shared().setStocksServiceURL(address);

    const QStringList lines = run();
    // Both lines must be present and in this order: a failed sports request may not keep the
    // stocks request from being tried.
    ASSERT_EQ(lines.size(), 2) << lines.join('\n').toStdString();
    EXPECT_TRUE(lines.at(0).startsWith(QStringLiteral("Quillbeam: net-test espn FAILED: "))) << lines.at(0).toStdString();
    EXPECT_TRUE(lines.at(1).startsWith(QStringLiteral("Quillbeam: net-test yahoo FAILED: "))) << lines.at(1).toStdString();
}

} // namespace
