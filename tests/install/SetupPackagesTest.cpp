// scripts/setup's choice of packages on machines with and without a sound server, installed or
// running, which the test plays with a dpkg status of its own, stand-ins for pactl, pgrep and
// apt-get, and a socket of its own.
#include "support/Wait.h"

#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QProcess>
#include <QRegularExpression>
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
        // Whatever this machine has installed, the test's machine starts with no sound server.
        install({"libc6"});
    }

    void stand(const QString &program, bool succeeds) { standScript(program, succeeds ? "exit 0\n" : "exit 1\n"); }

    void standScript(const QString &program, const QByteArray &body)
    {
        const QString path = m_dir.filePath("bin/" + program);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("#!/bin/sh\n" + body);
        file.close();
        ASSERT_TRUE(file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    }

    // The machine's dpkg status, as dpkg-query reads it: these packages installed, no other.
    void install(const QStringList &packages)
    {
        ASSERT_TRUE(QDir().mkpath(m_dir.filePath("dpkg")));
        QFile status(m_dir.filePath("dpkg/status"));
        ASSERT_TRUE(status.open(QIODevice::WriteOnly | QIODevice::Truncate));
        for (const QString &package : packages) {
            status.write(QStringLiteral("Package: %1\nStatus: install ok installed\nPriority: optional\n"
                                        "Section: sound\nMaintainer: Someone <someone@example.org>\n"
                                        "Architecture: all\nVersion: 1.0\nDescription: %1\n\n")
                             .arg(package)
                             .toUtf8());
        }
    }

    QProcessEnvironment environment() const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("PATH", m_dir.filePath("bin") + ":/usr/bin:/bin");
        environment.insert("XDG_RUNTIME_DIR", m_dir.filePath("runtime"));
        environment.insert("QB_SETUP_DPKG_ADMINDIR", m_dir.filePath("dpkg"));
        return environment;
    }

    QStringList chosen(const QStringList &arguments)
    {
        QProcess setup;
        setup.setProcessEnvironment(environment());
        setup.start(QStringLiteral(QB_SOURCE_DIR "/scripts/setup"), arguments + QStringList {"--list"});
        EXPECT_TRUE(setup.waitForFinished(kFaultWaitMs));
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

// Over ssh or before the graphical login PipeWire is installed but not running: apt would take
// pipewire-audio away for a pulseaudio, so none is added where a sound server is installed.
TEST_F(SetupChoice, TheTestsBringNoPulseAudioWhereASoundServerIsInstalledRunningOrNot)
{
    stand("pactl", false);
    stand("pgrep", false);
    const struct
    {
        QStringList installed;
        bool bringsPulseAudio;
    } machines[] = {
        {{"pipewire", "pipewire-pulse", "pipewire-audio", "wireplumber"}, false},
        {{"pipewire", "pipewire-pulse"}, false},
        {{"pipewire-audio"}, false},
        {{"pulseaudio"}, false},
        {{"pipewire"}, true}, // PipeWire without its Pulse server leaves pulseaudio's place free
        {{"libc6"}, true},
    };
    for (const auto &machine : machines) {
        install(machine.installed);
        const QStringList packages = chosen({"--test"});
        EXPECT_EQ(packages.contains("pulseaudio"), machine.bringsPulseAudio)
            << machine.installed.join(' ').toStdString();
    }
}

TEST_F(SetupChoice, AptIsNeverAllowedToRemoveAPackage)
{
    stand("pactl", false);
    stand("pgrep", false);
    install({"pipewire", "pipewire-pulse", "pipewire-audio"}); // and nothing of the project's
    const QString calls = m_dir.filePath("apt-get-calls");
    standScript("apt-get", QStringLiteral("echo \"$*\" >>'%1'\nexit 0\n").arg(calls).toUtf8());
    standScript("sudo", "exec \"$@\"\n");
    standScript("localedef", "exit 0\n");
    QProcess setup;
    setup.setProcessEnvironment(environment());
    setup.start(QStringLiteral(QB_SOURCE_DIR "/scripts/setup"), {"--test"});
    ASSERT_TRUE(setup.waitForFinished(kFaultWaitMs));
    EXPECT_EQ(setup.exitCode(), 0) << setup.readAllStandardError().toStdString();
    QFile file(calls);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
    const QStringList installs = lines.filter(QRegularExpression("^install "));
    ASSERT_EQ(installs.size(), 1) << lines.join('\n').toStdString();
    EXPECT_TRUE(installs.first().split(' ').contains("--no-remove")) << installs.first().toStdString();
    EXPECT_FALSE(installs.first().split(' ').contains("pulseaudio")) << installs.first().toStdString();

    // When apt would have to remove something, it stops: setup says so and fails.
    standScript("apt-get",
        "[ \"$1\" = update ] && exit 0\necho 'E: Packages need to be removed but remove is disabled.' >&2\nexit 100\n");
    setup.start(QStringLiteral(QB_SOURCE_DIR "/scripts/setup"), {"--test"});
    ASSERT_TRUE(setup.waitForFinished(kFaultWaitMs));
    EXPECT_EQ(setup.exitCode(), 1);
    EXPECT_TRUE(setup.readAllStandardError().contains("nothing was removed"));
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
