// The files tray in a throw-away home, with fake haptics, notifications and sharing, its log captured,
// and small helpers to make files and wait for the copies.
#pragma once

#include "core/Log.h"
#include "platform/Platform.h"
#include "services/Settings.h"
#include "services/TrayController.h"
#include "support/FakeHapticEngine.h"
#include "support/FakeShareService.h"
#include "support/FakeUserNotifications.h"
#include "support/TestEnvironment.h"
#include "support/VirtualScheduler.h"
#include "support/Wait.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

// Prepares the process-wide objects the tray relies on before each test and takes them down
// afterwards. The constructor installs fakes into Platform and resets the Settings and
// TrayController singletons; the destructor resets them again while the members still exist. Tests
// make files, add them through addAndWait, which blocks until addFinished, and then check names,
// the tap counts and the captured log.
class TrayFixture : public ::testing::Test
{
protected:
    TrayFixture()
    {
        auto haptics = std::make_unique<FakeHapticEngine>();
        // Taken before the move, which leaves the unique_ptr empty; Platform holds the fake from
        // here on.
        engine = haptics.get();
        Platform::shared().install<HapticEngine>(std::move(haptics));
        auto told = std::make_unique<FakeUserNotifications>();
        notifications = told.get();
        Platform::shared().install<UserNotifications>(std::move(told));
        Settings::resetSharedForTesting();
        TrayController::resetSharedForTesting();
        Log::setSink([this](Log::Level, const QString &line) { log << line; });
    }
    ~TrayFixture() override
    {
        TrayController::resetSharedForTesting();
        Settings::resetSharedForTesting();
        // The sink captures this and writes to log, so it has to go before the members are
        // destroyed.
        Log::setSink({});
        Platform::shared().clear();
    }

    FakeShareService &installShare()
    {
        auto share = std::make_unique<FakeShareService>();
        FakeShareService &fake = *share;
        Platform::shared().install<ShareService>(std::move(share));
        return fake;
    }

    // A file under the home; parents are made.
    QString makeFile(const QString &relative, const QByteArray &content = "x") const
    {
        const QString path = home.file(relative);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        return path;
    }
    static void touch(const QString &path, const QString &when)
    {
        // With -h a symbolic link gets the time itself, not the file it points to.
        EXPECT_EQ(
            QProcess::execute(QStringLiteral("touch"), {QStringLiteral("-h"), QStringLiteral("-d"), when, path}), 0);
    }

    // Adds and waits for the last copy; returns what the items-added hook was told.
    std::optional<int> addAndWait(TrayController &tray, const QList<QUrl> &urls)
    {
        // Stays nullopt when the hook is never called, which a test can tell apart from a count of
        // 0.
        std::optional<int> told;
        tray.setOnItemsAdded([&](int count) { told = count; });
        bool finished = false;
        // Connected before add, so that a finish signalled during the call is not missed.
        const auto connection = QObject::connect(&tray, &TrayController::addFinished, [&] { finished = true; });
        tray.add(urls);
        EXPECT_TRUE(waitUntil([&] { return finished; }));
        QObject::disconnect(connection);
        // The hook refers to a local of this call and must not outlive it.
        tray.setOnItemsAdded({});
        return told;
    }

    static QStringList names(const TrayController &tray)
    {
        QStringList out;
        for (const TrayItem &item : tray.items())
            out << item.fileName();
        return out;
    }
    int levelTaps() const { return int(engine->tapsAtMs.size()); }
    int alignmentTaps() const { return int(engine->alignmentTapsAtMs.size()); }

    // Declared first and so destroyed last, after the scheduler.
    TemporaryHome home;
    ScopedVirtualScheduler scheduler;
    FakeHapticEngine *engine = nullptr;
    FakeUserNotifications *notifications = nullptr;
    QStringList log;
};
