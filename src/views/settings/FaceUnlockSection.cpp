/*
 * Keeps the rows of the face unlock card in step with three sources: the enrolled face, the stored
 * password and the system's permissions. The two vaults are read live at each update(), while
 * permissions are cached by refreshGrants(), which runs when the card is shown, when the
 * application becomes active, after the setup sheet closes and before the permission page is
 * opened. Buttons change the vault or settings and leave the redrawing to the resulting signals. A
 * typed password travels from the sheet through submit() to the replaceable store function, and
 * the result comes back to the same sheet.
 */
#include "views/settings/FaceUnlockSection.h"

#include "core/RenderMode.h"
#include "services/FaceVault.h"
#include "services/PermissionCenter.h"
#include "services/Settings.h"
#include "views/faceid/FaceIDSetupView.h"
#include "views/kit/InfoCallout.h"
#include "views/kit/KitLabel.h"
#include "views/kit/PasswordSheet.h"
#include "views/kit/PillSwitch.h"
#include "views/kit/SettingsRawRow.h"
#include "views/kit/SettingsRow.h"
#include "views/kit/Skin.h"
#include "views/kit/StyledButton.h"
#include "views/kit/Typeface.h"
#include "views/settings/PaneBuilding.h"
#include "views/settings/SymbolLabel.h"

#include <QDialog>
#include <QGuiApplication>
#include <QShowEvent>

using namespace PaneBuilding;

namespace {

const QString kFooter = QStringLiteral(
    "Your password is checked against your account before it is saved, encrypted and locked to this computer, and "
    "verified again each time before it is typed, so a password you have since changed is never entered.");
const QString kRisk = QStringLiteral(
    "Face unlock types your login password to unlock the computer when it recognises you. A camera is not as hard "
    "to fool as a fingerprint reader, and a convincing photo or video may pass, so this is less secure than "
    "entering your password yourself. It is off unless you turn it on.");
// Begins with a space because it is appended directly to the checklist's summary.
const QString kSetupTail = QStringLiteral(" Permissions, your face and your login password, in one place.");
const QString kAccessibility = QStringLiteral(
    "Face unlock types your password, which the system only lets a trusted app do: here, an X11 session with the "
    "XTEST extension, since Wayland lets no program type into another's windows.");

// The default password store. It has the signature of PasswordStore, so setPasswordStore() can put
// another function in its place.
void storeInVault(const QString &password, PasswordVault::Done done)
{
    PasswordVault::shared().store(password, std::move(done));
}

} // namespace

FaceUnlockSection::FaceUnlockSection(QWidget *parent)
    : SettingsCard(QStringLiteral("Face Unlock"), {}, kFooter, parent)
    , m_store(storeInVault)
    , m_presentSetup(FaceIDSetupView::present)
    , m_stored(new SymbolLabel(QStringLiteral("checkmark.circle.fill"), QStringLiteral("Stored"), Skin::positive()))
    , m_setPassword(quietButton(QStringLiteral("Set Password…"), Skin::label()))
    , m_change(quietButton(QStringLiteral("Change"), Skin::label()))
    , m_remove(quietButton(QStringLiteral("Remove"), Skin::destructive()))
    , m_setupButton(filledButton(QStringLiteral("Set Up…"), Skin::accent()))
    , m_grant(quietButton(QStringLiteral("Grant…"), Skin::label()))
    , m_accessibilityNote(new KitLabel({}, Typeface::text(11.5), Skin::secondaryLabel(), KitLabel::Wrap::Yes))
{
    Settings &settings = Settings::shared();

    addRow(new SettingsRawRow(
        new InfoCallout(kRisk, QStringLiteral("exclamationmark.shield.fill"), PaneBuilding::SystemColor::orange)));

    m_setupRow = new SettingsRow(QStringLiteral("faceid"), PaneBuilding::SystemColor::green,
        QStringLiteral("Set Up Face Unlock"), {}, m_setupButton);
    addRow(m_setupRow);

    // All four controls live in the row from the start; update() shows either the first three or
    // "Set Password…", depending on whether a password is stored.
    m_passwordRow = new SettingsRow(QString(), Skin::accent(), QStringLiteral("Login Password"), {},
        sideBySide({m_stored, m_change, m_remove, m_setPassword}, 6));
    addRow(m_passwordRow);

    QWidget *grantTrailing = sideBySide({m_grant}, 0);
    // Where the system has no page to open, the reason shows under the row.
    m_accessibilityNote->setObjectName(SettingsRow::kFootnoteName);
    // The note becomes a child of the trailing widget without being passed to sideBySide(), so it
    // does not take a place beside the button. It carries the object name that SettingsRow defines
    // for footnotes.
    m_accessibilityNote->setParent(grantTrailing);
    m_accessibilityNote->hide();
    m_accessibilityRow
        = new SettingsRow(QStringLiteral("exclamationmark.triangle.fill"), PaneBuilding::SystemColor::orange,
            QStringLiteral("Accessibility Permission Needed"), kAccessibility, grantTrailing);
    addRow(m_accessibilityRow);

    m_switch = boolSwitch(
        this, [&settings] { return settings.faceUnlockEnabled(); },
        [&settings](bool on) { settings.setFaceUnlockEnabled(on); });
    m_switchRow
        = new SettingsRow(QString(), Skin::accent(), QStringLiteral("Unlock When It Recognises Me"), {}, m_switch);
    addRow(m_switchRow);

    connect(m_setupButton, &QAbstractButton::clicked, this, &FaceUnlockSection::showSetup);
    connect(m_setPassword, &QAbstractButton::clicked, this, &FaceUnlockSection::showPasswordSheet);
    // Changing and setting share one sheet, since storing a password is the same step in both
    // cases.
    connect(m_change, &QAbstractButton::clicked, this, &FaceUnlockSection::showPasswordSheet);
    connect(m_remove, &QAbstractButton::clicked, this, &FaceUnlockSection::removePassword);
    connect(m_grant, &QAbstractButton::clicked, this, &FaceUnlockSection::grantAccessibility);

    // Enrolling, deleting, storing or removing anywhere changes the rows at once.
    connect(&FaceVault::shared(), &FaceVault::enrollmentChanged, this, &FaceUnlockSection::update);
    connect(&PasswordVault::shared(), &PasswordVault::hasPasswordChanged, this, &FaceUnlockSection::update);
    // A permission given or taken in the system's settings shows when the user comes back.
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        // Only the return to the foreground matters; the other state changes are ignored.
        if (state == Qt::ApplicationActive)
            refreshGrants();
    });
    onSettingsChange(this, [this] { update(); });
}

// Made afresh on each call from the cached grants and the live vaults, so its permission steps are
// only as recent as the last refreshGrants().
FaceIDChecklist FaceUnlockSection::checklist() const
{
    return FaceIDChecklist::make(m_grants, FaceVault::shared(), PasswordVault::shared());
}

void FaceUnlockSection::refreshGrants()
{
    // After setGrantsForPicture() the system must not be read, or its answer would replace the
    // grants chosen for the picture.
    if (RenderMode::isActive || m_picture)
        return;
    m_grants = FaceIDChecklist::SystemGrants::read();
    m_accessibility = PermissionCenter::checkNow(Permission::Accessibility);
    // Has to come before update(), which reads this label's text back as the message of the last
    // failed attempt to open the settings page.
    m_accessibilityNote->clear();
    update();
}

void FaceUnlockSection::setGrantsForPicture(const FaceIDChecklist::SystemGrants &grants)
{
    // Nothing sets this back, so from here on refreshGrants() does nothing for this card.
    m_picture = true;
    m_grants = grants;
    update();
}

void FaceUnlockSection::showEvent(QShowEvent *event)
{
    SettingsCard::showEvent(event);
    // Spontaneous events come from the window system, for example when a minimised window is
    // restored; only a show made by the application itself reads the permissions here.
    if (!event->spontaneous())
        refreshGrants();
}

void FaceUnlockSection::showPasswordSheet()
{
    // The sheet is created on first use and then reused. The pointer is a QPointer, so a sheet
    // deleted in the meantime is simply made again.
    if (!m_sheet)
        m_sheet = new PasswordSheet([this](const QString &password) { submit(password); }, this);
    // Every opening starts with an empty field and no message.
    m_sheet->clear();
    // Ends the checking state that an earlier submission may have left behind.
    m_sheet->setChecking(false);
    m_sheet->open();
}

// Called only from the sheet's own callback, so m_sheet exists here.
void FaceUnlockSection::submit(const QString &password)
{
    const QPointer<PasswordSheet> sheet(m_sheet);
    const QPointer<FaceUnlockSection> self(this);
    // Set before the store is called: a store that answers at once would otherwise have its result
    // followed by a checking state that nothing ends.
    sheet->setChecking(true);
    // The answer may come after the page or the sheet is gone, so the callback holds guarded
    // pointers to both and drops the result if either is null.
    m_store(password, [self, sheet](const PasswordVault::ValidationResult &result) {
        if (!self || !sheet)
            return;
        sheet->answer(result);
    });
}

void FaceUnlockSection::removePassword()
{
    PasswordVault::shared().forget();
    // Without this the switch's setting would stay on with no password behind it, and storing a
    // new one later would find face unlock already enabled.
    Settings::shared().setFaceUnlockEnabled(false);
}

void FaceUnlockSection::showSetup()
{
    // Allows one setup sheet at a time. The guarded pointer becomes null when the sheet deletes
    // itself, which lets the button work again; an empty presenter is caught here because calling
    // it would throw.
    if (m_setupSheet || !m_presentSetup)
        return;
    m_setupSheet = m_presentSetup(this);
    // Permissions may have been given during setup, and nothing else reports that to this card. A
    // presenter may also return null, in which case there is nothing to wait for.
    if (m_setupSheet)
        connect(m_setupSheet, &QDialog::finished, this, &FaceUnlockSection::refreshGrants);
}

void FaceUnlockSection::grantAccessibility()
{
    // Linux asks no trust question: asking is reading the check again.
    refreshGrants();
    // The page is opened after the refresh because refreshGrants() clears the note; in the reverse
    // order the failure message would be lost.
    const SettingsPageAnswer answer = AccessibilityAuth::openSettings();
    m_accessibilityNote->setText(answer.opened ? QString() : answer.message);
    update();
}

// Hides QWidget::update(), which is not virtual: a plain update() in this class rewrites the rows
// and does not merely schedule a repaint. It reads no permissions itself, so it can run on every
// signal.
void FaceUnlockSection::update()
{
    const FaceIDChecklist shown = checklist();
    const bool enrolled = !FaceVault::shared().signatures().empty();
    const bool hasPassword = PasswordVault::shared().hasPassword();

    // Disappears once every step of the checklist is done and returns if one is lost, such as when
    // the password is removed.
    m_setupRow->setVisible(!shown.isComplete());
    m_setupRow->setSubtitle(shown.summary() + kSetupTail);

    m_stored->setVisible(hasPassword);
    m_change->setVisible(hasPassword);
    m_remove->setVisible(hasPassword);
    m_setPassword->setVisible(!hasPassword);

    m_accessibilityRow->setVisible(shown.accessibility != FaceIDStepStatus::done);
    // As every view of the permission: no button where nothing here could grant it, and the
    // row says what to do instead; a page that turned out missing says so until the next read.
    const PermissionOffer offer = PermissionCenter::offerFor(Permission::Accessibility, m_accessibility);
    m_grant->setVisible(offer.action != PermissionOffer::Action::None);
    // Where no action is offered the sentence explains what to do. Otherwise the label keeps its
    // current text, so a message from grantAccessibility() survives updates caused by other
    // signals until refreshGrants() clears it.
    const QString note = offer.action == PermissionOffer::Action::None ? offer.sentence : m_accessibilityNote->text();
    m_accessibilityNote->setText(note);
    m_accessibilityNote->setVisible(!note.isEmpty());

    // Needs both the face and the password; either alone leaves the switch disabled.
    m_switchRow->setEnabled(enrolled && hasPassword);
    // The missing face is named first. With neither present the text mentions both steps, with
    // only the face enrolled it asks for the password, and with both it is empty.
    m_switchRow->setSubtitle(!enrolled ? QStringLiteral("Set up your face and your login password first.")
            : !hasPassword             ? QStringLiteral("Set your login password above to enable this.")
                                       : QString());
}
