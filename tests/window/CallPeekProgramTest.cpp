// A call rung through ModemManager (python3-dbusmock on a private system bus) to the real
// program under Xvfb: the pointer resting on its peek past the hover delay leaves the Answer
// and Decline buttons in place, and a Nook opened over it gives the peek back when it closes,
// for as long as the call rings; a click on Answer the moment the pointer lands is taken, and
// the answered call never rings again while the modem still reports it; a modem that takes
// seconds to refuse the answer leaves the peek up all the while, whether ModemManager answers
// reads meanwhile or stalls whole.
#include "ProgramDriver.h"
#include "support/FakeModemManager.h"

#include <QElapsedTimer>

namespace {

constexpr int kCentreX = 720; // of the 1440-wide screen
// Closed, the notch is 24 pt tall; the call peek reaches 48 pt further down and is some 550 pt
// wide; the open Nook is far wider and some 160 pt tall.
constexpr int kPeekRow = 60;
constexpr int kPeekHalfWidth = 120;
constexpr int kNookRow = 150;
constexpr int kNookHalfWidth = 400;

enum class Shape { closed, callPeek, opened };

class CallPeekProgram : public ProgramDriver
{
protected:
    // What the notch looks like on the screen now.
    std::optional<Shape> shape()
    {
        const QImage image = screenshot();
        if (image.isNull())
            return std::nullopt;
        const auto black = [&](int x, int y) { return qGray(image.pixel(x, y)) < 40; };
        const auto across
            = [&](int halfWidth, int y) { return black(kCentreX - halfWidth, y) && black(kCentreX + halfWidth, y); };
        if (across(kNookHalfWidth, kNookRow))
            return Shape::opened;
        return across(kPeekHalfWidth, kPeekRow) ? Shape::callPeek : Shape::closed;
    }

    // Keeps the last picture when the shape never came.
    bool shows(Shape wanted)
    {
        if (waitUntil([&] { return shape() == wanted; }, RunningProgram::kWaitMs))
            return true;
        keep(screenshot(), QStringLiteral("call-peek-unexpected-shape"));
        return false;
    }

    // The program with a voice modem on the system bus and a call ringing, its peek shown and
    // the pointer well below it.
    void ringWithThePointerAway()
    {
        ASSERT_TRUE(systemBus.isRunning());
        ASSERT_TRUE(modemManager.mock.isServing());
        modemManager.addModem(true, QStringLiteral("Telekom.de"));
        QProcessEnvironment system;
        system.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), systemBus.address());
        start(",\"hoverDelay\":0.3", system);
        ASSERT_TRUE(pointTo({kCentreX, 600}));

        modemManager.ring(QStringLiteral("+4930123"));
        ASSERT_TRUE(program.logged("calls: incoming=+4930123")) << program.log().toStdString();
        ASSERT_TRUE(shows(Shape::callPeek)) << program.log().toStdString();
    }

    PrivateBus systemBus;
    FakeModemManager modemManager {systemBus};
};

} // namespace

TEST_F(CallPeekProgram, TheCallPeekOutlastsThePointerRestingOnItAndTheNookOpenedOverIt)
{
    ringWithThePointerAway();
    if (HasFatalFailure())
        return;

    // The pointer comes to rest on the peek, between its buttons, and stays past the delay.
    program.forgetLog();
    ASSERT_TRUE(pointTo({kCentreX, kPeekRow}));
    ASSERT_TRUE(program.logged("pointer entered the notch")) << program.log().toStdString();
    ASSERT_TRUE(program.logged("hover keeps the call peek: it waits for an answer")) << program.log().toStdString();
    EXPECT_EQ(shape(), Shape::callPeek);
    EXPECT_FALSE(program.log().contains("opened ("));

    // Opened another way while the call rings, the Nook gives the peek back when it closes.
    send(QStringLiteral("open-nook"));
    ASSERT_TRUE(program.logged("opened (nook)")) << program.log().toStdString();
    ASSERT_TRUE(shows(Shape::opened));
    send(QStringLiteral("close"));
    ASSERT_TRUE(program.logged("closed")) << program.log().toStdString();
    // Seen once the closing has settled, so that no frame of the shrinking Nook counts.
    ASSERT_TRUE(program.logged("the call peek is back: it waits for an answer")) << program.log().toStdString();
    EXPECT_TRUE(shows(Shape::callPeek)) << program.log().toStdString();
    keep(screenshot(), QStringLiteral("call-peek-back-after-the-nook"));
    EXPECT_FALSE(program.log().contains("calls: incoming=none"));

    // Once the call ends, the peek goes.
    modemManager.setState(FakeModemManager::kTerminated);
    ASSERT_TRUE(program.logged("calls: incoming=none")) << program.log().toStdString();
    EXPECT_TRUE(shows(Shape::closed));
}

TEST_F(CallPeekProgram, AnswerTakesAClickTheMomentThePointerLandsAndTheAnsweredCallNeverRingsAgain)
{
    ringWithThePointerAway();
    if (HasFatalFailure())
        return;
    // Decline, then Answer.
    std::optional<QRectF> answer;
    ASSERT_TRUE(waitUntil([&] { return (answer = find(views(), QStringLiteral("StyledButton"), 1)).has_value(); }));

    // From away, pressed the moment the pointer lands: before any poll has seen it there.
    program.forgetLog();
    const QPoint at = answer->center().toPoint();
    ASSERT_TRUE(xdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
        QStringLiteral("click"), QStringLiteral("1")}));
    ASSERT_TRUE(waitUntil([&] { return modemManager.mock.callCount(FakeModemManager::kCallPath, "Accept") == 1; },
        RunningProgram::kWaitMs))
        << program.log().toStdString();
    ASSERT_TRUE(program.logged("calls: answerCall: sent")) << program.log().toStdString();

    // The modem goes on saying it rings (this one for good): read again, it stays answered.
    ASSERT_TRUE(pointTo({kCentreX, 600}));
    modemManager.setState(3);
    ASSERT_TRUE(program.logged("calls: +4930123 is still reported ringing; it was answered here"))
        << program.log().toStdString();
    EXPECT_TRUE(shows(Shape::closed)) << program.log().toStdString();
    EXPECT_FALSE(program.log().contains("calls: incoming=+4930123"));
    EXPECT_FALSE(program.log().contains("opened (tray)")) << "a click is no drag";
}

namespace {

// How the modem takes four seconds to refuse the answer.
struct SlowRefusal
{
    const char *name;
    // ModemManager answers no reads meanwhile either.
    bool stallsWhole;
};

class SlowRefusalProgram : public CallPeekProgram, public ::testing::WithParamInterface<SlowRefusal>
{
};

constexpr SlowRefusal kSlowRefusals[] = {
    {"AnsweringReadsMeanwhile", false},
    {"StallingWhole", true},
};

} // namespace

// The call rings on all the while, its peek on screen at every look (so the user can still
// decline it), and after the refusal too.
TEST_P(SlowRefusalProgram, TheCallPeekStaysWhileTheModemTakesSecondsToRefuseTheAnswer)
{
    constexpr int kRefusalMs = 4000;
    ringWithThePointerAway();
    if (HasFatalFailure())
        return;
    if (GetParam().stallsWhole)
        modemManager.refuseAcceptStallingFor(kRefusalMs);
    else
        modemManager.refuseAcceptAfter(kRefusalMs);
    std::optional<QRectF> answer;
    ASSERT_TRUE(waitUntil([&] { return (answer = find(views(), QStringLiteral("StyledButton"), 1)).has_value(); }));

    program.forgetLog();
    const QPoint at = answer->center().toPoint();
    ASSERT_TRUE(xdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
        QStringLiteral("click"), QStringLiteral("1")}));
    // Known from the program's own line: a stalled service answers the test no sooner than it.
    ASSERT_TRUE(program.logged("calls: answerCall: sent")) << program.log().toStdString();
    // Away from the peek, so that only the ringing call keeps it.
    ASSERT_TRUE(pointTo({kCentreX, 600}));

    // Looked at until the modem's refusal is logged, however long the machine takes.
    const QByteArray refused = "calls: the call service refused answerCall:";
    int looks = 0;
    bool alwaysShown = true;
    QElapsedTimer waited;
    waited.start();
    while (!program.logged(refused, 100) && waited.elapsed() < RunningProgram::kWaitMs) {
        const std::optional<Shape> seen = shape();
        if (!seen)
            continue;
        ++looks;
        if (*seen != Shape::callPeek && alwaysShown) {
            alwaysShown = false;
            keep(screenshot(), QStringLiteral("call-peek-gone-while-answering"));
        }
    }
    ASSERT_TRUE(program.log().contains(refused)) << program.log().toStdString();
    EXPECT_TRUE(alwaysShown) << "of " << looks << " looks\n" << program.log().toStdString();
    EXPECT_GT(looks, 0);
    EXPECT_FALSE(program.log().contains("calls: incoming=none")) << program.log().toStdString();
    EXPECT_EQ(modemManager.mock.callCount(FakeModemManager::kCallPath, "Accept"), 1);
    if (GetParam().stallsWhole)
        EXPECT_TRUE(program.log().contains("calls: unread, kept as they were: ModemManager did not answer in time"))
            << "a poll fell in the stall\n"
            << program.log().toStdString();

    // It rings on, saying so; declined, it goes.
    EXPECT_TRUE(shows(Shape::callPeek)) << program.log().toStdString();
    std::optional<QRectF> decline;
    ASSERT_TRUE(waitUntil([&] { return (decline = find(views(), QStringLiteral("StyledButton"), 0)).has_value(); }));
    const QPoint declineAt = decline->center().toPoint();
    ASSERT_TRUE(xdotool({QStringLiteral("mousemove"), QString::number(declineAt.x()), QString::number(declineAt.y()),
        QStringLiteral("click"), QStringLiteral("1")}));
    ASSERT_TRUE(program.logged("calls: disconnectCall: was carried out")) << program.log().toStdString();
    ASSERT_TRUE(pointTo({kCentreX, 600}));
    EXPECT_TRUE(shows(Shape::closed)) << program.log().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Modems, SlowRefusalProgram, ::testing::ValuesIn(kSlowRefusals),
    [](const ::testing::TestParamInfo<SlowRefusal> &info) { return std::string(info.param.name); });
