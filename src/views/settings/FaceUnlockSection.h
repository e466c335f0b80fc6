// The "Face Unlock" card of the Face & Lock page: the risk notice, the way into the setup
// screen while anything is missing, the stored login password (set, change, remove), the
// accessibility notice and the switch. The password goes only to the vault's store; the card
// keeps no copy of it.
#pragma once

#include "model/FaceIDChecklist.h"
#include "platform/PermissionStatus.h"
#include "services/PasswordVault.h"
#include "views/kit/PasswordSheet.h"
#include "views/kit/SettingsCard.h"

#include <QDialog>
#include <QPointer>
#include <functional>

class KitLabel;
class PillSwitch;
class SettingsRow;
class StyledButton;

class FaceUnlockSection : public SettingsCard
{
    Q_OBJECT

public:
    static constexpr auto kRejectedMessage = PasswordSheet::kRejectedMessage;

    // Checks and stores a submitted password; `done` answers later on the main thread.
    using PasswordStore = std::function<void(const QString &password, PasswordVault::Done done)>;
    // Opens the setup screen as a sheet over `parent`; the sheet deletes itself when closed.
    using SetupPresenter = std::function<QDialog *(QWidget *parent)>;

    explicit FaceUnlockSection(QWidget *parent = nullptr);

    // The grants as last read, and the checklist the rows show.
    FaceIDChecklist::SystemGrants grants() const { return m_grants; }
    FaceIDChecklist checklist() const;
    // Reads camera and accessibility again (never asks); nothing under the render flag.
    void refreshGrants();
    // Shows these grants without reading the system (still pictures).
    void setGrantsForPicture(const FaceIDChecklist::SystemGrants &grants);

    void setPasswordStore(PasswordStore store) { m_store = std::move(store); }
    void setSetupPresenter(SetupPresenter presenter) { m_presentSetup = std::move(presenter); }

    // "Change" and "Set Password…": the sheet with an empty field and no message.
    void showPasswordSheet();
    // "Remove": forgets the password and turns face unlock off, without asking.
    void removePassword();
    // "Set Up…".
    void showSetup();
    // "Grant…": reads the trust again, then opens the page where it is given.
    void grantAccessibility();

    SettingsRow *setupRow() const { return m_setupRow; }
    SettingsRow *passwordRow() const { return m_passwordRow; }
    SettingsRow *accessibilityRow() const { return m_accessibilityRow; }
    SettingsRow *switchRow() const { return m_switchRow; }
    PillSwitch *unlockSwitch() const { return m_switch; }
    StyledButton *setPasswordButton() const { return m_setPassword; }
    StyledButton *changeButton() const { return m_change; }
    StyledButton *removeButton() const { return m_remove; }
    StyledButton *setupButton() const { return m_setupButton; }
    StyledButton *grantButton() const { return m_grant; }
    QWidget *storedLabel() const { return m_stored; }
    KitLabel *accessibilityNote() const { return m_accessibilityNote; }
    PasswordSheet *passwordSheet() const { return m_sheet; }
    QDialog *setupSheet() const { return m_setupSheet; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void submit(const QString &password);
    void update();

    FaceIDChecklist::SystemGrants m_grants;
    // Accessibility as last read, with its reason, for what the row offers.
    PermissionStatus m_accessibility;
    bool m_picture = false;
    PasswordStore m_store;
    SetupPresenter m_presentSetup;
    SettingsRow *m_setupRow;
    SettingsRow *m_passwordRow;
    SettingsRow *m_accessibilityRow;
    SettingsRow *m_switchRow;
    PillSwitch *m_switch;
    QWidget *m_stored;
    StyledButton *m_setPassword;
    StyledButton *m_change;
    StyledButton *m_remove;
    StyledButton *m_setupButton;
    StyledButton *m_grant;
    KitLabel *m_accessibilityNote;
    QPointer<PasswordSheet> m_sheet;
    QPointer<QDialog> m_setupSheet;
};
