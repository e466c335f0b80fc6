// The real program under a private X server: a wheel turned fast over a long list belongs to the
// list, at its ends and while its next rows are being made, and never closes the Nook.
#include "ProgramDriver.h"

namespace {

class NookWheelProgram : public ProgramDriver
{
protected:
    // `count` open tasks as the preferences store them (a JSON text inside the JSON).
    static QByteArray tasks(int count)
    {
        QByteArray list = "[";
        for (int i = 0; i < count; ++i) {
            if (i > 0)
                list += ',';
            list += R"({\"id\":\"0F4C2D9A-7B1E-4C55-9A43-)"
                + QByteArray::number(i, 16).rightJustified(12, '0').toUpper() + R"(\",\"title\":\"task )"
                + QByteArray::number(i) + R"(\",\"done\":false,\"favorite\":false,\"createdAt\":)"
                + QByteArray::number(787000000 + i) + "}";
        }
        return list + "]";
    }

    // Turns the wheel down `steps` times, a few milliseconds apart, as a flick does.
    bool flick(int steps)
    {
        return xdotool({QStringLiteral("click"), QStringLiteral("--repeat"), QString::number(steps),
            QStringLiteral("--delay"), QStringLiteral("8"), QStringLiteral("5")});
    }
};

} // namespace

TEST_F(NookWheelProgram, AFastWheelOverFiveThousandTasksKeepsTheNookOpen)
{
    ASSERT_NO_FATAL_FAILURE(
        start(R"(,"showMusic":false,"showCalendar":false,"showMirror":false,"showTodo":true,"todoItems":")"
            + tasks(5000) + "\""));
    program.forgetLog();
    ASSERT_TRUE(pointTo(QPoint(kScreenWidth / 2, 10)));
    ASSERT_TRUE(program.logged("opened (nook)")) << program.log().toStdString();
    std::optional<QRectF> row;
    ASSERT_TRUE(waitUntil(
        [&] { return (row = find(views(), QStringLiteral("TodoRow"))).has_value(); }, RunningProgram::kWaitMs))
        << program.log().toStdString();
    ASSERT_TRUE(pointTo(row->center().toPoint()));

    // Flicks one after another, the list making its next rows meanwhile.
    program.forgetLog();
    for (int flicks = 0; flicks < 5; ++flicks) {
        ASSERT_TRUE(flick(120));
        ASSERT_FALSE(program.log().contains("closed"))
            << "the wheel closed the Nook in flick " << flicks << program.log().toStdString();
    }
    // Still open, and far down the list: rows past the first batches are made.
    EXPECT_TRUE(
        waitUntil([&] { return find(views(), QStringLiteral("TodoRow"), 120).has_value(); }, RunningProgram::kWaitMs))
        << program.log().toStdString();
}
