// scripts/run on a machine without a display: it starts a private Xvfb, says so, runs the
// program there, and once the program ends no Xvfb is left behind.
#include "support/ProgramHome.h"
#include "support/RenderToPng.h"
#include "support/Wait.h"
#include "support/XScreenClient.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>

namespace {

constexpr int kScreenWidth = 1440; // the script's Xvfb screen
constexpr int kWaitMs = 30000; // the whole suite runs at once; programs start slowly
constexpr quint32 kDesktopColour = 0x3366aa;

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The child of `parent` whose command name is `name`; 0 when there is none.
qint64 childNamed(qint64 parent, const QByteArray &name)
{
    const QByteArray children = readFile(QStringLiteral("/proc/%1/task/%1/children").arg(parent));
    for (const QByteArray &child : children.split(' ')) {
        if (!child.trimmed().isEmpty()
            && readFile(QStringLiteral("/proc/%1/comm").arg(QString::fromLatin1(child))).trimmed() == name)
            return child.toLongLong();
    }
    return 0;
}

class RunScript : public ::testing::Test
{
protected:
    ~RunScript() override
    {
        if (m_script.state() != QProcess::NotRunning) {
            m_script.kill();
            m_script.waitForFinished();
        }
    }

    // The script with a home of its own past the first run (no tour takes the notch), on no
    // display, starting the program the tests built.
    void start()
    {
        QProcessEnvironment base = QProcessEnvironment::systemEnvironment();
        base.remove(QStringLiteral("DISPLAY"));
        base.remove(QStringLiteral("WAYLAND_DISPLAY"));
        base.remove(QStringLiteral("QT_QPA_PLATFORM"));
        base.insert(QStringLiteral("QB_RUN_SKIP_BUILD"), QStringLiteral("1"));
        base.insert(QStringLiteral("QB_RUN_BUILD_DIR"), QStringLiteral(QB_BUILD_DIR));
        const auto environment = programHome(m_scratch.filePath(QStringLiteral("home")), base);
        ASSERT_TRUE(environment);
        m_script.setProcessEnvironment(*environment);
        m_script.start(QStringLiteral(QB_SOURCE_DIR "/scripts/run"), {});
        ASSERT_TRUE(m_script.waitForStarted());
    }

    bool printed(const QByteArray &text)
    {
        return waitUntil(
            [&] {
                m_output += m_script.readAllStandardOutput();
                m_log += m_script.readAllStandardError();
                return m_output.contains(text) || m_log.contains(text);
            },
            kWaitMs);
    }

    QTemporaryDir m_scratch;
    QProcess m_script;
    QByteArray m_output;
    QByteArray m_log;
};

} // namespace

TEST_F(RunScript, WithoutADisplayItRunsTheProgramOnAPrivateXvfbAndLeavesNoXvfbBehind)
{
    start();
    ASSERT_TRUE(printed("run: no display; started a private Xvfb on :")) << m_output.constData() << m_log.constData();
    const QRegularExpressionMatch said
        = QRegularExpression(QStringLiteral("started a private Xvfb on :(\\d+) ")).match(QString::fromUtf8(m_output));
    ASSERT_TRUE(said.hasMatch()) << m_output.constData();
    const QString number = said.captured(1);
    const QString display = QLatin1Char(':') + number;
    // The server on that display is an Xvfb the script started.
    const qint64 xvfb = childNamed(m_script.processId(), "Xvfb");
    ASSERT_GT(xvfb, 0);
    EXPECT_TRUE(readFile(QStringLiteral("/proc/%1/cmdline").arg(xvfb)).contains("-displayfd"));
    EXPECT_TRUE(QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(number)));

    // The program runs there and draws the notch at the top centre.
    ASSERT_TRUE(printed("Quillbeam: started\n")) << m_log.constData();
    const qint64 program = childNamed(m_script.processId(), "quillbeam");
    ASSERT_GT(program, 0);
    EXPECT_TRUE(readFile(QStringLiteral("/proc/%1/environ").arg(program))
                    .split('\0')
                    .contains("DISPLAY=" + display.toLatin1()));
    // Xvfb's bare root is black too: a coloured desktop tells the notch from it.
    ASSERT_TRUE(paintDesktop(display, kDesktopColour));
    QImage shot;
    auto colour = [&shot](int x, int y) { return shot.pixel(x, y) & 0xffffff; };
    ASSERT_TRUE(waitUntil(
        [&] {
            shot = XScreenClient(display, 0).image();
            if (shot.width() != kScreenWidth || colour(100, 4) != kDesktopColour)
                return false;
            for (int x = kScreenWidth / 2 - 90; x <= kScreenWidth / 2 + 90; ++x) {
                if (colour(x, 4) != 0)
                    return false;
            }
            return true;
        },
        kWaitMs));
    ASSERT_TRUE(QDir().mkpath(picturesDir()));
    EXPECT_TRUE(shot.save(picturesDir() + QStringLiteral("/run-script-xvfb.png")));
    // Only the notch: below it and at the sides the desktop shows.
    for (const QPoint p : {QPoint(kScreenWidth / 2, 60), QPoint(kScreenWidth - 100, 4), QPoint(300, 500)})
        EXPECT_EQ(colour(p.x(), p.y()), kDesktopColour) << p.x() << "," << p.y();

    // The program ends; the script ends with it, its Xvfb ended and waited for.
    ASSERT_EQ(::kill(pid_t(program), SIGTERM), 0);
    ASSERT_TRUE(m_script.waitForFinished(kWaitMs));
    EXPECT_EQ(m_script.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(m_script.exitCode(), 0) << m_log.constData();
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/proc/%1").arg(xvfb))) << "Xvfb is left behind";
    // Tests run side by side: another X server may already have taken the number again, so a
    // socket there must at least not be the ended server's.
    if (QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(number))) {
        EXPECT_NE(readFile(QStringLiteral("/tmp/.X%1-lock").arg(number)).trimmed().toLongLong(), xvfb)
            << "the ended Xvfb's socket is left behind";
    }
}
