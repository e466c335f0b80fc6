// The Face Unlock card over the real vaults in a throw-away home, fake permission checks and a
// fake password store for the answers the account and the disk can give: its rows by what is
// set up, the password sheet's outcomes, Remove, the grants' refresh, and the pictures.
#include "views/settings/FaceUnlockSection.h"
#include "FaceIDSetupFixture.h"
#include "PagePicture.h"
#include "core/Log.h"
#include "views/ViewTesting.h"
#include "views/kit/KitLabel.h"
#include "views/kit/PasswordSheet.h"
#include "views/kit/PillSwitch.h"
#include "views/kit/SettingsRow.h"
#include "views/kit/Skin.h"
#include "views/kit/StyledButton.h"
#include "views/settings/PresencePane.h"
#include "views/settings/SymbolLabel.h"

#include <QDialog>
#include <QDirIterator>
#include <QFile>
#include <QLineEdit>

namespace {

using S = FaceIDStepStatus;
using Result = PasswordVault::ValidationResult;

// Emits the application's own state signal through the meta-object. The direct connection runs
// each connected slot before the call returns, so a test can check the outcome on its next line.
// The application's real state is untouched: what reacts here is a listener to the signal, not
// code that asks for the current state.
void becomeActive()
{
    QMetaObject::invokeMethod(
        qApp, "applicationStateChanged", Qt::DirectConnection, Q_ARG(Qt::ApplicationState, Qt::ApplicationActive));
}

// The vaults and settings are shared objects, so a test normally prepares them first and then
// calls shownSection(). The other helpers use the section and need that call to have been made.
class FaceUnlockSectionTest : public FaceIDSetupFixture
{
protected:
    // Replaces the section of an earlier call. The old one is destroyed by the assignment, so a
    // sheet or row pointer taken from it must not be used afterwards.
    FaceUnlockSection &shownSection()
    {
        section = std::make_unique<FaceUnlockSection>();
        section->resize(640, 600);
        showOffscreen(*section);
        return *section;
    }

    // A store that remembers what it was given and answers when told.
    void useFakeStore()
    {
        // Stands in for the vault's check: the password is noted and the callback is kept, so
        // nothing is decided until the test calls `answer`. This lets a test look at the sheet
        // between submission and outcome. Nothing is stored either; a test sets the vault's flag
        // itself.
        section->setPasswordStore([this](const QString &password, PasswordVault::Done done) {
            submitted << password;
            answer = std::move(done);
        });
    }

    // Which of rows 2 to 5 are shown, and what row 3 offers.
    QStringList shownRows() const
    {
        // Visibility is asked relative to the section, so the answer doesn't depend on whether the
        // section itself is on screen. The password row is told apart by its Stored label alone;
        // the button names in the text are there for the reader. The password and switch rows are
        // listed in every state, the other two just when shown.
        QStringList rows;
        if (section->setupRow()->isVisibleTo(section.get()))
            rows << "setup";
        rows << (section->storedLabel()->isVisibleTo(section.get()) ? "password: Stored, Change, Remove"
                                                                    : "password: Set Password…");
        if (section->accessibilityRow()->isVisibleTo(section.get()))
            rows << "accessibility";
        rows << (section->switchRow()->isEnabled() ? "switch" : "switch (disabled)");
        return rows;
    }

    // Needs a sheet that has been opened and a text that isn't empty, since Save is disabled while
    // nothing is typed.
    void typeAndSave(const QString &text)
    {
        PasswordSheet *sheet = section->passwordSheet();
        sheet->field()->setText(text);
        click(*sheet->saveButton());
    }

    // Members are destroyed in reverse order, which would take `answer` and `submitted` away
    // before the section. Dropping the section here ends it while the fake store, which captures
    // this fixture, still has both to write to.
    ~FaceUnlockSectionTest() override { section.reset(); }

    std::unique_ptr<FaceUnlockSection> section;
    QStringList submitted;
    // The callback of the submission in progress. Tests take it out with std::exchange, so it is
    // empty again before it runs and a later non-empty value proves that a new submission arrived.
    PasswordVault::Done answer;
};

} // namespace

TEST_F(FaceUnlockSectionTest, TheRowsFollowWhatIsSetUp)
{
    // The count covers two permissions, the face and the password: both grants plus a face make 3
    // of 4, and so do both grants plus a password. At 4 of 4 the set-up row goes away. When the
    // face is missing, the switch's subtitle names both face and password, even if a password is
    // already stored.
    const struct
    {
        const char *what;
        bool granted, enrolled, password;
        QStringList rows;
        QString setupSubtitle;
        QString switchSubtitle;
    } cases[] = {
        {"nothing", false, false, false, {"setup", "password: Set Password…", "accessibility", "switch (disabled)"},
            "0 of 4 done. Permissions, your face and your login password, in one place.",
            "Set up your face and your login password first."},
        {"a face, no password", true, true, false, {"setup", "password: Set Password…", "switch (disabled)"},
            "3 of 4 done. Permissions, your face and your login password, in one place.",
            "Set your login password above to enable this."},
        {"a password, no face", true, false, true, {"setup", "password: Stored, Change, Remove", "switch (disabled)"},
            "3 of 4 done. Permissions, your face and your login password, in one place.",
            "Set up your face and your login password first."},
        {"everything", true, true, true, {"password: Stored, Change, Remove", "switch"}, QString(), QString()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const PermissionStatus grant = c.granted ? PermissionStatus::granted() : PermissionStatus::notDetermined();
        setSystem(grant, grant);
        // The rounds share one home, so a face enrolled in one round would still be there in the
        // next.
        FaceVault::shared().forget();
        if (c.enrolled)
            enrol();
        PasswordVault::shared().setHasPassword(c.password);
        shownSection();
        EXPECT_EQ(shownRows(), c.rows);
        // An empty subtitle in the table marks the case whose set-up row is hidden, so there is no
        // text to compare.
        if (!c.setupSubtitle.isEmpty()) {
            EXPECT_EQ(section->setupRow()->subtitle(), c.setupSubtitle);
        }
        EXPECT_EQ(section->switchRow()->subtitle(), c.switchSubtitle);
    }
}

TEST_F(FaceUnlockSectionTest, TheFourAnswersToASubmittedPassword)
{
    setSystem(PermissionStatus::granted(), PermissionStatus::granted());
    shownSection();
    useFakeStore();
    click(*section->setPasswordButton());
    PasswordSheet *sheet = section->passwordSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->width(), 380);
    EXPECT_FALSE(sheet->saveButton()->isEnabled()) << "nothing typed yet";

    // The order matters: one sheet serves the four rounds, and the first three leave it open with
    // an error for the next attempt. The accepted and kept password closes it and so has to come
    // last.
    const struct
    {
        const char *what;
        Result result;
        bool stored;
        QString error; // empty: the sheet closed
    } cases[] = {
        {"rejected", Result::rejected(), false, "That isn't your login password."},
        {"failed", Result::failed("Authentication token is no longer valid; new one required"), false,
            "Authentication token is no longer valid; new one required"},
        {"accepted but not kept", Result::accepted(), false, "The password could not be saved on this computer."},
        {"accepted", Result::accepted(), true, QString()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        typeAndSave(QStringLiteral("hunter2"));
        // Checked before any answer is given: the typed password leaves the field on submission,
        // not once the outcome is known.
        EXPECT_TRUE(sheet->field()->text().isEmpty()) << "the field lets go at once";
        ASSERT_TRUE(answer);
        // Must precede the answer. The fake store keeps nothing, so this flag is what the section
        // finds when it looks whether an accepted password was really kept. With accepted and
        // false, the sheet stays open with the message about saving.
        PasswordVault::shared().setHasPassword(c.stored);
        std::exchange(answer, nullptr)(c.result);
        EXPECT_EQ(sheet->isVisible(), !c.error.isEmpty());
        EXPECT_EQ(sheet->error(), c.error);
    }
    // Four rounds, four entries: each click on Save submitted the typed text exactly once.
    EXPECT_EQ(submitted, QStringList(4, QStringLiteral("hunter2")));
    // The password is stored now, but no face was enrolled, so the set-up row stays and the switch
    // remains disabled.
    EXPECT_EQ(shownRows(), QStringList({"setup", "password: Stored, Change, Remove", "switch (disabled)"}));
}

TEST_F(FaceUnlockSectionTest, ChangeAfterARejectionOpensEmptyAndCancelClearsEverything)
{
    setSystem(PermissionStatus::granted(), PermissionStatus::granted());
    PasswordVault::shared().setHasPassword(true);
    shownSection();
    useFakeStore();
    click(*section->changeButton());
    PasswordSheet *sheet = section->passwordSheet();
    typeAndSave(QStringLiteral("wrong"));
    std::exchange(answer, nullptr)(Result::rejected());
    ASSERT_FALSE(sheet->error().isEmpty());

    // The submission emptied the field, so there has to be new text for Cancel to clear, along
    // with the error still standing from the rejection.
    sheet->field()->setText("half typed");
    click(*sheet->cancelButton());
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_TRUE(sheet->field()->text().isEmpty());
    EXPECT_TRUE(sheet->error().isEmpty());

    // Puts an error on the closed sheet, to show that opening clears it too and doesn't rely on
    // Cancel having done so.
    sheet->setError("left over");
    click(*section->changeButton());
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_TRUE(sheet->field()->text().isEmpty());
    EXPECT_TRUE(sheet->error().isEmpty());
    EXPECT_TRUE(PasswordVault::shared().hasPassword()) << "a rejected change keeps the stored password";
}

// No fake store is set here, so both passwords go through the vault's own check and storage. That
// answers later, hence the waits: for the end of the check after a wrong password, for the sheet
// to close after the right one.
TEST_F(FaceUnlockSectionTest, TheRealVaultStoresTheRightPasswordAndNothingShowsIt)
{
    setSystem(PermissionStatus::granted(), PermissionStatus::granted());
    enrol();
    shownSection();
    click(*section->setPasswordButton());
    PasswordSheet *sheet = section->passwordSheet();
    typeAndSave(QStringLiteral("battery staple"));
    ASSERT_TRUE(waitUntil([&] { return !sheet->isChecking(); }));
    EXPECT_EQ(sheet->error(), "That isn't your login password.");

    typeAndSave(QString::fromLatin1(kPassword));
    ASSERT_TRUE(waitUntil([&] { return !sheet->isVisible(); }));
    EXPECT_TRUE(PasswordVault::shared().hasPassword());
    EXPECT_EQ(shownRows(), QStringList({"password: Stored, Change, Remove", "switch"}));
    EXPECT_FALSE(allLogText().contains("battery staple"));
    EXPECT_FALSE(allLogText().contains(kPassword));
    // Goes through every descendant widget, hidden ones included, for both the accessible name
    // that a screen reader would speak and the text of labels.
    for (const QWidget *widget : section->findChildren<QWidget *>()) {
        EXPECT_FALSE(widget->accessibleName().contains(kPassword));
        if (const auto *label = qobject_cast<const QLabel *>(widget)) {
            EXPECT_FALSE(label->text().contains(kPassword));
        }
    }
    // Storing a password makes the switch available but does not turn it on.
    EXPECT_FALSE(Settings::shared().faceUnlockEnabled());
    // Sealed on disk: no file of the home holds it in clear.
    QDirIterator files(home.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    // Guards the search against passing for nothing: if the vault had written no item into this
    // home, no file would contain the password and the loop alone would still succeed.
    bool sealedItemSeen = false;
    while (files.hasNext()) {
        QFile file(files.next());
        sealedItemSeen |= file.fileName().contains("login-password");
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_FALSE(file.readAll().contains(kPassword)) << file.fileName().toStdString();
    }
    EXPECT_TRUE(sealedItemSeen);
}

TEST_F(FaceUnlockSectionTest, RemoveForgetsThePasswordAndTurnsFaceUnlockOff)
{
    setSystem(PermissionStatus::granted(), PermissionStatus::granted());
    enrol();
    shownSection();
    click(*section->setPasswordButton());
    typeAndSave(QString::fromLatin1(kPassword));
    ASSERT_TRUE(waitUntil([&] { return PasswordVault::shared().hasPassword(); }));
    // The switch can be turned on at this point because a face is enrolled and the wait above has
    // seen the password stored.
    click(*section->unlockSwitch());
    ASSERT_TRUE(Settings::shared().faceUnlockEnabled());

    click(*section->removeButton());
    EXPECT_FALSE(PasswordVault::shared().hasPassword());
    // Looks at the stored secret itself, not just at the vault's flag, so an item left on disk
    // would fail the test.
    EXPECT_FALSE(LocalStore::readSecret(QStringLiteral("login-password")));
    EXPECT_FALSE(Settings::shared().faceUnlockEnabled());
    EXPECT_FALSE(section->unlockSwitch()->isChecked());
    // The face stays enrolled, which leaves 3 of 4 steps done and brings the set-up row back.
    EXPECT_EQ(shownRows(), QStringList({"setup", "password: Set Password…", "switch (disabled)"}));
}

TEST_F(FaceUnlockSectionTest, GrantsAreReadWhenShownOnComingBackAndAfterSetUp)
{
    setSystem(PermissionStatus::notDetermined(), PermissionStatus::granted());
    shownSection();
    // The first value is the camera's, the second accessibility's. Not yet asked maps to pending,
    // granted to done and, further down, denied to blocked.
    EXPECT_EQ(section->grants(), (FaceIDChecklist::SystemGrants {S::pending, S::done}));

    // Accessibility revoked in the system's settings, then back to the program.
    setSystem(PermissionStatus::denied(), PermissionStatus::notDetermined());
    // The system's answer has changed but the row is still hidden: grants are a snapshot, not
    // polled, and wait for the activation below.
    EXPECT_FALSE(section->accessibilityRow()->isVisibleTo(section.get()));
    becomeActive();
    EXPECT_EQ(section->grants(), (FaceIDChecklist::SystemGrants {S::blocked, S::pending}));
    EXPECT_TRUE(section->accessibilityRow()->isVisibleTo(section.get()));

    // The dialog deletes itself once closed. A QPointer turns null then, where a plain pointer
    // would dangle.
    QPointer<QDialog> setup;
    section->setSetupPresenter([&](QWidget *parent) {
        setup = new QDialog(parent);
        setup->setAttribute(Qt::WA_DeleteOnClose);
        setup->open();
        return setup.data();
    });
    click(*section->setupButton());
    ASSERT_TRUE(setup);
    setSystem(PermissionStatus::granted(), PermissionStatus::granted());
    // Closing the dialog is enough for a new reading; becomeActive() is not called again before
    // the check.
    setup->accept();
    EXPECT_EQ(section->grants(), (FaceIDChecklist::SystemGrants {S::done, S::done}));
    EXPECT_FALSE(section->accessibilityRow()->isVisibleTo(section.get()));
}

TEST_F(FaceUnlockSectionTest, WithoutTrustTheRowSaysWhatIsMissingAndOffersNoButtonThatCouldNotHelp)
{
    // The text given with the denial is the reason that the row's note must show word for word.
    setSystem(PermissionStatus::granted(),
        PermissionStatus::denied(QStringLiteral("This is a Wayland session: keys can't be typed for you.")));
    shownSection();
    EXPECT_TRUE(section->accessibilityRow()->isVisible());
    EXPECT_FALSE(section->grantButton()->isVisible()) << "the system has no page where trust is given";
    EXPECT_TRUE(section->accessibilityNote()->isVisible());
    EXPECT_EQ(section->accessibilityNote()->text(), "This is a Wayland session: keys can't be typed for you.");
    EXPECT_FALSE(section->accessibilityRow()->subtitle().isEmpty()) << "the sentence of what is needed stays";

    setSystem(PermissionStatus::granted(), PermissionStatus::granted());
    becomeActive();
    EXPECT_FALSE(section->accessibilityRow()->isVisibleTo(section.get()));
}

TEST_F(FaceUnlockSectionTest, UnderTheRenderFlagNothingIsRead)
{
    // Has to be in force before the section is built, because showing it is one of the moments
    // when grants are read. Activation is the other, so both are gone through before the camera
    // probe's count is compared with zero.
    ScopedRenderMode render;
    setSystem(PermissionStatus::granted(), PermissionStatus::granted());
    shownSection();
    becomeActive();
    EXPECT_EQ(section->grants(), FaceIDChecklist::SystemGrants {});
    EXPECT_EQ(probes().checks(Permission::Camera), 0);
}

TEST_F(FaceUnlockSectionTest, PicturesOfTheCardAndTheSheet)
{
    ScopedRenderMode render;
    const struct
    {
        const char *name;
        FaceIDChecklist::SystemGrants grants;
        bool enrolled, password;
    } cases[] = {
        {"settings-faceunlock-nothing", {S::pending, S::pending}, false, false},
        {"settings-faceunlock-no-password", {S::done, S::done}, true, false},
        {"settings-faceunlock-ready", {S::done, S::done}, true, true},
    };
    for (const auto &c : cases) {
        FaceVault::shared().forget();
        if (c.enrolled)
            enrol();
        PasswordVault::shared().setHasPassword(c.password);
        FaceUnlockSection card;
        // Under the render flag no grants are read, so the card would stay at its default ones
        // unless the picture's are handed in.
        card.setGrantsForPicture(c.grants);
        EXPECT_FALSE(pagePicture(card, QString::fromLatin1(c.name), 640).isNull());
    }

    shownSection();
    useFakeStore();
    click(*section->setPasswordButton());
    typeAndSave(QStringLiteral("wrong"));
    std::exchange(answer, nullptr)(Result::rejected());
    // Submitting emptied the field, so text is put back before the sheet is drawn.
    section->passwordSheet()->field()->setText(QStringLiteral("typed again"));
    EXPECT_FALSE(renderToPng(*section->passwordSheet(), QStringLiteral("settings-faceunlock-sheet-error")).isNull());
}
