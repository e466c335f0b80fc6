// The real program under a private X server: a wheel turned fast over a long list belongs to the
// list, at its ends and while its rows are being given their tasks, and never closes the Nook.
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
    const std::optional<QRectF> list = find(views(), QStringLiteral("TodoList"));
    ASSERT_TRUE(list);
    ASSERT_TRUE(pointTo(row->center().toPoint()));

    // Flicks one after another, the list placing its rows meanwhile.
    program.forgetLog();
    for (int flicks = 0; flicks < 5; ++flicks) {
        ASSERT_TRUE(flick(120));
        ASSERT_FALSE(program.log().contains("closed"))
            << "the wheel closed the Nook in flick " << flicks << program.log().toStdString();
    }
    // Still open, and far down the list: past 120 rows, a row shown there.
    EXPECT_TRUE(waitUntil(
        [&] {
            const QList<Placed> placed = views();
            const std::optional<QRectF> now = find(placed, QStringLiteral("TodoList"));
            const std::optional<QRectF> shown = find(placed, QStringLiteral("TodoRow"));
            return now && shown && now->top() < list->top() - 120 * row->height();
        },
        RunningProgram::kWaitMs))
        << program.log().toStdString();
}
