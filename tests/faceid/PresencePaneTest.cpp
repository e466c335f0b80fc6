// The Face & Lock page over the real face vault in a throw-away home, a fake camera read, fake
// permission checks and a fake camera device: the face card by enrolment, the dimmed rows, the
// "Right Now" line, the live check's lines, deleting the face, and the pictures.
#include "views/settings/PresencePane.h"
#include "FaceIDSetupFixture.h"
#include "PagePicture.h"
#include "platform/FaceBackend.h"
#include "services/FaceRecogniser.h"
#include "services/PermissionCenter.h"
#include "services/PresenceMonitor.h"
#include "support/FakeFrameSource.h"
#include "views/ViewTesting.h"
#include "views/kit/InfoCallout.h"
#include "views/kit/KitLabel.h"
#include "views/kit/PillSwitch.h"
#include "views/kit/RowValue.h"
#include "views/kit/SettingsCard.h"
#include "views/kit/SettingsCardGroup.h"
#include "views/kit/SettingsRow.h"
#include "views/kit/Skin.h"
#include "views/kit/Spinner.h"
#include "views/kit/StyledButton.h"
#include "views/settings/FaceUnlockSection.h"
#include "views/settings/PaneBuilding.h"
#include "views/settings/PermissionLine.h"
#include "views/settings/ResetConfirmation.h"
#include "views/settings/SymbolLabel.h"

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <cmath>

using namespace FaceFixtures;

namespace {

using State = PresenceMonitor::State;

const FaceSignature kYou = *FaceSignature::make(face());
// Two enrolled looks a cosine distance of 1 apart calibrate the largest threshold, 0.25; a
// probe of (3, 2, 1, 1, 1) is exactly 0.25 from the first.
// Descriptors as long as the learned one's, zeros after the given values.
FaceEmbedding look(std::vector<float> values)
{
    // Padding with zeros leaves cosine distances as they were, since zeros add nothing to the
    // products or lengths. The full length is needed for the look to be comparable: the shorter,
    // unpadded one used further down is treated as an older measure.
    values.resize(size_t(FaceDescriber::kValues), 0.0f);
    return *FaceEmbedding::make(values);
}
const FaceEmbedding kLookA = look({1, 0, 0, 0, 0});
const FaceEmbedding kLookB = look({0, 1, 0, 0, 0});
// The length is the root of 9 + 4 + 1 + 1 + 1, which is 4. The cosine to look A is 3/4, a distance
// of 0.25; to look B it is 2/4, a distance of 0.5. Look A is therefore the nearest.
const FaceEmbedding kAtThreshold = look({3, 2, 1, 1, 1});

// Fifteen readings a second, a pace the liveness verdict follows.
QDateTime at(int index)
{
    // Each time is worked out from the index instead of adding a rounded step, so rounding doesn't
    // build up: indexes 1, 2 and 3 give 66, 133 and 200 ms, and index 15 exactly 1000 ms.
    return QDateTime::fromMSecsSinceEpoch(1'700'000'000'000 + index * 1000 / 15, Qt::UTC);
}

// A reading a fifteenth of a second apart of each signature, the last with the embedding.
FaceCheck::Readings readings(const std::vector<FaceSignature> &signatures, std::optional<FaceEmbedding> look = {})
{
    // Without a look, no reading carries an embedding. An empty list of signatures gives an empty
    // list of readings, which is why the last element is touched only after a check.
    FaceCheck::Readings list;
    for (size_t i = 0; i < signatures.size(); ++i) {
        FaceRecogniser::Reading r;
        r.signature = signatures[i];
        r.faceCount = 1;
        r.timestamp = at(int(i));
        list << r;
    }
    if (!list.isEmpty())
        list.last().embedding = look;
    return list;
}

// Enough readings to judge: 24 span 1.5 s of the 2.5 s look.
constexpr int kJudgedReadings = 24;

// Identical signatures, so the motion between readings is exactly zero.
std::vector<FaceSignature> still(const FaceSignature &s)
{
    return std::vector<FaceSignature>(kJudgedReadings, s);
}

// Even readings are the first signature and odd ones the second, so each step from one reading to
// the next covers the full difference between the two.
std::vector<FaceSignature> alternating(const FaceSignature &a, const FaceSignature &b)
{
    std::vector<FaceSignature> list;
    for (int i = 0; i < kJudgedReadings; ++i)
        list.push_back(i % 2 ? b : a);
    return list;
}

// Returns an empty text for a null widget and for other kinds, such as a button; a row with such a
// trailing widget is then listed by its title alone.
QString textOf(const QWidget *trailing)
{
    if (const auto *label = qobject_cast<const QLabel *>(trailing))
        return label->text();
    if (const auto *symbolLabel = qobject_cast<const SymbolLabel *>(trailing))
        return symbolLabel->text();
    return {};
}

// The camera read is replaced by a held callback, so a live check stays open until the test
// supplies readings. The vault, the settings, the monitor and the recogniser are shared objects,
// which is why the fixture resets the last two on both sides of each test.
class PresencePaneTest : public FaceIDSetupFixture
{
protected:
    PresencePaneTest()
    {
        // The fake source is installed before the two shared objects are reset, so those created
        // from here on can't hold on to a source from an earlier test. Ownership goes to the
        // platform.
        auto source = std::make_unique<FakeFrameSource>();
        camera = source.get();
        Platform::shared().install<FrameSource>(std::move(source));
        FaceRecogniser::resetSharedForTesting();
        PresenceMonitor::resetSharedForTesting();
        setSystem(PermissionStatus::granted(), PermissionStatus::granted());
    }

    ~PresencePaneTest() override
    {
        // The pane goes first, while the monitor is still there: a pane closed during a check has
        // to hand the camera back to it.
        pane.reset();
        PresenceMonitor::resetSharedForTesting();
        FaceRecogniser::resetSharedForTesting();
    }

    PresencePane &shownPane()
    {
        pane = std::make_unique<PresencePane>();
        // Set before the pane is shown, so no check can reach a real camera. The requested length
        // is recorded and the callback kept for the test to answer.
        pane->setCameraRead([this](double seconds, FaceCheck::Done done) {
            readSeconds = seconds;
            pendingRead = std::move(done);
        });
        pane->resize(640, 1800);
        showOffscreen(*pane);
        return *pane;
    }

    // Enrols five poses of `signature`, the first two with looks A and B when asked.
    void enrolFace(const FaceSignature &signature, bool withLooks)
    {
        // The five poses share one signature, so the shape distance to the enrolment is the same
        // whichever pose is nearest. The saved set takes the place of the previous one, which lets
        // a test enrol twice to move from shape only to shape and appearance.
        FaceVault::Templates templates;
        for (const char *pose : {"center", "left", "right", "tiltLeft", "tiltRight"}) {
            const QString name = QString::fromLatin1(pose);
            std::optional<FaceEmbedding> look;
            if (withLooks && name == "center")
                look = kLookA;
            if (withLooks && name == "left")
                look = kLookB;
            templates.emplace(name, FaceTemplate {signature, look});
        }
        // A failed ASSERT in this helper, as in check() below, returns from the helper alone; the
        // calling test goes on and is reported as failed.
        ASSERT_TRUE(FaceVault::shared().save(templates));
    }

    // Runs "Check Now" and answers with these readings.
    void check(const FaceCheck::Readings &answer)
    {
        // The button is enabled only with a face enrolled, so enrolFace() has to come before this.
        ASSERT_TRUE(pane->checkButton()->isEnabled());
        click(*pane->checkButton());
        ASSERT_TRUE(pendingRead);
        // Taken out before it is called, so the member is empty again and the assertion above
        // proves a new read in the next check.
        auto done = std::exchange(pendingRead, nullptr);
        done(answer);
    }

    // The titles and trailing texts of the face card's rows.
    QStringList faceRows() const
    {
        // The title is the first label found in a row, and a trailing text is appended after a bar
        // when there is one. The notice is appended last whatever its place in the card.
        QStringList rows;
        for (const SettingsRow *row : pane->faceCard()->findChildren<SettingsRow *>()) {
            const QLabel *title = row->findChild<QLabel *>();
            rows << title->text() + (textOf(row->trailing()).isEmpty() ? QString() : " | " + textOf(row->trailing()));
        }
        if (!pane->faceCard()->findChildren<InfoCallout *>().isEmpty())
            rows << QStringLiteral("(legacy notice)");
        return rows;
    }

    std::unique_ptr<PresencePane> pane;
    FakeFrameSource *camera = nullptr;
    FaceCheck::Done pendingRead;
    double readSeconds = 0;
};

} // namespace

TEST_F(PresencePaneTest, NotEnrolledOffersSetUpAndDisablesEverythingThatNeedsAFace)
{
    shownPane();
    const QList<SettingsRow *> rows = pane->faceCard()->findChildren<SettingsRow *>();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows.first()->subtitle(), "Not set up yet.");
    auto *setUp = qobject_cast<StyledButton *>(rows.first()->trailing());
    ASSERT_NE(setUp, nullptr);
    EXPECT_EQ(setUp->label().text, "Set Up Face…");
    EXPECT_FALSE(pane->lockRow()->isEnabled());
    EXPECT_FALSE(pane->lockingGroup()->isEnabled());
    EXPECT_FALSE(pane->checkButton()->isEnabled());

    // The enrolment comes up once, however often the button is pressed meanwhile.
    int presented = 0;
    // Turns null once the dialog has deleted itself, so the test holds no dangling pointer between
    // the two presentations.
    QPointer<QDialog> sheet;
    pane->setEnrollmentPresenter([&](QWidget *parent) {
        ++presented;
        sheet = new QDialog(parent);
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        sheet->open();
        return sheet.data();
    });
    click(*setUp);
    click(*setUp);
    EXPECT_EQ(presented, 1);
    sheet->reject();
    // The closed dialog is deleted by a deferred event, which a test outside an event loop has to
    // deliver itself. The next press then meets a dialog that is really gone and may present a new
    // one.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    click(*setUp);
    EXPECT_EQ(presented, 2);
}

TEST_F(PresencePaneTest, TheFaceCardFollowsTheEnrolmentItHolds)
{
    shownPane();
    enrolFace(kYou, false);
    // Runs what the vault's change may have posted, so the rows are read after the card has been
    // rebuilt. The pane was shown before the enrolment, so the card has to follow the change while
    // open.
    QApplication::processEvents();
    EXPECT_EQ(faceRows(),
        QStringList({"Your Face | Enrolled: shape only", "Measure Again", "Stored Measurements", "(legacy notice)"}));
    EXPECT_EQ(pane->faceCard()->findChild<SymbolLabel *>()->color(), PaneBuilding::SystemColor::orange);
    EXPECT_TRUE(pane->lockRow()->isEnabled());
    EXPECT_TRUE(pane->checkButton()->isEnabled());

    enrolFace(kYou, true);
    QApplication::processEvents();
    // Looks A and B are at right angles, a cosine of 0 and a distance of 1, which is the spread
    // shown here.
    EXPECT_EQ(faceRows(),
        QStringList({"Your Face | Enrolled: shape and appearance",
            "Calibrated from Your Poses | spread 1.000 → threshold 0.064", "Measure Again", "Stored Measurements"}));
    EXPECT_EQ(pane->faceCard()->findChild<SymbolLabel *>()->color(), Skin::positive());

    // Appearances of an older, shorter measure can no longer be compared: set up again.
    FaceVault::Templates older;
    // Five values without padding, unlike look(), so their length differs from the current
    // descriptor's.
    for (const char *pose : {"center", "left"})
        older.emplace(QString::fromLatin1(pose), FaceTemplate {kYou, *FaceEmbedding::make({1, 0, 0, 0, 0})});
    ASSERT_TRUE(FaceVault::shared().save(older));
    QApplication::processEvents();
    ASSERT_TRUE(faceRows().contains("(legacy notice)"));
    // A face enrolled by shape alone shows the same kind of callout, so its presence isn't enough;
    // the wording tells which reason is given.
    EXPECT_TRUE(pane->faceCard()->findChild<InfoCallout *>()->findChild<QLabel *>()->text().contains(
        "older appearance measure"));
}

TEST_F(PresencePaneTest, TheLockSwitchGatesTheLockingAndSecurityRows)
{
    enrolFace(kYou, false);
    shownPane();
    Settings &settings = Settings::shared();
    // With the lock off everything is dimmed, even though spoof detection is on. With the lock on
    // and spoof detection off, the security group as a whole stays enabled and so does the stop
    // row; just the depth and pause rows are dimmed.
    const struct
    {
        bool lock;
        bool spoof;
        bool locking, security, depth, pause, stop;
    } cases[] = {
        {false, true, false, false, false, false, false},
        {true, true, true, true, true, true, true},
        {true, false, true, true, false, false, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "lock " << c.lock << ", spoof detection " << c.spoof);
        // One pane serves the three cases, so it has to follow each change of the settings while
        // it is open.
        settings.setPresenceLock(c.lock);
        settings.setSpoofDetection(c.spoof);
        EXPECT_EQ(pane->lockingGroup()->isEnabled(), c.locking);
        EXPECT_EQ(pane->securityGroup()->isEnabled(), c.security);
        EXPECT_EQ(pane->depthRow()->isEnabled(), c.depth);
        EXPECT_EQ(pane->pauseRow()->isEnabled(), c.pause);
        EXPECT_EQ(pane->stopRow()->isEnabled(), c.stop);
    }
}

TEST_F(PresencePaneTest, ValuesReadAsStored)
{
    shownPane();
    Settings &settings = Settings::shared();
    // Seconds are cut, not rounded: 30.9 reads as 30s. The threshold below is rounded to three
    // places, so 0.0456 reads as 0.046.
    settings.setPresenceIdleSeconds(30.9);
    settings.setPresenceMisses(4);
    settings.setPresenceThreshold(0.0456);
    EXPECT_EQ(pane->idleValue()->text(), "30s");
    EXPECT_EQ(pane->missesPicker()->currentText(), "After 4 checks");
    EXPECT_EQ(pane->strictnessValue()->text(), "0.046");

    pane->missesPicker()->setCurrentIndex(0);
    // A combo box sends this signal when a user picks an entry, not when code sets the index, so
    // the test sends it by hand. Index 0 stands for one missed check.
    Q_EMIT pane->missesPicker()->activated(0);
    EXPECT_EQ(settings.presenceMisses(), 1);
    EXPECT_EQ(pane->missesPicker()->itemText(0), "After 1 check");
}

TEST_F(PresencePaneTest, RightNowNamesEachStateOfTheMonitor)
{
    // Idle has two readings, since with the lock off there is nothing to wait for. The remaining
    // states are tried with the lock on.
    const struct
    {
        State state;
        bool lock;
        const char *text;
    } cases[] = {
        {State::idle, true, "Waiting for you to go idle"},
        {State::idle, false, "Off"},
        {State::watching, true, "Looking…"},
        {State::recognised, true, "Recognised you"},
        {State::stranger, true, "Someone else"},
        {State::away, true, "Nobody there"},
        {State::spoofed, true, "Camera paused after a photo"},
        {State::givenUp, true, "Paused until you move the mouse"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(PresencePane::statusText(c.state, c.lock), QString::fromUtf8(c.text));

    shownPane();
    EXPECT_EQ(pane->statusLabel()->text(), "Off");
    // The monitor stays idle here; changing the setting alone has to be enough to renew the line.
    Settings::shared().setPresenceLock(true);
    EXPECT_EQ(pane->statusLabel()->text(), "Waiting for you to go idle");
}

TEST_F(PresencePaneTest, CheckNowHoldsTheCameraFromTheMonitorUntilTheReadingsArrive)
{
    enrolFace(kYou, true);
    shownPane();
    // Clicks directly instead of using check(), because the state between the request and its
    // answer is what is examined.
    click(*pane->checkButton());
    EXPECT_EQ(readSeconds, 2.5);
    EXPECT_TRUE(pane->isTesting());
    EXPECT_TRUE(PresenceMonitor::shared().previewing());
    EXPECT_FALSE(pane->checkButton()->isEnabled());
    EXPECT_TRUE(pane->spinner()->isVisible());

    // The answer alone must undo everything the click set up: the testing state, the hold on the
    // camera, the disabled button and the spinner.
    std::exchange(pendingRead, nullptr)(readings(still(kYou), kLookA));
    EXPECT_FALSE(pane->isTesting());
    EXPECT_FALSE(PresenceMonitor::shared().previewing());
    EXPECT_TRUE(pane->checkButton()->isEnabled());
    EXPECT_FALSE(pane->spinner()->isVisible());
    EXPECT_TRUE(pane->resultRow()->isVisible());

    // A page closed during the check still hands the camera back.
    click(*pane->checkButton());
    // The callback is moved out so that it outlives the pane and is then called after the pane is
    // gone. It must cope with that, and the monitor must not be left in its previewing state.
    auto done = std::exchange(pendingRead, nullptr);
    pane.reset();
    done(readings(still(kYou)));
    EXPECT_FALSE(PresenceMonitor::shared().previewing());
}

TEST_F(PresencePaneTest, TheResultLineComparesInclusively)
{
    enrolFace(kYou, true);
    shownPane();
    const FaceSignature probe = shifted(kYou, 0.03);
    // The probe's own distance serves as the limit below, which puts the comparison exactly on its
    // edge whatever the fixture's face measures.
    const double d = FaceSignature::bestDistance(probe, FaceVault::shared().signatures());
    const QString shape = QString::asprintf("shape %.4f/%.3f", d, d);
    // The neighbouring double just below the distance. Printed to three places it will usually
    // look the same as the distance, but it is formatted separately so that the text is right even
    // where the two round differently.
    const QString shapeJustBelow = QString::asprintf("shape %.4f/%.3f", d, std::nextafter(d, 0.0));
    // The setting maps onto the shape measure exactly (FaceMatcher::kShapeScale); the look
    // threshold is the enrolment's within its mapped bounds.
    const double scale = FaceMatcher::kShapeScale;
    const QString look = QString::asprintf(" · look 0.0000/%.3f", FaceMatcher::kLargestLook);
    // Dividing by the scale gives the setting whose shape threshold is the wanted value. A
    // distance equal to the threshold matches, and one representable step less refuses it. A
    // fitting shape is still refused when the look is 0.25 away, while a missing look leaves the
    // decision to the shape.
    const struct
    {
        const char *what;
        double threshold;
        std::optional<FaceEmbedding> look;
        QString note;
        bool matched;
    } cases[] = {
        {"d = t and the look within a", d / scale, kLookA, "That's you: " + shape + look, true},
        {"d just above t", std::nextafter(d, 0.0) / scale, kLookA, "Not recognised: " + shapeJustBelow + look, false},
        {"the look past a", d / scale, kAtThreshold,
            "Not recognised: " + shape + QString::asprintf(" · look 0.2500/%.3f", FaceMatcher::kLargestLook), false},
        {"no embedding: the shape alone", d / scale, std::nullopt, "That's you: " + shape + " · no appearance", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Settings::shared().setPresenceThreshold(c.threshold);
        // Five readings are fewer than the number used for judging liveness; the match doesn't
        // depend on that verdict. Each threshold is set after the pane was built, so it has to be
        // taken up by the next check.
        check(readings(std::vector<FaceSignature>(5, probe), c.look));
        EXPECT_EQ(pane->matchNote(), c.note);
        EXPECT_EQ(pane->matched(), c.matched);
    }
}

TEST_F(PresencePaneTest, NoFaceInViewClearsTheLivenessLine)
{
    enrolFace(kYou, false);
    shownPane();
    // Leaves a liveness line from a successful look, so the empty line expected below is one that
    // was cleared and not one that was never filled.
    check(readings(still(kYou)));
    ASSERT_FALSE(pane->livenessNote().isEmpty());

    // The readings keep their times and face count and lose just the signature, which is what the
    // check goes by. Both this and a read that brought nothing at all have to give the same
    // result.
    FaceCheck::Readings faceless = readings(still(kYou));
    for (FaceRecogniser::Reading &r : faceless)
        r.signature.reset();
    for (const FaceCheck::Readings &answer : {FaceCheck::Readings {}, faceless}) {
        check(answer);
        EXPECT_EQ(pane->matchNote(), "No face in view");
        EXPECT_FALSE(pane->matched());
        EXPECT_TRUE(pane->livenessNote().isEmpty());
        EXPECT_FALSE(pane->livenessRow()->isVisible());
        EXPECT_TRUE(pane->resultRow()->isVisible());
    }
}

TEST_F(PresencePaneTest, TheLivenessLineRestsOnMotionAndBlinking)
{
    enrolFace(kYou, false);
    shownPane();
    FaceSignature closed = kYou;
    // The eye value is changed on a copy and the other fields stay, so opening and closing the
    // eyes adds no motion. That keeps the blink and motion cases apart.
    closed.eyeAspect = 0.1;
    FaceSignature open = kYou;
    open.eyeAspect = 0.3;
    std::vector<FaceSignature> blink = still(open);
    // The eyes are closed in readings 10 and 11, from 666 ms until they are open again at 800 ms.
    // The motion stays 0.0000, so without the blink these readings would be the still picture of
    // the first case.
    blink[10] = blink[11] = closed;
    const struct
    {
        const char *what;
        std::vector<FaceSignature> signatures;
        QString line;
        bool spoof;
    } cases[] = {
        {"a still picture", still(open), "Photo or screen: too still to be a real face (motion 0.0000)", true},
        {"moving", alternating(open, shifted(open, 0.01)), "Live: moving (motion 0.0100)", false},
        {"a blink", blink, "Live: you blinked (motion 0.0000)", false},
        {"too few frames", {open, open}, "Not enough frames to judge", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        check(readings(c.signatures));
        EXPECT_EQ(pane->livenessNote(), c.line);
        EXPECT_EQ(pane->livenessIsSpoof(), c.spoof);
    }

    // Ten readings a second: too few to tell a face from photos, neither live nor a photo.
    FaceCheck::Readings slow = readings(still(open));
    // The 24 readings now span 2.3 s, longer than before, but come every 100 ms. They are the same
    // still readings that were called a photo at fifteen a second, so the pace alone changes the
    // verdict.
    for (qsizetype i = 0; i < slow.size(); ++i)
        slow[i].timestamp = at(0).addMSecs(i * 100);
    check(slow);
    EXPECT_EQ(pane->livenessNote(), "Undecided: the camera gave too few frames a second to tell a face from photos");
    EXPECT_FALSE(pane->livenessIsSpoof());
}

TEST_F(PresencePaneTest, DeletingTheFaceTurnsTheWalkAwayLockOff)
{
    enrolFace(kYou, true);
    Settings::shared().setPresenceLock(true);
    shownPane();
    ASSERT_TRUE(pane->lockSwitch()->isChecked());

    // Searches the card anew at each use, because the card rebuilds its contents and a kept button
    // pointer could dangle.
    const auto deleteButton = [this] {
        for (StyledButton *button : pane->faceCard()->findChildren<StyledButton *>()) {
            if (button->label().text == "Delete Face Data…")
                return button;
        }
        // A lambda without a stated return type needs the same type from each return; a bare
        // nullptr would not match the button pointer above.
        return static_cast<StyledButton *>(nullptr);
    };
    ASSERT_NE(deleteButton(), nullptr);
    click(*deleteButton());
    auto *question = qobject_cast<ResetConfirmation *>(pane->forgetQuestion());
    ASSERT_NE(question, nullptr);
    click(*question->cancelButton());
    EXPECT_FALSE(FaceVault::shared().signatures().empty()) << "Cancel does nothing";
    EXPECT_TRUE(Settings::shared().presenceLock());

    click(*deleteButton());
    // Asked for again after the second click, since the question that was cancelled may no longer
    // exist.
    question = qobject_cast<ResetConfirmation *>(pane->forgetQuestion());
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(question->windowTitle(), PresencePane::kForgetTitle);
    click(*question->resetButton());
    EXPECT_TRUE(FaceVault::shared().signatures().empty());
    EXPECT_FALSE(Settings::shared().presenceLock());
    EXPECT_FALSE(pane->lockSwitch()->isChecked());
    QApplication::processEvents();
    // With the face gone, the single row ends in a button again, which textOf() gives no text for.
    EXPECT_EQ(faceRows(), QStringList({"Your Face"}));
}

TEST_F(PresencePaneTest, ARefusedCameraShowsItsCardWithTheCentresAnswerAndAction)
{
    // Set before the refresh, because whether the line offers an action depends on whether a page
    // could be opened.
    pages().setAnswer(
        {false, QStringLiteral("Not available on this system: no desktop settings program is installed.")});
    setSystem(
        PermissionStatus::denied(QStringLiteral("This user may not open /dev/video0.")), PermissionStatus::granted());
    shownPane();
    PermissionCenter::shared().refresh();
    EXPECT_TRUE(pane->cameraCard()->isVisible());
    EXPECT_EQ(pane->cameraLine()->action(), QString()) << "no page could be opened here";
    EXPECT_EQ(pane->cameraLine()->row()->subtitle(), "This user may not open /dev/video0.");

    pages().setAnswer({true, {}});
    // The camera's answer is still the same denial. Emptying the held statuses first makes the
    // refresh bring it in again as a change, now that a page can be opened.
    PermissionCenter::shared().setStatuses({});
    PermissionCenter::shared().refresh();
    ASSERT_EQ(pane->cameraLine()->action(), "Open Settings");
    click(*pane->cameraLine()->row()->trailing()->findChild<StyledButton *>());
    // One click opens exactly one page, and it has to be the camera's.
    ASSERT_EQ(pages().opened().size(), 1u);
    EXPECT_EQ(pages().opened().front(), SettingsPage::Camera);

    setSystem(PermissionStatus::granted(), PermissionStatus::granted());
    PermissionCenter::shared().refresh();
    EXPECT_FALSE(pane->cameraCard()->isVisible());
}

TEST_F(PresencePaneTest, TheCheckMeasuresNoDepth)
{
    enrolFace(kYou, false);
    shownPane();
    // A picture tilted before the camera, 15 frames a second: flat to the depth test, but the check
    // leaves the landmark frames out.
    const std::vector<FaceSignature::Landmarks> frames = pictureTilted(kJudgedReadings);
    std::vector<FaceSignature> signatures;
    for (const FaceSignature::Landmarks &frame : frames)
        signatures.push_back(*FaceSignature::make(frame));
    FaceCheck::Readings moving = readings(signatures);
    // readings() fills in no landmarks, so they are added here from the same frames that the
    // signatures were made of.
    for (qsizetype i = 0; i < moving.size(); ++i)
        moving[i].landmarks = FaceLandmarkFrame::make(frames[size_t(i)]);
    // Proves that the input is telling: judged with its landmarks, this sequence is called flat.
    // The live verdict expected from the pane below can then come only from the check having left
    // them out.
    ASSERT_EQ(FaceCheck::liveness(moving).call.reason, FaceLiveness::kFlat);
    check(moving);
    // Only the start is compared, because the motion figure depends on the tilted frames of the
    // fixture.
    EXPECT_TRUE(pane->livenessNote().startsWith("Live: moving (motion ")) << pane->livenessNote().toStdString();
    EXPECT_FALSE(pane->livenessIsSpoof());
}

TEST_F(PresencePaneTest, PicturesNotEnrolledLegacyAndEnrolled)
{
    ScopedRenderMode render;
    // Builds a new pane for each picture, after the test has set permissions and enrolment, so the
    // picture shows that state from the start. No check is run in these panes, so their camera
    // read needs no replacement.
    const auto picture = [this](const char *name) {
        pane = std::make_unique<PresencePane>();
        return pagePicture(*pane, QString::fromLatin1(name), 660);
    };
    setSystem(PermissionStatus::denied(), PermissionStatus::granted());
    EXPECT_FALSE(picture("settings-facelock-not-enrolled").isNull());

    setSystem(PermissionStatus::granted(), PermissionStatus::granted());
    enrolFace(kYou, false);
    EXPECT_FALSE(picture("settings-facelock-legacy").isNull());

    enrolFace(kYou, true);
    PasswordVault::shared().setHasPassword(true);
    Settings::shared().setPresenceLock(true);
    pane = std::make_unique<PresencePane>();
    // This read answers within the call, unlike the one in shownPane(), so the result is in place
    // when runTest() returns. The alternating shift of 0.01 supplies the motion for a live
    // verdict, and look A on the last reading supplies the match.
    pane->setCameraRead(
        [](double, FaceCheck::Done done) { done(readings(alternating(kYou, shifted(kYou, 0.01)), kLookA)); });
    pane->runTest();
    EXPECT_TRUE(pane->matched());
    EXPECT_FALSE(pagePicture(*pane, QStringLiteral("settings-facelock-enrolled"), 660).isNull());

    // The same face read ten times a second: too few to judge.
    pane = std::make_unique<PresencePane>();
    pane->setCameraRead([](double, FaceCheck::Done done) {
        // The motion and look are those of the previous picture and just the times are stretched
        // to 100 ms, so the two pictures differ by the pace of the camera.
        FaceCheck::Readings slow = readings(alternating(kYou, shifted(kYou, 0.01)), kLookA);
        for (qsizetype i = 0; i < slow.size(); ++i)
            slow[i].timestamp = at(0).addMSecs(i * 100);
        done(slow);
    });
    pane->runTest();
    EXPECT_TRUE(pane->livenessNote().startsWith("Undecided: the camera gave too few frames a second"));
    EXPECT_FALSE(pagePicture(*pane, QStringLiteral("settings-facelock-too-few-frames"), 660).isNull());
}
