// The real program under a private X server, for a user who last saw version 1.0: What's New
// comes up on its own, "Cool!" records the version and hides it, and the next start is quiet.
#include "support/ProgramHome.h"
#include "support/RunningProgram.h"
#include "support/Wait.h"
#include "support/XvfbSession.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

// Upper limit in milliseconds for each waitUntil in the test.
constexpr int kWaitMs = 15000;

// Builds a scratch install with its own home and preferences, so the program under test reads a
// state the fixture has chosen. The helpers observe it from outside, through the preferences file
// and xdotool.
class WhatsNewProgram : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(xvfb.isRunning());
        const QDir root(m_scratch.path());
        for (const char *folder : {"bin", "share"})
            root.mkpath(QLatin1String(folder));
        m_binary = root.filePath(QStringLiteral("bin/quillbeam"));
        const QString built = QStringLiteral(QB_BIN_DIR "/quillbeam");
        // A hard link gives the program a real path inside the scratch bin, beside share, where a
        // symbolic link would resolve back to the build directory. Hard links cannot cross file
        // systems, so a copy is the fallback.
        ASSERT_TRUE(::link(QFile::encodeName(built).constData(), QFile::encodeName(m_binary).constData()) == 0
            || QFile::copy(built, m_binary));
        ASSERT_TRUE(
            QFile::link(QStringLiteral(QB_SHARE_DIR), root.filePath(QStringLiteral("share/quillbeam-resources"))));
        const auto environment = programHome(root.filePath(QStringLiteral("home")), xvfb.environment());
        ASSERT_TRUE(environment);
        m_environment = *environment;
        m_preferences = root.filePath(QStringLiteral("home/config/quillbeam/com.quillbeam.app.json"));
        QFile preferences(m_preferences);
        ASSERT_TRUE(preferences.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The text reaches the disk at the latest when the local QFile is destroyed at the end of
        // SetUp, before the test body starts the program.
        preferences.write(R"({"hasSeenWelcome":true,"lastSeenVersion":"1.0"})");
    }

    QString lastSeenVersion() const
    {
        // A file that is missing, incomplete or not valid JSON gives an empty string, so a caller
        // can keep polling while the program rewrites it.
        QFile file(m_preferences);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QJsonDocument::fromJson(file.readAll()).object().value("lastSeenVersion").toString();
    }

    // The visible window named `name`, as xdotool finds it; 0 when there is none.
    QString visibleWindow(const QString &name) const
    {
        QByteArray output;
        xvfb.run(QStringLiteral("xdotool"),
            {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"), name}, &output);
        // With several matches the first line wins. With none the list is empty, and value(0)
        // gives an empty string instead of reading out of range.
        return QString::fromLatin1(output).split('\n', Qt::SkipEmptyParts).value(0);
    }

    QRect geometry(const QString &window) const
    {
        QByteArray output;
        xvfb.run(QStringLiteral("xdotool"), {QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), window},
            &output);
        // The --shell option prints KEY=value lines, so "WIDTH=700" becomes values["WIDTH"] = 700.
        // Lines of another shape are skipped, and a missing key reads as 0.
        QMap<QString, int> values;
        for (const QByteArray &line : output.split('\n')) {
            const QList<QByteArray> pair = line.split('=');
            if (pair.size() == 2)
                values[QString::fromLatin1(pair[0])] = pair[1].toInt();
        }
        return QRect(values["X"], values["Y"], values["WIDTH"], values["HEIGHT"]);
    }

    XvfbSession xvfb {QSize(1440, 1000)};
    QTemporaryDir m_scratch;
    QString m_binary;
    QString m_preferences;
    QProcessEnvironment m_environment;
};

} // namespace

TEST_F(WhatsNewProgram, ComesUpForAMissedVersionCoolRecordsItAndTheNextStartIsQuiet)
{
    {
        // The inner block destroys this RunningProgram before the second start, which uses the
        // same environment and preferences.
        RunningProgram program;
        ASSERT_TRUE(program.start(m_binary, {}, m_environment));
        ASSERT_TRUE(program.logged("Quillbeam: started\n")) << program.log().toStdString();
        EXPECT_TRUE(program.log().contains("start-up: What's New for ")) << program.log().toStdString();
        QString window;
        // The lambda stores the id in window as it polls, so the id that ended the wait is the one
        // measured next.
        ASSERT_TRUE(waitUntil([&] { return !(window = visibleWindow("What's New")).isEmpty(); }, kWaitMs));
        const QRect frame = geometry(window);
        EXPECT_EQ(frame.size(), QSize(700, 860));
        // Once drawn, the mark's white face shows above the name.
        QImage screen;
        // A window can be mapped before it has painted, so finding it is not enough. The null test
        // must come first, since pixel() needs a valid image.
        ASSERT_TRUE(waitUntil(
            [&] {
                screen = xvfb.grab();
                return !screen.isNull() && qGray(screen.pixel(frame.topLeft() + QPoint(330, 90))) > 150;
            },
            kWaitMs));
        screen.copy(frame).save(QStringLiteral(QB_BUILD_DIR "/pictures/whats-new-under-xvfb.png"));
        // "Cool!" sits centred in the footer: 74 points tall at the window's bottom.
        const QPoint cool = frame.topLeft() + QPoint(350, 860 - 74 + 1 + 18 + 17);
        // One xdotool call chains the move and the press of button 1, the left button, in that
        // order.
        xvfb.run(QStringLiteral("xdotool"),
            {QStringLiteral("mousemove"), QString::number(cool.x()), QString::number(cool.y()), QStringLiteral("click"),
                QStringLiteral("1")});
        // This literal has to match the version the built program records.
        ASSERT_TRUE(waitUntil([&] { return lastSeenVersion() == QLatin1String("2026.0.1-beta"); }, kWaitMs));
        EXPECT_TRUE(waitUntil([&] { return visibleWindow("What's New").isEmpty(); }, kWaitMs));
    }
    // SetUp does not run again, so this start reads the version recorded by the click.
    RunningProgram again;
    ASSERT_TRUE(again.start(m_binary, {}, m_environment));
    ASSERT_TRUE(again.logged("Quillbeam: started\n"));
    // Start-up decides before it says it has started: nothing is due to open later.
    EXPECT_FALSE(again.log().contains("What's New")) << again.log().toStdString();
    EXPECT_TRUE(visibleWindow("What's New").isEmpty());
}
