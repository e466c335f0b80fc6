// The first-run tour in the real program under a private X server with a fresh home: the
// hello peek after start-up, Begin after the greeting, the lessons clicked through, the step
// kept across a killed run, and "Open the Notch" ending the tour on the Nook.
#include "support/PainterWarnings.h"
#include "support/PrivateBus.h"
#include "support/ProgramHome.h"
#include "support/RenderToPng.h"
#include "support/RunningProgram.h"
#include "support/Wait.h"
#include "support/XvfbSession.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

constexpr int kCentreX = 720; // of a 1440-wide screen
constexpr int kNotchHeight = 24;
constexpr int kTourWidth = 392;
constexpr quint32 kDesktop = 0x3366aa;
constexpr int kWaitMs = 20000;

class TourProgram : public ::testing::Test
{
protected:
    // The real program in a tree of its own with a home that has never run it.
    bool startProgram(RunningProgram &program)
    {
        const QDir root(m_scratch.path());
        if (!QFile::exists(root.filePath(QStringLiteral("bin/quillbeam")))) {
            if (!placeBuiltPrograms(root.path(), {QStringLiteral("quillbeam")}))
                return false;
            QProcessEnvironment base = xvfb.environment();
            base.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
            base.insert(QStringLiteral("QUILLBEAM_DEBUG"), QStringLiteral("1"));
            const auto environment = programHome(root.filePath(QStringLiteral("home")), base);
            if (!environment)
                return false;
            m_environment = *environment;
            QFile::remove(preferencesPath());
        }
        return program.start(root.filePath(QStringLiteral("bin/quillbeam")), {}, m_environment)
            && program.logged("Quillbeam: started\n");
    }

    QString preferencesPath() const
    {
        return m_scratch.filePath(QStringLiteral("home/config/quillbeam/com.quillbeam.app.json"));
    }
    QJsonObject preferences() const
    {
        QFile file(preferencesPath());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QJsonDocument::fromJson(file.readAll()).object();
    }
    qint64 storedStep() const { return preferences().value(QStringLiteral("onboardingStep")).toInteger(-1); }

    QImage screenshot()
    {
        return xvfb.grab();
    }

    // The tour's peek is showing a screen of `body` points below the notch: the notch is the
    // tour's width just above that depth and ends there.
    bool showsTourOf(int body, QImage *shot = nullptr)
    {
        const QImage image = screenshot();
        if (shot)
            *shot = image;
        if (image.isNull())
            return false;
        const int bottom = kNotchHeight + body;
        const int across = runAcrossCentre(image, bottom - 20, kDesktop);
        return qAbs(across - kTourWidth) <= 3 && (image.pixel(kCentreX - 150, bottom + 4) & 0xffffff) == kDesktop;
    }

    // The accent-coloured button in the bottom `rows` of a screen `body` tall, once it
    // stands still (the same in two pictures in a row); a null rectangle when none shows.
    QRect settledButton(int body, int rows = 48)
    {
        QRect last;
        QRect found;
        waitUntil(
            [&] {
                const QRect now = accentIn(screenshot(), body, rows);
                const bool settled = !now.isNull() && now == last;
                last = now;
                if (settled)
                    found = now;
                return settled;
            },
            kWaitMs);
        return found;
    }
    static QRect accentIn(const QImage &image, int body, int rows)
    {
        QRect box;
        if (image.isNull())
            return box;
        const int bottom = kNotchHeight + body;
        for (int y = bottom - rows; y < bottom; ++y) {
            for (int x = kCentreX - kTourWidth / 2; x < kCentreX + kTourWidth / 2; ++x) {
                const QRgb p = image.pixel(x, y);
                if (qAbs(qRed(p) - 20) < 12 && qAbs(qGreen(p) - 132) < 12 && qAbs(qBlue(p) - 251) < 12)
                    box |= QRect(x, y, 1, 1);
            }
        }
        return box;
    }

    // The panel takes clicks only while it has the pointer over the notch (a screen that
    // shrank may have left it outside), so each click waits until the program last saw it enter.
    bool click(RunningProgram &program, QPoint at)
    {
        const QStringList move {QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y())};
        if (xvfb.run(QStringLiteral("xdotool"), move) != 0)
            return false;
        const bool over = waitUntil(
            [&] {
                const QByteArray &log = program.log();
                return log.lastIndexOf("pointer entered the notch") > log.lastIndexOf("pointer left the notch");
            },
            kWaitMs);
        return over
            && xvfb.run(QStringLiteral("xdotool"), move + QStringList {QStringLiteral("click"), QStringLiteral("1")})
            == 0;
    }

    // Clicks the settled primary button of a screen and waits for the step it stores.
    bool advanceFrom(RunningProgram &program, int body, qint64 expectedStep)
    {
        const QRect button = settledButton(body);
        return !button.isNull() && click(program, button.center())
            && waitUntil([&] { return storedStep() == expectedStep; }, kWaitMs);
    }

    static void keep(const QImage &shot, const char *name)
    {
        QDir().mkpath(picturesDir());
        shot.copy(kCentreX - 260, 0, 520, 380).save(picturesDir() + QLatin1Char('/') + QLatin1String(name));
    }

    PrivateBus bus;
    XvfbSession xvfb;
    QTemporaryDir m_scratch;
    QProcessEnvironment m_environment;
};

} // namespace

TEST_F(TourProgram, AFirstRunWalksTheTourKeepsItsStepWhenKilledAndEndsOnTheNook)
{
    ASSERT_TRUE(bus.isRunning());
    ASSERT_TRUE(xvfb.isRunning());
    ASSERT_TRUE(paintDesktop(xvfb.display(), kDesktop));
    {
        RunningProgram program;
        ASSERT_TRUE(startProgram(program)) << program.log().toStdString();
        QElapsedTimer sinceStart;
        sinceStart.start();
        QImage shot;
        ASSERT_TRUE(waitUntil([&] { return showsTourOf(176, &shot); }, kWaitMs)) << program.log().toStdString();
        // Begin waits for the greeting: 0.9 s to the peek, then 2.9 s.
        const QRect begin = settledButton(176, 60);
        ASSERT_FALSE(begin.isNull());
        EXPECT_GE(sinceStart.elapsed(), 3000) << "Begin showed too early";
        ASSERT_TRUE(showsTourOf(176, &shot));
        keep(shot, "tour-hello-e2e.png");

        ASSERT_TRUE(click(program, begin.center()));
        ASSERT_TRUE(waitUntil([&] { return storedStep() == 1; }, kWaitMs));
        // The first lesson's stage: its dark grey left of the cartoon.
        ASSERT_TRUE(waitUntil(
            [&] {
                const QImage image = screenshot();
                return !image.isNull() && qAbs(qGray(image.pixel(kCentreX - 160, kNotchHeight + 40)) - 19) <= 3;
            },
            kWaitMs));
        ASSERT_TRUE(advanceFrom(program, 176, 2));
        ASSERT_TRUE(advanceFrom(program, 176, 3));
        ASSERT_TRUE(advanceFrom(program, 176, 4));
        ASSERT_TRUE(waitUntil([&] { return showsTourOf(254, &shot); }, kWaitMs));
        keep(shot, "tour-widgets-e2e.png");
        expectNoPainterWarnings(program);
        ASSERT_TRUE(program.kill());
    }
    EXPECT_EQ(storedStep(), 4) << "the step was stored as it changed";
    EXPECT_FALSE(preferences().value(QStringLiteral("hasSeenWelcome")).toBool());

    // The pointer leaves, so the next run sees it come over the notch again.
    ASSERT_EQ(
        xvfb.run(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QStringLiteral("10"), QStringLiteral("800")}),
        0);
    RunningProgram again;
    ASSERT_TRUE(startProgram(again)) << again.log().toStdString();
    ASSERT_TRUE(waitUntil([&] { return showsTourOf(254); }, kWaitMs)) << "the next start resumes on the widgets";
    ASSERT_TRUE(advanceFrom(again, 254, 5));
    ASSERT_TRUE(waitUntil([&] { return showsTourOf(309); }, kWaitMs));
    ASSERT_TRUE(advanceFrom(again, 309, 6));
    QImage shot;
    ASSERT_TRUE(waitUntil([&] { return showsTourOf(224, &shot); }, kWaitMs));
    const QRect open = settledButton(224);
    ASSERT_FALSE(open.isNull());
    ASSERT_TRUE(showsTourOf(224, &shot));
    keep(shot, "tour-done-e2e.png");
    const qsizetype before = again.log().size();
    ASSERT_TRUE(click(again, open.center()));
    ASSERT_TRUE(waitUntil([&] { return preferences().value(QStringLiteral("hasSeenWelcome")).toBool(); }, kWaitMs));
    EXPECT_TRUE(waitUntil([&] { return again.log().indexOf("opened (nook)", before) >= 0; }, kWaitMs))
        << again.log().toStdString();
    EXPECT_TRUE(waitUntil([&] { return storedStep() == 0; }, kWaitMs));
    expectNoPainterWarnings(again);
}
