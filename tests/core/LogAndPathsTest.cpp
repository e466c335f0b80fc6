#include "core/Debug.h"
#include "core/Log.h"
#include "core/Paths.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

struct CapturedLog
{
    CapturedLog()
    {
        Log::setSink([this](Log::Level, const QString &line) { lines << line; });
    }
    ~CapturedLog()
    {
        Log::setSink({});
        Debug::setEnabledForTesting(false);
    }
    QStringList lines;
};

} // namespace

TEST(Log, TraceLinesOnlyWithTheDebugFlagFailuresAlways)
{
    CapturedLog log;
    Debug::setEnabledForTesting(false);
    Log::trace("hidden");
    Log::failure("broke");
    Debug::setEnabledForTesting(true);
    Log::trace("shown");
    EXPECT_EQ(log.lines, (QStringList { "Quillbeam: broke", "Quillbeam: shown" }));
}

TEST(Paths, FollowTheXdgVariables)
{
    TemporaryHome home;
    EXPECT_EQ(Paths::preferencesFile(), home.path() + "/config/quillbeam/com.quillbeam.app.json");
    EXPECT_EQ(Paths::applicationSupport(), home.path() + "/data/quillbeam");
    EXPECT_EQ(Paths::groupContainer(), home.path() + "/data/quillbeam/group.com.quillbeam.app");
    EXPECT_EQ(Paths::logsDir(), home.path() + "/state/quillbeam/logs");
    EXPECT_EQ(Paths::temporaryDir(), home.path() + "/runtime/quillbeam");
}

TEST(Paths, RelativeXdgValuesAreIgnored)
{
    TemporaryHome home;
    ScopedEnvironment environment;
    environment.set("XDG_CONFIG_HOME", "relative/dir");
    EXPECT_EQ(Paths::configHome(), home.path() + "/.config");
}

TEST(Paths, PrivateFolderIsMadeOwnerOnlyAndSymlinksAreRefused)
{
    TemporaryHome home;
    const QString folder = home.file("secret/inner");
    QString error;
    ASSERT_TRUE(Paths::ensurePrivateDir(folder, &error)) << error.toStdString();
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    ASSERT_TRUE(QFile::link(folder, home.file("link")));
    EXPECT_FALSE(Paths::ensurePrivateDir(home.file("link"), &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST(Paths, ResourcesLieBesideTheExecutable)
{
    EXPECT_EQ(Paths::resourcesDir(), QDir::cleanPath(Paths::executableDir() + "/../share/quillbeam"));
    EXPECT_TRUE(QFile::exists(Paths::resource("tunewire.pl")));
}
