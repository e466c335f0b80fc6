// The real program on an X server of two X screens, each with coordinates of its own: each
// screen shows a notch of its own, and the pointer at the top of the second screen opens the
// Nook there, not on the first.
#include "support/PainterWarnings.h"
#include "support/ProgramHome.h"
#include "support/RunningProgram.h"
#include "support/Wait.h"
#include "support/XvfbSession.h"

#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

constexpr quint32 kDesktopColour = 0x3366aa;
constexpr QSize kScreenSize {1440, 900};

class XScreensProgram : public ::testing::Test
{
protected:
    void TearDown() override { expectNoPainterWarnings(program); }

    QString screenName(int screen) const { return xvfb.display() + u'.' + QString::number(screen); }

    QImage shotOf(int screen)
    {
        return xvfb.grab(screen);
    }
    // Not the desktop's colour at `at` of the screen: the notch is drawn there.
    bool notchAt(int screen, QPoint at)
    {
        const QImage image = shotOf(screen);
        return !image.isNull() && (image.pixel(at) & 0xffffff) != kDesktopColour;
    }

    XvfbSession xvfb {kScreenSize,
        {QStringLiteral("-screen"), QStringLiteral("1"),
            QStringLiteral("%1x%2x24").arg(kScreenSize.width()).arg(kScreenSize.height())}};
    QTemporaryDir scratch;
    RunningProgram program;
};

TEST_F(XScreensProgram, EachXScreenHasItsNotchAndThePointerOpensTheNookOfItsOwnScreen)
{
    ASSERT_TRUE(xvfb.isRunning());
    for (int screen : {0, 1})
        ASSERT_TRUE(paintDesktop(screenName(screen), kDesktopColour));
    auto environment
        = programHome(scratch.filePath(QStringLiteral("home")), xvfb.environment(), R"(,"showOnAllScreens":true)");
    ASSERT_TRUE(environment);
    environment->insert(QStringLiteral("QUILLBEAM_DEBUG"), QStringLiteral("1"));
    ASSERT_TRUE(program.start(QStringLiteral(QB_BIN_DIR "/quillbeam"), {}, *environment)
        && program.logged("Quillbeam: started\n"))
        << program.log().toStdString();

    // The closed notch at the top centre of either screen, the desktop below it.
    const QPoint top(kScreenSize.width() / 2, 3);
    const QPoint below(kScreenSize.width() / 2, 150);
    for (int screen : {0, 1}) {
        EXPECT_TRUE(waitUntil([&] { return notchAt(screen, top); }, RunningProgram::kWaitMs))
            << "no notch on X screen " << screen << program.log().toStdString();
        EXPECT_FALSE(notchAt(screen, below));
    }

    // The pointer at the top of the second screen opens the Nook there, and only there.
    program.forgetLog();
    ASSERT_EQ(xvfb.run(QStringLiteral("xdotool"),
                  {QStringLiteral("mousemove"), QStringLiteral("--screen"), QStringLiteral("1"),
                      QString::number(top.x()), QStringLiteral("10")}),
        0);
    ASSERT_TRUE(program.logged("opened (nook)")) << program.log().toStdString();
    EXPECT_TRUE(waitUntil([&] { return notchAt(1, below); }, RunningProgram::kWaitMs)) << "the Nook opened on screen 1";
    EXPECT_FALSE(notchAt(0, below)) << "the first screen's notch stayed closed";
}

} // namespace
