// The key the user supplies for the AI chat-completions service. The key lives only in the
// local encrypted store, as the sealed item "opencode-key"; the vault says whether one is
// stored, takes a new one, forgets it, and reads it for each request.
#pragma once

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

public:
    // Created on first use, on the main thread; starts loading at once.
    static APIKeyVault &shared();
    // Test hook: drop the shared vault so the next call makes a new one. Wait for
    // isLoaded first: a move still running reports to nobody.
    static void resetSharedForTesting();

    bool hasKey() const { return m_hasKey; }
    // The first load, including a move out of the Keychain, has finished.
    bool isLoaded() const { return m_isLoaded; }
    QString service() const;
    QString account() const;

    // Stores the key without surrounding whitespace; a blank key changes nothing.
    void store(const QString &key);
    void forget();

    // The stored key, read again for every request and never kept by the vault.
    static std::optional<QString> load(const QString &service, const QString &account);

signals:
    void hasKeyChanged(bool hasKey);
    void isLoadedChanged(bool isLoaded);

private:
    explicit APIKeyVault(QObject *parent = nullptr);
    void setHasKey(bool hasKey);
    void finishLoading(bool moved, quint64 changesAtStart);

    bool m_hasKey = false;
    bool m_isLoaded = false;
    // Counts store() and forget(), so a move that ends after one of them does not undo it.
    quint64 m_changes = 0;
};
