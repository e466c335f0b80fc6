// The real program's start among files it did not make: copies the user keeps beside the
// preferences stay, only the writer's own leftover temporary goes, and a FIFO in the helper's
// status file's place neither holds the start nor stays.
#include "support/PrivateBus.h"
#include "support/ProgramHome.h"
#include "support/RunningProgram.h"
#include "support/Wait.h"
#include "support/XvfbSession.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

TEST(StoredFilesProgram, AtStartOnlyTheWritersOwnLeftoverGoesAndAFifoStatusFileHoldsNothing)
{
    XvfbSession xvfb;
    ASSERT_TRUE(xvfb.isRunning());
    PrivateBus bus;
    ASSERT_TRUE(bus.isRunning());
    QTemporaryDir scratch;
    auto environment = programHome(scratch.filePath(QStringLiteral("home")), xvfb.environment());
    ASSERT_TRUE(environment);
    environment->insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());

    const QString preferences = environment->value("XDG_CONFIG_HOME") + "/quillbeam/com.quillbeam.app.json";
    const QDateTime longAgo = QDateTime::currentDateTime().addSecs(-600);
    const QStringList usersCopies = {".before", ".backup", ".bak", ".orig"};
    const QString leftover = preferences + ".quillbeam-temp-Ab12Cd";
    for (const QString &path : usersCopies + QStringList {QString()}) {
        QFile file(path.isEmpty() ? leftover : preferences + path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        // Written out before the time is set, or closing would make it new again.
        ASSERT_TRUE(file.write("{\"hoverDelay\":0.5}\n") > 0 && file.flush());
        ASSERT_TRUE(file.setFileTime(longAgo, QFileDevice::FileModificationTime));
    }

    const QString runtime = environment->value("XDG_RUNTIME_DIR") + "/quillbeam";
    ASSERT_TRUE(QDir().mkpath(runtime));
    ASSERT_TRUE(
        QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    const QString status = runtime + "/com.quillbeam.app.status." + environment->value("DISPLAY") + ".json";
    ASSERT_EQ(::mkfifo(QFile::encodeName(status).constData(), 0600), 0);

    RunningProgram program;
    ASSERT_TRUE(program.start(QStringLiteral(QB_BIN_DIR "/quillbeam"), {}, *environment));
    ASSERT_TRUE(program.logged("Quillbeam: started\n")) << program.log().toStdString();
    EXPECT_TRUE(program.logged(("kept it as " + status + ".unreadable-").toUtf8())) << program.log().toStdString();
    struct stat st
    {
    };
    EXPECT_FALSE(::lstat(QFile::encodeName(status).constData(), &st) == 0 && S_ISFIFO(st.st_mode));

    EXPECT_FALSE(QFileInfo::exists(leftover)) << "the writer's own leftover goes";
    for (const QString &suffix : usersCopies)
        EXPECT_TRUE(QFileInfo::exists(preferences + suffix)) << suffix.toStdString() << " is the user's";
}
