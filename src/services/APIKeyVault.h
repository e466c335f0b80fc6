// The key the user supplies for the AI chat-completions service. The key lives only in the
// local encrypted store, as the sealed item "opencode-key"; the vault says whether one is
// stored, takes a new one, forgets it, and reads it for each request. While the keyring that
// holds the store's device secret is locked, the vault says so (isLocked); a key stored
// meanwhile waits in memory (isWaiting), the keyring is asked to unlock (its own prompt), and
// the key is written once it opens.
#pragma once

#include "core/SharedInstance.h"
#include "services/LocalStore.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <optional>

class SecretStore;

class APIKeyVault : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY(APIKeyVault)
    Q_PROPERTY(bool hasKey READ hasKey NOTIFY hasKeyChanged)
    Q_PROPERTY(bool isLoaded READ isLoaded NOTIFY isLoadedChanged)
    Q_PROPERTY(bool isLocked READ isLocked NOTIFY isLockedChanged)
    Q_PROPERTY(bool isWaiting READ isWaiting NOTIFY isWaitingChanged)

public:
    // What the settings say while isLocked.
    static constexpr auto kLockedMessage = "Unlock your keyring to use the saved key";

    // Created on first use, on the main thread; starts loading at once, on the thread pool.
    static APIKeyVault &shared() { return SharedInstance<APIKeyVault>::get(); }
    // Test hook: drop the shared vault so the next call makes a new one. Wait for
    // isLoaded first: a move still running reports to nobody.
    static void resetSharedForTesting() { SharedInstance<APIKeyVault>::resetForTesting(); }
    ~APIKeyVault() override;

    bool hasKey() const { return m_hasKey; }
    // The first load, including a move out of the Keychain, has finished.
    bool isLoaded() const { return m_isLoaded; }
    // The stored key, or one being stored, waits for the keyring to be unlocked.
    bool isLocked() const { return m_isLocked; }
    // A key handed to store() waits for the keyring to be unlocked; hasKey still speaks of the
    // key stored before it, if any.
    bool isWaiting() const { return m_isWaiting; }
    QString service() const;
    QString account() const;

    // What became of a key handed to store().
    enum class Kept {
        Stored, // or blank: nothing to keep
        WaitsForKeyring, // held in memory while the keyring is asked to unlock; waitEnded tells
        NotKept, // the sealed store cannot take it now (logged): the key is gone
    };
    // Stores the key without surrounding whitespace; a blank key changes nothing. With the
    // keyring locked the key is held in memory, the keyring is asked to unlock, and the key is
    // written once it opens (unlockDeclined when the user dismisses the prompt).
    Kept store(const QString &key);
    void forget();

    // The stored key, read again for every request and never kept by the vault. It may wait
    // on the keyring the first time in a process.
    static std::optional<QString> load(const QString &service, const QString &account);

signals:
    void hasKeyChanged(bool hasKey);
    void isLoadedChanged(bool isLoaded);
    void isLockedChanged(bool isLocked);
    void isWaitingChanged(bool isWaiting);
    // The key that waited for the keyring was written (Stored) or dropped (NotKept: the store
    // would not take it once open). Not sent when forget() or a newer key drops it.
    void waitEnded(APIKeyVault::Kept kept);
    // The keyring stayed locked: its prompt was dismissed, or none could be shown. The key
    // still waits (it is written should the keyring be unlocked some other way).
    void unlockDeclined();

private:
    // What a read of the item on the thread pool found.
    struct Found
    {
        bool key = false; // opened, or moved out of the Keychain
        bool waiting = false; // a file is there but the keyring is locked
    };

    friend class SharedInstance<APIKeyVault>;
    explicit APIKeyVault(QObject *parent = nullptr);
    void setHasKey(bool hasKey);
    void setLocked(bool locked);
    // Reads the item (and moves a Keychain copy) off the main thread, then finishes on it.
    void loadInBackground();
    void finishLoading(Found found, quint64 changesAtStart);
    void onAccessChanged(LocalStore::Access access);
    // Writes the pending key.
    Kept writePending();
    void dropPending();
    // The keyring's answer to the unlock asked for a waiting key.
    void onUnlockAnswered(bool unlocked);
    void setWaiting(bool waiting);

    bool m_hasKey = false;
    bool m_isLoaded = false;
    bool m_isLocked = false;
    bool m_isWaiting = false;
    // A key stored while the keyring was locked, written when it opens; wiped when dropped.
    QByteArray m_pendingKey;
    // Counts store() and forget(), so a move that ends after one of them does not undo it.
    quint64 m_changes = 0;
};
