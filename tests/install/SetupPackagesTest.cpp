// scripts/setup's choice of packages on machines with and without a running sound server,
// which the test plays with stand-ins for pactl and pgrep and a socket of its own.
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

struct Machine
{
    const char *name;
    bool pactlReaches; // `pactl info` answers
    bool processRuns; // pgrep finds pipewire-pulse or pulseaudio
    bool socketThere; // $XDG_RUNTIME_DIR/pulse/native takes connections
    bool serverRuns;
};

class SetupChoice : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QDir().mkpath(m_dir.filePath("bin")) && QDir().mkpath(m_dir.filePath("runtime/pulse")));
    }

    void stand(const QString &program, bool succeeds)
    {
        const QString path = m_dir.filePath("bin/" + program);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(succeeds ? "#!/bin/sh\nexit 0\n" : "#!/bin/sh\nexit 1\n");
        file.close();
        ASSERT_TRUE(file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    }

    QStringList chosen(const QStringList &arguments)
    {
        QProcess setup;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("PATH", m_dir.filePath("bin") + ":/usr/bin:/bin");
        environment.insert("XDG_RUNTIME_DIR", m_dir.filePath("runtime"));
        setup.setProcessEnvironment(environment);
        setup.start(QStringLiteral(QB_SOURCE_DIR "/scripts/setup"), arguments + QStringList {"--list"});
        EXPECT_TRUE(setup.waitForFinished(30000));
        EXPECT_EQ(setup.exitCode(), 0) << setup.readAllStandardError().toStdString();
        return QString::fromUtf8(setup.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    }

    QString socketPath() const { return m_dir.filePath("runtime/pulse/native"); }

    QTemporaryDir m_dir;
};

const QStringList kSoundServers = {"pulseaudio", "pipewire", "pipewire-pulse", "pipewire-audio"};

bool choosesSoundServer(const QStringList &packages)
{
    for (const QString &server : kSoundServers) {
        if (packages.contains(server))
            return true;
    }
    return false;
}

} // namespace

TEST_F(SetupChoice, TheTestsBringAPulseAudioOnlyWhereNoSoundServerRuns)
{
    const Machine machines[] = {
        {"a fresh machine", false, false, false, false},
        {"PipeWire's Pulse server answering pactl", true, false, false, true},
        {"a sound server process that pactl cannot reach", false, true, false, true},
        {"only the server's socket", false, false, true, true},
    };
    for (const Machine &machine : machines) {
        stand("pactl", machine.pactlReaches);
        stand("pgrep", machine.processRuns);
        QLocalServer socket;
        if (machine.socketThere) {
            ASSERT_TRUE(socket.listen(socketPath())) << socket.errorString().toStdString();
        }
        const QStringList packages = chosen({"--test"});
        EXPECT_EQ(packages.contains("pulseaudio"), !machine.serverRuns) << machine.name;
        EXPECT_TRUE(packages.contains("pulseaudio-utils")) << machine.name;
        socket.close();
        QFile::remove(socketPath());
    }
}

TEST_F(SetupChoice, RunningNeedsNoTestToolAndNeverASoundServer)
{
    stand("pactl", false);
    stand("pgrep", false);
    const QStringList run = chosen({"--run"});
    const QStringList test = chosen({"--test"});
    ASSERT_FALSE(run.isEmpty());
    EXPECT_FALSE(choosesSoundServer(run));
    for (const char *tool : {"googletest", "xdotool", "python3-dbusmock", "libpam-wrapper", "desktop-file-utils"}) {
        EXPECT_FALSE(run.contains(tool)) << tool;
        EXPECT_TRUE(test.contains(tool)) << tool;
    }
    // The tests build and run the program: everything running needs comes with them.
    for (const QString &package : run)
        EXPECT_TRUE(test.contains(package)) << package.toStdString();
    // The default is the whole list, as before.
    EXPECT_EQ(chosen({}), test);
}
