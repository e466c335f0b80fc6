// Face unlock and the presence lock on virtual time: an enrolled face, a sealed login
// password, a fake session lock and keys, and a camera that answers each read with the
// readings a test queued, 2.5 s later.
#pragma once

#include "FaceFixtures.h"
#include "StoreFixture.h"

#include "core/BackgroundJobs.h"
#include "core/Debug.h"
#include "core/ReferenceDate.h"
#include "services/FaceCheck.h"
#include "services/FaceVault.h"
#include "services/PasswordVault.h"
#include "services/PermissionCenter.h"
#include "services/Settings.h"
#include "support/FakeAccountPassword.h"
#include "support/FakePermissionProbes.h"
#include "support/FakeSessionLock.h"
#include "support/FakeSyntheticKeys.h"
#include "support/VirtualScheduler.h"
#include "support/Wait.h"

#include <QCoreApplication>
#include <algorithm>
#include <deque>

class FaceUnlockTest : public StoreTest
{
public:
    static constexpr auto kPassword = "correct horse";
    static constexpr qint64 kReadMs = 2500;

    FaceUnlockTest()
    {
        Settings::resetSharedForTesting();
        auto session = std::make_unique<FakeSessionLock>();
        lock = session.get();
        Platform::shared().install<SessionLock>(std::move(session));
        auto synthetic = std::make_unique<FakeSyntheticKeys>();
        keys = synthetic.get();
        // A US map for the letters of the password, and Shift and Return.
        for (char c = 'a'; c <= 'z'; ++c)
            keys->keymap[quint32(c)] = {quint32(c), false};
        keys->keymap[' '] = {65, false};
        keys->keymap[0xff0d] = {36, false};
        keys->keymap[0xffe1] = {50, false};
        Platform::shared().install<SyntheticKeys>(std::move(synthetic));
        auto accountFake = std::make_unique<FakeAccountPassword>();
        account = accountFake.get();
        account->set(LocalStore::userName(), kPassword);
        Platform::shared().install<AccountPassword>(std::move(accountFake));
        auto probes = std::make_unique<FakePermissionProbes>();
        probes->set(Permission::Accessibility, PermissionStatus::granted());
        Platform::shared().install<PermissionProbes>(std::move(probes));
        PermissionCenter::resetSharedForTesting();

        FaceCheck::setCameraForTesting({[this](double seconds, FaceCheck::Done done) {
                                            ++reads;
                                            readSeconds = seconds;
                                            FaceCheck::Readings next;
                                            if (!queued.empty()) {
                                                next = queued.front();
                                                queued.pop_front();
                                            }
                                            scheduler->schedule(kReadMs, [done, next] { done(next); });
                                        },
            [] { return QStringLiteral("allowed"); }, [] { return false; }});
    }

    ~FaceUnlockTest() override
    {
        FaceCheck::setCameraForTesting({});
        BackgroundJobs::pool().waitForDone();
        PasswordVault::resetSharedForTesting();
        FaceVault::resetSharedForTesting();
        PermissionCenter::resetSharedForTesting();
        Settings::resetSharedForTesting();
        Debug::setEnabledForTesting(false);
    }

    static FaceSignature enrolledFace() { return *FaceSignature::make(FaceFixtures::face()); }
    static FaceEmbedding enrolledLook() { return *FaceEmbedding::make({1, 0, 0}); }
    static FaceEmbedding otherLook() { return *FaceEmbedding::make({0, 1, 0}); }

    // Enrols the face and stores the password, as the setup does.
    void enrol(bool withPassword = true)
    {
        FaceVault &vault = FaceVault::shared();
        ASSERT_TRUE(waitUntil([&] { return vault.isLoaded(); }));
        ASSERT_TRUE(vault.save({{QStringLiteral("center"), FaceTemplate {enrolledFace(), enrolledLook()}}}));
        PasswordVault &passwords = PasswordVault::shared();
        ASSERT_TRUE(waitUntil([&] { return passwords.isLoaded(); }));
        if (withPassword) {
            ASSERT_TRUE(LocalStore::writeSecret(QByteArray(kPassword), QStringLiteral("login-password")));
            passwords.setHasPassword(true);
        }
    }

    // `count` readings 15 a second, each of the given face and look (none: no face in the frame).
    static FaceCheck::Readings readings(
        std::optional<FaceSignature> face, int count = 6, std::optional<FaceEmbedding> look = std::nullopt)
    {
        FaceCheck::Readings list;
        const QDateTime start = ReferenceDate::toDateTime(800000000);
        for (int i = 0; i < count; ++i) {
            FaceRecogniser::Reading reading;
            reading.signature = face;
            reading.embedding = look;
            reading.faceCount = face ? 1 : 0;
            reading.timestamp = start.addMSecs(i * 1000 / 15);
            list << reading;
        }
        return list;
    }
    static FaceCheck::Readings you(int count = 6) { return readings(enrolledFace(), count, enrolledLook()); }
    // The owner with the eyes open, closed for the middle reading or two, and open again.
    static FaceCheck::Readings blinking(int count = 6)
    {
        FaceCheck::Readings list = you(count);
        for (qsizetype i = 0; i < list.size(); ++i)
            list[i].signature->eyeAspect = (i == count / 2 || (count > 4 && i == count / 2 + 1)) ? 0.15 : 0.4;
        return list;
    }
    // The same readings swaying a little from one to the next, as a face before a camera does:
    // 24 of them, 15 a second, are a look long enough for liveness to judge.
    static FaceCheck::Readings swaying(FaceCheck::Readings list)
    {
        for (qsizetype i = 0; i < list.size(); ++i) {
            if (list[i].signature)
                list[i].signature = FaceFixtures::shifted(*list[i].signature, 0.01 * double(i % 2));
        }
        return list;
    }
    static FaceCheck::Readings stranger()
    {
        return readings(FaceFixtures::shifted(enrolledFace(), 0.2), 6, otherLook());
    }
    static FaceCheck::Readings emptyChair() { return readings(std::nullopt); }

    // Lets work on the worker threads (the password check) answer on the main thread.
    void settle()
    {
        BackgroundJobs::pool().waitForDone();
        QCoreApplication::processEvents();
    }

    // Virtual time in 100 ms steps, the main thread's events handled at each.
    void run(qint64 ms)
    {
        settle();
        for (qint64 t = 0; t < ms; t += 100) {
            scheduler->advance(100);
            settle();
        }
    }

    // The unlock log's messages so far.
    QStringList unlockLog() const
    {
        QStringList lines;
        const QString prefix = QStringLiteral("Quillbeam/unlock: ");
        for (const QString &line : log()) {
            if (line.startsWith(prefix))
                lines << line.mid(prefix.size());
        }
        return lines;
    }
    bool logHas(const QString &line) const { return unlockLog().contains(line); }
    // Unlock log messages that start with the prefix.
    int count(const QString &prefix) const
    {
        const QStringList lines = unlockLog();
        return int(std::count_if(lines.begin(), lines.end(), [&](const QString &l) { return l.startsWith(prefix); }));
    }

    QString typedText() const
    {
        QString text;
        for (const KeyStep &step : keys->pressed) {
            if (step.stroke.keycode == 36)
                text += QLatin1Char('\n');
            else if (step.stroke.keycode == 65)
                text += QLatin1Char(' ');
            else if (step.stroke.keycode != 50)
                text += QChar(char16_t(step.stroke.keycode));
        }
        return text;
    }

    ScopedVirtualScheduler scheduler;
    FakeSessionLock *lock = nullptr;
    FakeSyntheticKeys *keys = nullptr;
    FakeAccountPassword *account = nullptr;
    std::deque<FaceCheck::Readings> queued;
    int reads = 0;
    double readSeconds = 0;
};
