// The face-unlock setup screen with fake permission checks, the real vaults in a throw-away
// home and a fake account: rows, footer states, the combined request, the password sheet and
// the pictures.
#include "FaceIDSetupFixture.h"
#include "views/ViewTesting.h"
#include "views/faceid/FaceIDSetupView.h"
#include "views/faceid/FaceIDStepRow.h"
#include "views/kit/PasswordSheet.h"
#include "views/kit/StyledButton.h"

#include <QAccessible>
#include <QLineEdit>

namespace {

using S = FaceIDStepStatus;

// Kept in the unnamed namespace, so the helper of the same name in the checklist tests does not
// clash with it.
FaceIDChecklist checklist(S camera, S accessibility, S face, S password)
{
    FaceIDChecklist c;
    c.camera = camera;
    c.accessibility = accessibility;
    c.face = face;
    c.password = password;
    return c;
}

// A missing button gives an empty title, so a comparison fails with a readable message instead of
// a crash.
QString title(const StyledButton *button)
{
    return button ? button->label().text : QString();
}

class FaceIDSetupViewTest : public FaceIDSetupFixture
{
protected:
    // Call setSystem first, since the rows show the grants as they were when the view came up. A
    // second call replaces the view, and references to the first one are then no longer valid.
    FaceIDSetupView &shownView()
    {
        view = std::make_unique<FaceIDSetupView>();
        showOffscreen(*view);
        return *view;
    }

    // One entry per step, in the order of kSteps: the button's title if there is one, otherwise a
    // tick for a done step and dots for a row that has neither.
    QStringList rowButtons() const
    {
        QStringList titles;
        for (const FaceIDStep step : FaceIDChecklist::kSteps) {
            const FaceIDStepRow *row = view->row(step);
            titles << (row->button() ? row->button()->label().text
                                     : row->status() == S::done ? QStringLiteral("✓")
                                                                : QStringLiteral("…"));
        }
        return titles;
    }

    // Types into the sheet's field and presses Return.
    void enterPassword(const QString &text)
    {
        // The password row has to be clicked before this, since the sheet is what holds the field.
        // The signal is emitted directly, so no key event or keyboard focus is needed.
        QLineEdit *field = view->passwordSheet()->field();
        field->setText(text);
        Q_EMIT field->returnPressed();
    }

    // The view goes first; the base destructor then resets the vaults and settings that it shows.
    ~FaceIDSetupViewTest() override { view.reset(); }

    std::unique_ptr<FaceIDSetupView> view;
};

// Raises Qt's own signal for the program coming to the front, without a real window being
// activated. The connection is direct, so slots in this thread have run when the call returns.
void becomeActive()
{
    QMetaObject::invokeMethod(
        qApp, "applicationStateChanged", Qt::DirectConnection, Q_ARG(Qt::ApplicationState, Qt::ApplicationActive));
}

} // namespace

TEST_F(FaceIDSetupViewTest, ANewUserSeesFourThingsToDoAndTheCombinedRequest)
{
    setSystem(PermissionStatus::notDetermined(), PermissionStatus::notDetermined());
    shownView();
    EXPECT_EQ(rowButtons(), QStringList({"Allow", "Allow", "Set Up", "Enter"}));
    EXPECT_EQ(view->summaryText(), "0 of 4 done.");
    EXPECT_EQ(title(view->closeButton()), "Not Now");
    // The combined request is offered because both system grants are still pending; face and
    // password have buttons of their own.
    EXPECT_EQ(title(view->primaryButton()), "Allow Permissions");
}

TEST_F(FaceIDSetupViewTest, ARefusedCameraOffersItsSettingsAndNoCombinedRequest)
{
    setSystem(PermissionStatus::denied(), PermissionStatus::granted());
    shownView();
    const FaceIDStepRow *camera = view->row(FaceIDStep::camera);
    EXPECT_EQ(camera->status(), S::blocked);
    EXPECT_EQ(title(camera->button()), "Open Settings");
    EXPECT_TRUE(camera->detailText().startsWith("Refused"));
    EXPECT_EQ(view->summaryText(), "1 of 4 done.");
    // Accessibility is granted and the camera is blocked, not pending, so there is nothing left
    // that a request could ask for.
    EXPECT_EQ(view->primaryButton(), nullptr);

    // The fake page now reports failure with this text. The click must still try the camera's page
    // once, and the reason must end up as the row's note.
    pages().setAnswer({false, QStringLiteral("Not available on this system: no settings program was found.")});
    click(*view->row(FaceIDStep::camera)->button());
    ASSERT_EQ(pages().opened().size(), 1u);
    EXPECT_EQ(pages().opened().front(), SettingsPage::Camera);
    EXPECT_EQ(camera->note(), "Not available on this system: no settings program was found.");
}

TEST_F(FaceIDSetupViewTest, EverythingDoneOffersToTurnFaceUnlockOn)
{
    setSystem(PermissionStatus::granted(), PermissionStatus::granted());
    enrol();
    // Marks the password as present without going through the sheet.
    PasswordVault::shared().setHasPassword(true);
    shownView();
    EXPECT_EQ(rowButtons(), QStringList({"✓", "✓", "✓", "✓"}));
    EXPECT_EQ(view->summaryText(), "Everything is ready.");
    EXPECT_EQ(title(view->closeButton()), "Done");
    // Asserted, because the button is clicked below and has to be there.
    ASSERT_EQ(title(view->primaryButton()), "Turn On Face Unlock");

    int dismissed = 0;
    QObject::connect(view.get(), &FaceIDSetupView::dismissRequested, [&] { ++dismissed; });
    // Checks that the setting is off beforehand, so the value after the click can only come from
    // the button.
    ASSERT_FALSE(Settings::shared().faceUnlockEnabled());
    click(*view->primaryButton());
    EXPECT_TRUE(Settings::shared().faceUnlockEnabled());
    EXPECT_EQ(dismissed, 1);
}

TEST_F(FaceIDSetupViewTest, DoneAndNotNowChangeNothing)
{
    setSystem(PermissionStatus::granted(), PermissionStatus::granted());
    shownView();
    // The two grants count as done, while the empty vaults leave face and password open.
    EXPECT_EQ(view->summaryText(), "2 of 4 done.");
    EXPECT_EQ(view->primaryButton(), nullptr) << "nothing pending, nothing to ask";
    int dismissed = 0;
    QObject::connect(view.get(), &FaceIDSetupView::dismissRequested, [&] { ++dismissed; });
    click(*view->closeButton());
    EXPECT_EQ(dismissed, 1);
    EXPECT_FALSE(Settings::shared().faceUnlockEnabled());
}

TEST_F(FaceIDSetupViewTest, TheCombinedRequestSaysAskingUntilTheCameraAnswers)
{
    setSystem(PermissionStatus::notDetermined(), PermissionStatus::notDetermined());
    std::function<void()> answer;
    int asked = 0;
    shownView().setCameraAccessRequest([&](std::function<void()> done) {
        ++asked;
        answer = std::move(done);
    });
    click(*view->primaryButton());
    EXPECT_TRUE(view->isRequesting());
    EXPECT_EQ(title(view->primaryButton()), "Asking\u2026");
    EXPECT_FALSE(view->primaryButton()->isEnabled());
    EXPECT_TRUE(view->row(FaceIDStep::camera)->isBusy());
    EXPECT_TRUE(view->row(FaceIDStep::accessibility)->isBusy());
    // A busy row drops its button, so the same grant cannot be asked for from two places. The face
    // row is not part of the request and stays as it was.
    EXPECT_EQ(view->row(FaceIDStep::camera)->button(), nullptr);
    EXPECT_FALSE(view->row(FaceIDStep::face)->isBusy());
    // Called directly because the button is disabled by now; the view itself has to turn down a
    // second request while one is open.
    view->requestGrants();
    EXPECT_EQ(asked, 1) << "not twice at once";

    // The user allowed the camera meanwhile; the answer re-reads both.
    setSystem(PermissionStatus::granted(), PermissionStatus::granted());
    answer();
    EXPECT_FALSE(view->isRequesting());
    EXPECT_EQ(view->grants(), (FaceIDChecklist::SystemGrants {S::done, S::done}));
    EXPECT_EQ(view->summaryText(), "2 of 4 done.");
    EXPECT_EQ(view->primaryButton(), nullptr);
}

TEST_F(FaceIDSetupViewTest, TheAccessibilityRowReadsAgainAndSaysWhenThereIsNoPage)
{
    setSystem(PermissionStatus::granted(), PermissionStatus::notDetermined());
    shownView();
    // The grant changes after the view was shown, so the row can reach done only if the click
    // reads the permission again.
    setSystem(PermissionStatus::granted(), PermissionStatus::granted());
    click(*view->row(FaceIDStep::accessibility)->button());
    EXPECT_EQ(view->row(FaceIDStep::accessibility)->status(), S::done);
    // No answer was set for the fake pages here, so opening one fails and the row keeps the
    // reason, even though its status is now done.
    EXPECT_TRUE(view->row(FaceIDStep::accessibility)->note().startsWith("Not available on this system"));
}

TEST_F(FaceIDSetupViewTest, ComingBackToTheProgramReadsTheGrantsAgain)
{
    setSystem(PermissionStatus::notDetermined(), PermissionStatus::notDetermined());
    shownView();
    setSystem(PermissionStatus::granted(), PermissionStatus::granted());
    // The changed answer alone does not reach the view; it takes the activation that follows.
    EXPECT_EQ(view->row(FaceIDStep::accessibility)->status(), S::pending);
    becomeActive();
    EXPECT_EQ(view->row(FaceIDStep::accessibility)->status(), S::done);
    EXPECT_EQ(view->row(FaceIDStep::camera)->status(), S::done);
}

TEST_F(FaceIDSetupViewTest, APreviewShowsExactlyItsChecklistAndReadsNothing)
{
    setSystem(PermissionStatus::granted(), PermissionStatus::granted());
    // The checklist contradicts the system on purpose: the camera is granted but shown as blocked.
    // Any real read, even after the activation, would change the rows.
    FaceIDSetupView preview(checklist(S::blocked, S::pending, S::done, S::pending));
    showOffscreen(preview);
    becomeActive();
    EXPECT_EQ(preview.row(FaceIDStep::camera)->status(), S::blocked);
    EXPECT_EQ(preview.row(FaceIDStep::accessibility)->status(), S::pending);
    EXPECT_EQ(preview.summaryText(), "1 of 4 done.");
    // The count shows that the camera was never even asked about, not just that its answer was
    // ignored.
    EXPECT_EQ(probes().checks(Permission::Camera), 0);
}

TEST_F(FaceIDSetupViewTest, AWrongPasswordKeepsTheSheetOpenWithItsMessage)
{
    setSystem(PermissionStatus::granted(), PermissionStatus::granted());
    shownView();
    click(*view->row(FaceIDStep::password)->button());
    PasswordSheet *sheet = view->passwordSheet();
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(sheet->isVisible());
    EXPECT_FALSE(sheet->saveButton()->isEnabled()) << "nothing typed yet";

    enterPassword("battery staple");
    EXPECT_TRUE(sheet->field()->text().isEmpty()) << "the field lets go of the text at once";
    // Text is put in so that an empty field cannot be the reason for the disabled button; only the
    // running check can.
    sheet->field()->setText("x");
    EXPECT_FALSE(sheet->saveButton()->isEnabled()) << "no second submit while the account is asked";
    EXPECT_TRUE(sheet->field()->isEnabled());
    // The account's answer arrives later, so the test waits for the check to end before it reads
    // the message.
    ASSERT_TRUE(waitUntil([&] { return !sheet->isChecking(); }));
    EXPECT_EQ(sheet->error(), "That isn't your login password.");
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_FALSE(PasswordVault::shared().hasPassword());

    // An empty Return is a wrong password too.
    sheet->field()->clear();
    // The save button is disabled for an empty field, but Return still submits, and that must end
    // in the ordinary message.
    Q_EMIT sheet->field()->returnPressed();
    ASSERT_TRUE(waitUntil([&] { return !sheet->isChecking(); }));
    EXPECT_EQ(sheet->error(), "That isn't your login password.");

    // The password is right this time, but the account service itself fails. The sheet then shows
    // the service's own text and does not call the password wrong.
    account().setFailure(QStringLiteral("Authentication service cannot retrieve authentication info"));
    enterPassword(kPassword);
    ASSERT_TRUE(waitUntil([&] { return !sheet->isChecking(); }));
    EXPECT_EQ(sheet->error(), "Authentication service cannot retrieve authentication info");
    EXPECT_TRUE(sheet->isVisible());
    // Neither the refused password nor the right one may appear in the log, whatever the outcome
    // of the check.
    EXPECT_FALSE(allLogText().contains("battery staple"));
    EXPECT_FALSE(allLogText().contains(kPassword));
}

TEST_F(FaceIDSetupViewTest, TheRightPasswordIsStoredAndClosesTheSheet)
{
    setSystem(PermissionStatus::granted(), PermissionStatus::granted());
    shownView();
    click(*view->row(FaceIDStep::password)->button());
    PasswordSheet *sheet = view->passwordSheet();
    sheet->field()->setText(kPassword);
    ASSERT_TRUE(sheet->saveButton()->isEnabled());
    // Submits with the button, where the other tests use Return.
    click(*sheet->saveButton());
    // The sheet hides only once the password has been accepted, so its closing is the sign to look
    // at the vault.
    ASSERT_TRUE(waitUntil([&] { return !sheet->isVisible(); }));
    EXPECT_TRUE(PasswordVault::shared().hasPassword());
    EXPECT_EQ(view->row(FaceIDStep::password)->status(), S::done);
    // Reads the secret back from the store, which shows that the password itself was written and
    // not only the flag set.
    EXPECT_EQ(LocalStore::readSecret(QStringLiteral("login-password")), QByteArray(kPassword));
}

TEST_F(FaceIDSetupViewTest, ThePasswordSheetOpensEmptyAndCancelEmptiesIt)
{
    setSystem(PermissionStatus::granted(), PermissionStatus::granted());
    shownView();
    click(*view->row(FaceIDStep::password)->button());
    PasswordSheet *sheet = view->passwordSheet();
    enterPassword("wrong");
    ASSERT_TRUE(waitUntil([&] { return !sheet->isChecking(); }));
    // The wrong password has left a message and this leaves some text, so cancelling has both to
    // clear.
    sheet->field()->setText("half typed");
    click(*sheet->cancelButton());
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_TRUE(sheet->field()->text().isEmpty());
    EXPECT_TRUE(sheet->error().isEmpty());

    // Leaves text and a message in the hidden sheet, so this time it is the opening that has to
    // clear them. The sheet starts empty however it was closed before.
    sheet->setError("left over");
    sheet->field()->setText("left over");
    click(*view->row(FaceIDStep::password)->button());
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_TRUE(sheet->field()->text().isEmpty());
    EXPECT_TRUE(sheet->error().isEmpty());
}

TEST_F(FaceIDSetupViewTest, ThePasswordFieldTellsAssistiveTechnologyNothing)
{
    PasswordSheet sheet([](const QString &) {});
    sheet.field()->setText("secret words");
    // This is the interface a screen reader would get, so whatever it returns could be read aloud.
    QAccessibleInterface *field = QAccessible::queryAccessibleInterface(sheet.field());
    ASSERT_NE(field, nullptr);
    EXPECT_TRUE(field->text(QAccessible::Value).isEmpty());
    EXPECT_TRUE(field->text(QAccessible::Name).isEmpty());
    // Without a text interface the content cannot be fetched by character or selection either. The
    // state below still says that this is a password field.
    EXPECT_EQ(field->textInterface(), nullptr);
    EXPECT_TRUE(field->state().passwordEdit);
}

TEST_F(FaceIDSetupViewTest, PicturesFreshBlockedAndReady)
{
    ScopedRenderMode render;
    const struct
    {
        const char *name;
        FaceIDChecklist checklist;
    } cases[] = {
        {"faceid-setup-fresh", checklist(S::pending, S::pending, S::pending, S::pending)},
        {"faceid-setup-blocked", checklist(S::blocked, S::done, S::pending, S::pending)},
        {"faceid-setup-ready", checklist(S::done, S::done, S::done, S::done)},
    };
    for (const auto &c : cases) {
        // Built from a fixed checklist, so the pictures do not depend on the fake permissions or
        // the vaults.
        FaceIDSetupView preview(c.checklist);
        // The fixed height gives all three pictures the same size, however much text their rows
        // hold.
        preview.setFixedHeight(FaceIDSetupView::kPreviewHeightPt);
        const QImage image = renderToPng(preview, QString::fromLatin1(c.name));
        EXPECT_EQ(image.size(), QSize(920, 1280));
    }
}
