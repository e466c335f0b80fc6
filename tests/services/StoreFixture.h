// A throw-away home with a known machine-id, a fake secret store and captured log lines,
// for the tests of the device identity, the local store and the key vault.
#pragma once

#include "core/BackgroundJobs.h"
#include "core/Log.h"
#include "core/Paths.h"
#include "core/RenderMode.h"
#include "platform/Platform.h"
#include "services/DeviceIdentity.h"
#include "services/KeyringWatch.h"
#include "services/LocalStore.h"
#include "support/FakeSecretStore.h"
#include "support/TestEnvironment.h"
#include "support/Wait.h"

#include <QAtomicInt>
#include <QFile>
#include <QMutex>
#include <QSemaphore>
#include <QStringList>
#include <QThreadPool>
#include <gtest/gtest.h>
#include <optional>
#include <sys/stat.h>

// Holds the Keychain's answers for one service: the first find stalls until release(), so a
// test can act while a load or move waits; later finds pass.
class KeychainHold
{
public:
    KeychainHold(FakeSecretStore &keychain, const QString &service)
        : m_keychain(keychain)
    {
        keychain.setFindHook([this, service](const QString &asked) {
            if (asked == service && !m_released.loadAcquire()) {
                m_asked.release();
                m_answer.acquire();
            }
        });
    }
    ~KeychainHold()
    {
        release();
        m_keychain.setFindHook({});
    }
    Q_DISABLE_COPY_MOVE(KeychainHold)

    [[nodiscard]] bool waitUntilAsked() { return m_asked.tryAcquire(1, kFaultWaitMs); }
    void release()
    {
        if (!m_released.fetchAndStoreOrdered(1))
            m_answer.release();
    }

private:
    FakeSecretStore &m_keychain;
    QSemaphore m_asked;
    QSemaphore m_answer;
    QAtomicInt m_released = 0;
};

class StoreTest : public ::testing::Test
{
public: // table cases reach in through a reference
    StoreTest()
    {
        setMachineId("4f1c0a9e6b2d4e8f9a0b1c2d3e4f5a6b\n");
        installKeychain();
        LocalStore::resetForTesting();
        Log::setSink([this](Log::Level, const QString &line) {
            QMutexLocker lock(&m_logMutex);
            m_log << line;
        });
    }

    ~StoreTest() override
    {
        KeyringWatch::resetSharedForTesting();
        BackgroundJobs::pool().waitForDone(); // reads and moves still using the fakes
        Log::setSink({});
        RenderMode::isActive = false;
        DeviceIdentity::resetForTesting();
        LocalStore::resetForTesting();
        Platform::shared().clear();
    }

    // Replaces the machine-id and forgets the fingerprint, as a new start on that machine.
    void setMachineId(const QByteArray &text)
    {
        QFile file(home.file("machine-id"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
        file.close();
        DeviceIdentity::setMachineIdPathForTesting(file.fileName());
    }

    // A first start inside one test, for table cases: a new home without files or
    // preferences, an empty secret store, nothing cached.
    void startOver()
    {
        KeyringWatch::resetSharedForTesting(); // it follows the secret store about to be replaced
        m_caseHome.reset();
        m_caseHome.emplace();
        installKeychain();
        restart();
        RenderMode::isActive = false;
    }

    // What a new start of the program would see: nothing cached in memory.
    void restart()
    {
        KeyringWatch::resetSharedForTesting();
        DeviceIdentity::setMachineIdPathForTesting(home.file("machine-id"));
        LocalStore::resetForTesting();
    }

    QString itemPath(const QString &name) const { return Paths::applicationSupport() + '/' + name; }

    QByteArray fileBytes(const QString &name) const
    {
        QFile file(itemPath(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    void writeFileBytes(const QString &name, const QByteArray &bytes) const
    {
        QFile file(itemPath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }

    static mode_t modeOf(const QString &path)
    {
        struct stat st = {};
        return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & 07777) : 0;
    }

    QStringList log() const
    {
        QMutexLocker lock(&m_logMutex);
        return m_log;
    }

    QString allLogText() const { return log().join('\n'); }

    TemporaryHome home;
    FakeSecretStore *keychain = nullptr;

private:
    void installKeychain()
    {
        auto fake = std::make_unique<FakeSecretStore>();
        keychain = fake.get();
        Platform::shared().install<SecretStore>(std::move(fake));
    }

    std::optional<TemporaryHome> m_caseHome;
    mutable QMutex m_logMutex;
    QStringList m_log;
};
