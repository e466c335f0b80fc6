// The program on the X display and screen it is given with -display, while DISPLAY names
// another server: the notch's shape follows a compositor on that screen starting or stopping.
#include "support/ProgramHome.h"
#include "support/RunningProgram.h"
#include "support/Wait.h"
#include "support/XScreenClient.h"
#include "support/XvfbSession.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

TEST(PanelOnAGivenDisplay, TheNotchFollowsTheCompositorOfTheScreenGivenWithDashDisplay)
{
    // The program's server has a second screen, and the program is told to use that one.
    XvfbSession given({1440, 900}, {QStringLiteral("-screen"), QStringLiteral("1"), QStringLiteral("1440x900x24")});
    XvfbSession other;
    ASSERT_TRUE(given.isRunning());
    ASSERT_TRUE(other.isRunning());
    XScreenClient compositor(given.display(), 1);
    ASSERT_TRUE(compositor.isConnected());
    ASSERT_TRUE(compositor.claimCompositorSelection());
    ASSERT_TRUE(compositor.takeOverWindows());

    QTemporaryDir scratch;
    const auto environment = programHome(scratch.filePath(QStringLiteral("home")), other.environment());
    ASSERT_TRUE(environment);
    RunningProgram program;
    ASSERT_TRUE(program.start(QStringLiteral(QB_BIN_DIR "/quillbeam"),
                    {QStringLiteral("-display"), given.display() + QStringLiteral(".1")}, *environment)
        && program.logged("Quillbeam: started\n"))
        << program.log().toStdString();

    std::optional<bool> shaped;
    ASSERT_TRUE(waitUntil([&] { return (shaped = compositor.boundingShaped("Quillbeam notch")).has_value(); }, 15000))
        << program.log().toStdString();
    EXPECT_FALSE(*shaped) << "a compositor runs on this screen";
    // It stops: only the notch stays visible. It starts again and takes the windows over: the
    // whole window again.
    compositor.releaseCompositorSelection();
    EXPECT_TRUE(waitUntil([&] { return compositor.boundingShaped("Quillbeam notch") == true; }, 15000))
        << program.log().toStdString();
    ASSERT_TRUE(compositor.claimCompositorSelection());
    ASSERT_TRUE(compositor.takeOverWindows());
    EXPECT_TRUE(waitUntil([&] { return compositor.boundingShaped("Quillbeam notch") == false; }, 15000))
        << program.log().toStdString();
}

} // namespace
