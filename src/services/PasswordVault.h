// The user's login password, kept so that face unlock can type it at the lock screen: checked
// against the account first (platform/AccountPassword), then sealed as the item
// "login-password". It is never logged or shown, and held in memory only while it is stored.
#pragma once

#include "core/SharedInstance.h"
#include "platform/AccountPassword.h"
#include "services/LocalStore.h"

#include <QObject>
#include <QString>
#include <functional>

class PasswordVault : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PasswordVault)

public:
    using ValidationResult = AccountPassword::Result;
    using Done = std::function<void(const ValidationResult &)>;

    static constexpr auto kNotSavedMessage = "The password could not be saved on this computer.";

    // Created on first use, on the main thread; creation starts the load, on the thread pool. A
    // password the locked keyring keeps shut is read again once the keyring is unlocked.
    static PasswordVault &shared() { return SharedInstance<PasswordVault>::get(); }
    // Test hook: wait for isLoaded, and for checks under way, first.
    static void resetSharedForTesting() { SharedInstance<PasswordVault>::resetForTesting(); }

    bool hasPassword() const { return m_hasPassword; }
    // The settings window clears it when it forgets the password.
    void setHasPassword(bool hasPassword);
    bool isLoaded() const { return m_isLoaded; }
    QString service() const;
    QString account() const { return m_account; }

    // Checks the password for the current user and, when accepted, seals it in place of the
    // older one. done runs on the main thread: accepted when stored; rejected (empty or
    // wrong); failed with the system's message, or kNotSavedMessage when it could not be
    // written (then hasPassword and any older item stay as they were).
    void store(const QString &password, Done done);
    // Removes the stored item and its older Keychain copy; hasPassword becomes false.
    void forget();

    // Checks the password for the user on a worker thread (PAM may delay a wrong one for
    // seconds); done runs on context's thread unless context is gone by then. An empty
    // password is rejected without asking.
    static void validate(const QString &password, const QString &user, QObject *context, Done done);

Q_SIGNALS:
    void willChange();
    void hasPasswordChanged();
    void isLoadedChanged();

private:
    friend class SharedInstance<PasswordVault>;
    PasswordVault();
    void loadInBackground();
    void finishLoading(bool found, bool waiting, quint64 changesAtStart);
    void onAccessChanged(LocalStore::Access access);

    bool m_hasPassword = false;
    bool m_isLoaded = false;
    QString m_account;
    // Counts stores and forgets, so a load that ends after one of them does not undo it.
    quint64 m_changes = 0;
    // The stored password waits for the keyring; the keyring is watched from then on.
    bool m_waitsForKeyring = false;
    bool m_watchesKeyring = false;
};
