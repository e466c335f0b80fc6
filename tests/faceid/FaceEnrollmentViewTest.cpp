// The enrolment screen over the face camera on a fake device, on virtual time: the one hold
// on the camera while shown, what the disc shows, readings reaching the enrolment, the ring,
// the nudging bubble, the finish, and the pictures.
#include "FaceIDSetupFixture.h"
#include "views/ViewTesting.h"
#include "services/CameraController.h"
#include "services/FaceRecogniser.h"
#include "support/FakeFrameSource.h"
#include "views/faceid/FaceEnrollmentView.h"
#include "views/faceid/FaceIDSetupView.h"
#include "views/faceid/FaceIDStepRow.h"
#include "views/faceid/ProgressRing.h"
#include "views/kit/StyledButton.h"

#include <QDialog>

namespace {

using Step = FaceEnrollment::Step;
using Reading = FaceRecogniser::Reading;

// A reading with one face, a signature and an embedding whose angles suit the step: 0.3 in the
// direction asked for, and 0 for the rest.
Reading posed(Step step)
{
    Reading r;
    r.signature = FaceSignature::make(FaceFixtures::face());
    r.embedding = FaceEmbedding::make({0.6f, 0.8f});
    r.faceCount = 1;
    r.yaw = step == Step::left ? -0.3 : step == Step::right ? 0.3 : 0.0;
    r.roll = step == Step::tiltLeft ? 0.3 : step == Step::tiltRight ? -0.3 : 0.0;
    return r;
}

// Puts a scripted frame source under the shared camera, so frames and refused access come from the
// test and time from the virtual clock.
class FaceEnrollmentViewTest : public FaceIDSetupFixture
{
protected:
    FaceEnrollmentViewTest()
    {
        auto fake = std::make_unique<FakeFrameSource>();
        // Platform takes ownership in the next step; this pointer is kept to push frames and to
        // change the access.
        source = fake.get();
        Platform::shared().install<FrameSource>(std::move(fake));
    }
    ~FaceEnrollmentViewTest() override
    {
        // The view goes first, because it was built on the shared recogniser that is reset right
        // after it.
        view.reset();
        FaceRecogniser::resetSharedForTesting();
        CameraController::resetSharedForTesting();
    }

    FaceRecogniser &camera() { return FaceRecogniser::shared(); }

    FaceEnrollmentView &shownView()
    {
        view = std::make_unique<FaceEnrollmentView>(camera());
        showOffscreen(*view);
        // Runs what showing has queued, so a test finds the camera started without advancing the
        // clock itself.
        clock->runDue();
        return *view;
    }

    // Holds the step's pose long enough to capture it.
    void capture(Step step) { capture(*view, step); }
    // Hands readings straight to the enrolment and goes round the camera, so no picture of a face
    // is needed. The view is a parameter because the setup screen has one of its own inside a
    // sheet.
    void capture(FaceEnrollmentView &on, Step step)
    {
        on.enrollment().consume(posed(step));
        clock->advance(FaceEnrollment::kDwellMs);
        on.enrollment().consume(posed(step));
    }

    FakeFrameSource *source = nullptr;
    std::unique_ptr<FaceEnrollmentView> view;
};

} // namespace

TEST_F(FaceEnrollmentViewTest, ShowingHoldsTheCameraOnceAndHidingLetsGoOnce)
{
    FaceEnrollmentView &shown = shownView();
    EXPECT_EQ(camera().clients(), 1);
    EXPECT_TRUE(camera().isRunning());
    EXPECT_EQ(shown.disc(), FaceEnrollmentView::Disc::live);
    shown.hide();
    // A second hide must not let go again, or the count would no longer match the views that are
    // shown.
    shown.hide();
    EXPECT_EQ(camera().clients(), 0);
    shown.show();
    EXPECT_EQ(camera().clients(), 1);
    // Destroys the view while it is still shown; the hold must end with it.
    view.reset();
    EXPECT_EQ(camera().clients(), 0) << "closing the sheet without hiding it first";
    // The camera runs on for this delay after its last client has left, so it is expected to be
    // off only now.
    clock->advance(FaceRecogniser::kStopDelayMs);
    EXPECT_FALSE(camera().isRunning());

    // As a sheet: Escape closes it and lets go too.
    QWidget parent;
    showOffscreen(parent);
    // Guarded, because closing may delete the dialog.
    QPointer<QDialog> sheet = FaceEnrollmentView::present(&parent);
    clock->runDue();
    EXPECT_EQ(camera().clients(), 1);
    sheet->reject();
    EXPECT_EQ(camera().clients(), 0);
}

TEST_F(FaceEnrollmentViewTest, TheSetupScreensSetUpRowOpensItAndItsEnrolmentTicksTheRow)
{
    // The permissions are set before the setup screen is built, so its rows start from them.
    setSystem(PermissionStatus::granted(), PermissionStatus::granted());
    FaceIDSetupView setup;
    showOffscreen(setup);
    FaceIDStepRow *face = setup.row(FaceIDStep::face);
    ASSERT_NE(face->button(), nullptr);
    click(*face->button());
    QPointer<QDialog> sheet = setup.enrollmentSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    auto *enrolment = sheet->findChild<FaceEnrollmentView *>();
    ASSERT_NE(enrolment, nullptr);
    clock->runDue();
    EXPECT_EQ(camera().clients(), 1);
    // A second click on the row must find the open sheet and neither replace it nor add another.
    click(*face->button());
    EXPECT_EQ(setup.enrollmentSheet(), sheet) << "one sheet at a time";

    // Follows the order of the steps, since a pose counts only while its own step is current.
    for (const Step step : FaceEnrollment::kSteps)
        capture(*enrolment, step);
    // The sheet closes, the camera is let go and the row is ticked within this click; the checks
    // below need no time to pass.
    click(*enrolment->button());
    EXPECT_EQ(camera().clients(), 0);
    EXPECT_EQ(setup.enrollmentSheet(), nullptr);
    EXPECT_EQ(face->status(), FaceIDStepStatus::done);
    EXPECT_EQ(setup.summaryText(), "3 of 4 done.");
}

TEST_F(FaceEnrollmentViewTest, ARefusedCameraShowsTheDeniedPanelAndItsSettingsAnswer)
{
    // Must come before the view is shown, because showing it is what asks for the camera.
    source->setAccess(PermissionStatus::denied());
    FaceEnrollmentView &shown = shownView();
    EXPECT_EQ(shown.disc(), FaceEnrollmentView::Disc::denied);
    EXPECT_EQ(shown.statusText(), "Turn on the camera to continue");
    EXPECT_EQ(shown.instructionText(), "Look straight ahead");

    // The settings page reports failure with a text, and the view has to show that text word for
    // word.
    pages().setAnswer({false, QStringLiteral("Not available on this system: no settings program was found.")});
    click(*shown.settingsButton());
    // Stops here if nothing was opened, as front() on an empty container is undefined.
    ASSERT_EQ(pages().opened().size(), 1u);
    EXPECT_EQ(pages().opened().front(), SettingsPage::Camera);
    EXPECT_EQ(shown.settingsAnswer(), "Not available on this system: no settings program was found.");
}

TEST_F(FaceEnrollmentViewTest, EveryNewReadingOfTheCameraReachesTheEnrolment)
{
    FaceEnrollmentView &shown = shownView();
    EXPECT_EQ(shown.statusText(), QStringLiteral("Starting the camera\u2026"));
    // A frame without a face.
    source->push(QImage(QSize(64, 48), QImage::Format_RGB32), clock->nowMs());
    // The frame has to be analysed before the clock moves, or the next poll would find no new
    // reading.
    ASSERT_TRUE(camera().waitForAnalysisForTesting());
    // The finished reading is picked up by polling, so one interval has to pass before the status
    // line can change.
    clock->advance(FaceRecogniser::kPollIntervalMs);
    EXPECT_EQ(shown.statusText(), "No face detected");
}

TEST_F(FaceEnrollmentViewTest, TheRingFillsByFifthsAndTheDotsSitOnIt)
{
    FaceEnrollmentView &shown = shownView();
    // With nothing captured the ring still shows a least arc and is not empty.
    EXPECT_DOUBLE_EQ(shown.ring().arcFraction(), ProgressRing::kLeastArc);
    capture(Step::center);
    capture(Step::left);
    // Lets the arc finish its animation. Two of five captures make 0.4, and the tolerance allows
    // for what the easing leaves.
    clock->advance(2000);
    EXPECT_NEAR(shown.ring().arcFraction(), 0.4, 1e-3);
    // The next step to take has the dot of the current size, while a captured one is back at the
    // ordinary size.
    EXPECT_EQ(shown.ring().dotDiameter(Step::right), ProgressRing::kCurrentDotPt);
    EXPECT_EQ(shown.ring().dotDiameter(Step::center), ProgressRing::kDotPt);

    const QSizeF ring(FaceEnrollmentView::kRingPt, FaceEnrollmentView::kRingPt);
    // Half of the ring's 252 points, which is also the radius the dots sit on; these literals have
    // to follow if kRingPt changes.
    const QPointF middle(126, 126);
    for (const Step step : FaceEnrollment::kSteps)
        EXPECT_NEAR(QLineF(middle, ProgressRing::dotCentre(step, ring)).length(), 126, 1e-9);
    EXPECT_EQ(ProgressRing::dotCentre(Step::center, ring), QPointF(126, 0));
    // Rounded to whole points, since a position worked out on a circle may miss 0 by a tiny
    // fraction.
    EXPECT_EQ(ProgressRing::dotCentre(Step::left, ring).toPoint(), QPoint(0, 126));
}

TEST_F(FaceEnrollmentViewTest, TheBubbleNudgesTheWayToGoAndStraightAheadStaysStill)
{
    FaceEnrollmentView &shown = shownView();
    EXPECT_EQ(shown.bubbleStep(), Step::center);
    clock->advance(400);
    // Compared exactly, because straight ahead has no direction to nudge towards and the phase
    // must not have moved at all.
    EXPECT_EQ(shown.nudgePhase(), 0);
    capture(Step::center);
    EXPECT_EQ(shown.bubbleStep(), Step::left);
    // The nudge takes 800 ms out to phase 1 and another 800 ms back to 0, counted from the capture
    // that made left the current step.
    clock->advance(800);
    EXPECT_NEAR(shown.nudgePhase(), 1, 1e-3);
    clock->advance(800);
    EXPECT_NEAR(shown.nudgePhase(), 0, 1e-3) << "and back, forever";
}

TEST_F(FaceEnrollmentViewTest, FinishedShowsDoneWhichReturnPresses)
{
    FaceEnrollmentView &shown = shownView();
    EXPECT_EQ(shown.button()->label().text, "Cancel");
    // The result tells whether the view took the key; while capturing it has to leave Return
    // alone.
    EXPECT_FALSE(sendKey(shown, Qt::Key_Return, {}, 36)) << "Return does nothing while capturing";
    for (const Step step : FaceEnrollment::kSteps)
        capture(step);
    ASSERT_TRUE(shown.enrollment().isDone());
    EXPECT_EQ(shown.button()->label().text, "Done");
    // With no step left to point to, the bubble has none.
    EXPECT_EQ(shown.bubbleStep(), std::nullopt);
    EXPECT_EQ(shown.instructionText(), "Face Unlock is ready");
    int finished = 0;
    QObject::connect(&shown, &FaceEnrollmentView::finished, [&finished] { ++finished; });
    EXPECT_TRUE(sendKey(shown, Qt::Key_Return, {}, 36));
    EXPECT_EQ(finished, 1);
    // Return and a click on the button each emit the signal once. The view stays usable after the
    // first, so closing is up to whoever listens.
    click(*shown.button());
    EXPECT_EQ(finished, 2);
}

TEST_F(FaceEnrollmentViewTest, PicturesCapturingDeniedAndDone)
{
    ScopedRenderMode render;
    // Loading gives a null image where this sample is not installed, and a plain 64 by 48 frame is
    // then pushed in its place.
    QImage face(QStringLiteral("/usr/share/doc/opencv-doc/examples/data/messi5.jpg"));
    {
        FaceEnrollmentView &shown = shownView();
        source->push(face.isNull() ? QImage(QSize(64, 48), QImage::Format_RGB32) : face, clock->nowMs());
        capture(Step::center);
        shown.enrollment().consume(posed(Step::center));
        // Two seconds let the ring settle, and on virtual time the picture is taken at the same
        // moment in each run.
        clock->advance(2000);
        renderToPng(shown, QStringLiteral("faceid-enrolment-capturing"));
        // The centre is already captured, so only the other four are left, in the order in which
        // the enrolment asks for them.
        for (const Step step : {Step::left, Step::right, Step::tiltLeft, Step::tiltRight})
            capture(step);
        clock->advance(2000);
        renderToPng(shown, QStringLiteral("faceid-enrolment-done"));
    }
    // Ends the first view before the next is made; the reference to it went out of scope with the
    // block above.
    view.reset();
    source->setAccess(PermissionStatus::denied());
    FaceEnrollmentView &denied = shownView();
    clock->advance(2000);
    renderToPng(denied, QStringLiteral("faceid-enrolment-denied"));
}
