// The program's few secrets, one sealed file per item in the private application-support
// folder, each item under its own key. "Keychain" in the names below is the secret store
// older versions kept these items in: the desktop's Secret Service (platform/SecretStore.h).
//
// The functions keep no state but a cached device secret and may be called from any
// thread. Those that reach the secret store take it as an argument; without one they ask
// Platform, which belongs to the main thread, so background tasks pass theirs.
#pragma once

#include "platform/Crypto.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

class SecretStore;

namespace LocalStore {

inline constexpr auto kOpencodeKeyItem = "opencode-key";
inline constexpr auto kOpencodeService = "com.quillbeam.app.opencode";
inline constexpr auto kOpencodeAccount = "apikey";
inline constexpr auto kLoginPasswordItem = "login-password";
inline constexpr auto kLoginPasswordService = "com.quillbeam.app.loginpassword";
inline constexpr auto kFaceEnrollmentItem = "face-enrollment.json";
inline constexpr auto kFaceService = "com.quillbeam.app.face";
inline constexpr auto kFaceAccount = "enrollment";
// The Secret Service item of the device secret that every item key needs.
inline constexpr auto kDeviceSecretService = "com.quillbeam.app.localstore";
inline constexpr auto kDeviceSecretAccount = "device-secret";

// Preference key prefix; true means the Keychain had nothing for the item (or gave it up).
inline constexpr auto kMigratedMarkerPrefix = "localstore.migrated.";

// An item of the system and the Keychain entry it replaces.
struct Item
{
    QString name;
    QString service;
    QString account;
    bool operator==(const Item &) const = default;
};
// In the order the launch-time sweep visits them.
QList<Item> items();

// The private folder (0700, ours, not a link), created when missing.
QString directory();
// The login name of the user running the program.
QString userName();

// Replaces the item's file atomically with the bytes as they are; failures are logged.
[[nodiscard]] bool write(const QByteArray &data, const QString &name);
// Seals the bytes under the item's key: nonce (12) ‖ ciphertext ‖ tag (16).
[[nodiscard]] bool writeSecret(const QByteArray &plaintext, const QString &name, SecretStore *store = nullptr);
// Nothing, silently, when the file is missing; nothing, logged, when it does not open.
std::optional<QByteArray> readSecret(const QString &name, SecretStore *store = nullptr);
// Deletes the item's file; a move of the item already under way no longer writes it.
void remove(const QString &name);
// Whether the item's file is there and readable, sealed or not; never asks the keyring.
bool hasItem(const QString &name);
// Derived again for every use, never stored. Nothing only while the device secret is out of reach.
std::optional<Crypto::SymmetricKey> key(const QString &name, SecretStore *store = nullptr);

// Moves one Keychain item into the store, once; the moved bytes when they moved now.
// At most one move runs at a time in the process; callers wait for it.
std::optional<QByteArray> migrateFromKeychain(
    const QString &service, const QString &account, const QString &name, bool encrypted, SecretStore *store = nullptr);
// The item opened, else what one move of its Keychain copy brought in now; the owners' loads.
std::optional<QByteArray> readOrMoveSecret(
    const QString &service, const QString &account, const QString &name, SecretStore *store = nullptr);
// Deletes the items of the service, and of that account only when one is given.
void dropFromKeychain(const QString &service, const std::optional<QString> &account, SecretStore *store = nullptr);
// Deletes the Keychain copies of the items whose file already reads.
void sweepSupersededKeychainItems(SecretStore *store = nullptr);

// Whether sealed items can be sealed and opened: the outcome of the last look for the
// device secret, which every item key needs.
enum class Access {
    Unknown, // not looked for yet in this process
    Open,
    Locked, // the Secret Service keeps it, or is to keep it, but is locked: unlocking opens the items
    Closed, // out of reach for another reason, which was logged
};
Access access();
// Why the items are closed (None unless access() is Closed).
enum class Closure {
    None,
    SecretServiceNotRunning, // their device secret is in a Secret Service that does not run now
    Other, // logged
};
Closure closure();
// Looks for the device secret again unless it is open already, and moves a device-secret
// file into the Secret Service once the service takes it (the file is removed then). May
// wait on the bus: call it off the main thread.
Access recheck(SecretStore *store = nullptr);

// Test hook: forget the device secret read so far.
void resetForTesting();

} // namespace LocalStore
