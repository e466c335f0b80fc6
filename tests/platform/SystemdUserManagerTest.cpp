// The helper's registration against a real systemd user manager of the test's own, in a private
// runtime folder and so on a bus of its own.
#include "platform/ServiceRegistrarLinux.h"
#include "support/TestEnvironment.h"
#include "support/UserSystemd.h"
#include "support/Wait.h"

#include <QDBusMessage>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

using Status = ServiceRegistrar::Status;

class SystemdUserManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!systemd.unavailable().isEmpty())
            GTEST_SKIP() << systemd.unavailable().toStdString();
        // The stand-in helper notes the display it was given, then stays.
        ASSERT_TRUE(QDir().mkpath(home.file(QStringLiteral("bin"))));
        QFile helper(helperPath);
        ASSERT_TRUE(helper.open(QIODevice::WriteOnly));
        helper.write(
            "#!/bin/sh\nprintf '%s\\n' \"$DISPLAY\" >> '" + QFile::encodeName(displaysPath) + "'\nexec sleep 600\n");
        helper.close();
        ASSERT_TRUE(helper.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    }

    std::unique_ptr<SystemdUserRegistrar> registrarFor(const QByteArray &display, bool *atLogin)
    {
        return std::make_unique<SystemdUserRegistrar>(
            helperPath, systemd.connection(), unitDir, display, [atLogin] { return *atLogin; });
    }

    QStringList displaysStarted() const
    {
        QFile file(displaysPath);
        return file.open(QIODevice::ReadOnly)
            ? QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)
            : QStringList();
    }

    bool startsAtLogin(const QString &unit) const
    {
        return QFileInfo(unitDir + QStringLiteral("/default.target.wants/") + unit).isSymLink();
    }

    TemporaryHome home;
    QString helperPath = home.file(QStringLiteral("bin/quillbeam-helper"));
    QString displaysPath = home.file(QStringLiteral("displays"));
    QString unitDir = qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/systemd/user");
    UserSystemd systemd {QProcessEnvironment::systemEnvironment()};
};

} // namespace

TEST_F(SystemdUserManagerTest, TwoDisplaysEachRunTheirOwnHelperWhichStartsAtLoginOnlyWhenAsked)
{
    bool firstAtLogin = false;
    bool secondAtLogin = false;
    // Displays no other test names: the user managers of tests running at once share cgroup
    // paths, so one instance name in two of them would be one group of processes, stopped together.
    auto first = registrarFor(":95", &firstAtLogin);
    auto second = registrarFor(":96", &secondAtLogin);
    const QString firstUnit = *SystemdUserRegistrar::instanceName(":95");
    const QString secondUnit = *SystemdUserRegistrar::instanceName(":96");

    for (auto *login : {first.get(), second.get()}) {
        const auto registered = login->registerService();
        ASSERT_TRUE(registered) << registered.error().toStdString();
    }
    // Each instance was given its own display.
    ASSERT_TRUE(waitUntil([&] { return displaysStarted().size() == 2; }, 15000))
        << displaysStarted().join(' ').toStdString();
    QStringList displays = displaysStarted();
    displays.sort();
    EXPECT_EQ(displays, (QStringList {QStringLiteral(":95"), QStringLiteral(":96")}));
    EXPECT_EQ(first->status(), Status::Enabled);
    EXPECT_EQ(second->status(), Status::Enabled);
    EXPECT_FALSE(startsAtLogin(firstUnit) || startsAtLogin(secondUnit)) << "launch at login is off";

    // Launch at login on the second display: enabled at once; off again: disabled, still running.
    secondAtLogin = true;
    ASSERT_TRUE(second->followLoginStart());
    EXPECT_TRUE(startsAtLogin(secondUnit));
    EXPECT_FALSE(startsAtLogin(firstUnit));
    secondAtLogin = false;
    ASSERT_TRUE(second->followLoginStart());
    EXPECT_FALSE(startsAtLogin(secondUnit));

    // The first display's unregister stops its own helper only.
    ASSERT_TRUE(first->unregisterService());
    EXPECT_TRUE(waitUntil([&] { return first->status() == Status::NotRegistered; }, 15000));
    EXPECT_EQ(second->status(), Status::Enabled);
    EXPECT_EQ(displaysStarted().size(), 2) << "nothing restarted";
}

TEST_F(SystemdUserManagerTest, TheOldPerUserUnitIsStoppedDisabledAndRemoved)
{
    const QString old = QString::fromLatin1(SystemdUserRegistrar::kOldUnitName);
    ASSERT_TRUE(QDir().mkpath(unitDir));
    QFile file(unitDir + QLatin1Char('/') + old);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("# Written by Quillbeam: its background volume-key helper.\n"
               "[Service]\nExecStart=/bin/sleep 600\n[Install]\nWantedBy=default.target\n");
    file.close();
    ASSERT_NE(systemd.ask("Reload", {}).type(), QDBusMessage::ErrorMessage);
    ASSERT_NE(systemd.ask("EnableUnitFiles", {QStringList {old}, false, true}).type(), QDBusMessage::ErrorMessage);
    ASSERT_NE(systemd.ask("StartUnit", {old, QStringLiteral("replace")}).type(), QDBusMessage::ErrorMessage);
    ASSERT_TRUE(startsAtLogin(old));

    bool atLogin = false;
    auto login = registrarFor(":97", &atLogin); // a display of its own, as above
    ASSERT_TRUE(login->registerService());
    EXPECT_FALSE(QFileInfo::exists(file.fileName()));
    EXPECT_FALSE(startsAtLogin(old));
    const QDBusMessage state = systemd.ask("GetUnitFileState", {old});
    EXPECT_EQ(state.type(), QDBusMessage::ErrorMessage) << "the manager no longer knows its file";
    // No program runs on another display here, so no other login may use it: stopped.
    EXPECT_TRUE(waitUntil([&] { return systemd.activeState(old) == QLatin1String("inactive"); }, 15000));
    EXPECT_TRUE(waitUntil([&] { return displaysStarted() == QStringList {QStringLiteral(":97")}; }, 15000));
}
