// The real program under a private X server, dragged over by another program that never hands
// its data over: over the closed notch, the tray, the note and the new task, and dropped on
// each, every answer of the main thread (the drag's status, the drop's end, a debug report)
// comes promptly, and nothing lands anywhere.
#include "DebugAnswer.h"
#include "ProgramDriver.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>

namespace {

class SilentDragProgram : public ProgramDriver
{
protected:
    ~SilentDragProgram() override
    {
        m_source.kill();
        m_source.waitForFinished();
    }

    static constexpr const char *kNook = R"(,"showNotes":true,"showTodo":true,"showMusic":false,)"
                                         R"("showCalendar":false,"showMirror":false,"showShortcuts":false,)"
                                         R"("showTimer":false)";

    bool startSource()
    {
        m_source.setProcessEnvironment(xvfb.environment());
        m_source.start(QStringLiteral(QB_BUILD_DIR "/tests/silent-drag-source"));
        return waitUntil([&] { return m_source.canReadLine(); }) && m_source.readLine() == "ready\n";
    }

    struct Answer
    {
        QByteArray line;
        qint64 ms = -1;
    };
    // Tells the source what to do; its answer and how long it took to come.
    Answer tell(const QByteArray &command)
    {
        QElapsedTimer clock;
        clock.start();
        m_source.write(command + '\n');
        if (!waitUntil([&] { return m_source.canReadLine(); }, RunningProgram::kWaitMs))
            return {};
        const QByteArray line = m_source.readLine().trimmed();
        return {line, clock.elapsed()};
    }

    // The opened Nook's widget of this class (the pointer resting on the notch keeps it open).
    std::optional<QRectF> opened(const char *widget)
    {
        std::optional<QRectF> place;
        pointTo(QPoint(kScreenWidth / 2, 10));
        send(QStringLiteral("open-nook"));
        waitUntil(
            [&] {
                pointTo(QPoint(kScreenWidth / 2, 10));
                place = find(views(), QString::fromLatin1(widget));
                return place && place->width() > 0;
            },
            RunningProgram::kWaitMs);
        return place;
    }

    std::optional<qint64> probe()
    {
        return DebugAnswer::mediaReportMs(program, [&] { send(QStringLiteral("media")); });
    }

    QProcess m_source;
};

} // namespace

TEST_F(SilentDragProgram, ASourceThatNeverHandsItsDataOverHoldsUpNoDropTarget)
{
    ASSERT_NO_FATAL_FAILURE(start(kNook));
    ASSERT_TRUE(startSource()) << m_source.readAllStandardError().toStdString();
    const QPoint onClosedNotch(kScreenWidth / 2, 4);
    const struct
    {
        const char *name;
        std::function<std::optional<QPoint>()> place;
    } targets[] = {
        {"the closed notch",
            [&]() -> std::optional<QPoint> {
                // Away from the notch, until it has closed.
                pointTo(QPoint(kScreenWidth / 2, 600));
                if (!waitUntil([&] { return !find(views(), QStringLiteral("NotesWidget")); }, RunningProgram::kWaitMs))
                    return std::nullopt;
                return onClosedNotch;
            }},
        {"the tray",
            [&]() -> std::optional<QPoint> {
                pointTo(QPoint(kScreenWidth / 2, 10));
                send(QStringLiteral("open-tray"));
                std::optional<QRectF> zone;
                waitUntil(
                    [&] {
                        zone = find(views(), QStringLiteral("FilesTrayZone"));
                        return zone && zone->width() > 0;
                    },
                    RunningProgram::kWaitMs);
                return zone ? std::optional(zone->center().toPoint()) : std::nullopt;
            }},
        {"the note",
            [&]() -> std::optional<QPoint> {
                const std::optional<QRectF> note = opened("NotesWidget");
                return note ? std::optional(note->center().toPoint()) : std::nullopt;
            }},
        {"the new task",
            [&]() -> std::optional<QPoint> {
                const std::optional<QRectF> todo = opened("TodoWidget");
                return todo ? std::optional(QPoint(int(todo->center().x()), int(todo->top() + 12))) : std::nullopt;
            }},
    };
    for (const auto &target : targets) {
        SCOPED_TRACE(target.name);
        const std::optional<QPoint> at = target.place();
        ASSERT_TRUE(at) << program.log().toStdString();
        const QByteArray over = "over " + QByteArray::number(at->x()) + ' ' + QByteArray::number(at->y());
        // Entering, then moving on the spot: each answered on the types offered alone.
        for (int move = 0; move < 2; ++move) {
            const Answer status = tell(over);
            EXPECT_EQ(status.line, "status 1");
            EXPECT_GE(status.ms, 0);
            EXPECT_LT(status.ms, DebugAnswer::kPromptMs) << "the drag's status";
        }
        const std::optional<qint64> whileOver = probe();
        ASSERT_TRUE(whileOver) << program.log().toStdString();
        EXPECT_LT(*whileOver, DebugAnswer::kPromptMs) << "a report while the drag is over it";
        const Answer finished = tell("drop");
        EXPECT_EQ(finished.line, "finished");
        EXPECT_GE(finished.ms, 0);
        EXPECT_LT(finished.ms, DebugAnswer::kPromptMs) << "the drop's end";
        const std::optional<qint64> afterDrop = probe();
        ASSERT_TRUE(afterDrop) << program.log().toStdString();
        EXPECT_LT(*afterDrop, DebugAnswer::kPromptMs) << "a report after the drop";
    }

    // Nothing was handed over, so nothing landed: the tray folder, the note and the tasks stay empty.
    ASSERT_TRUE(pointTo(QPoint(kScreenWidth / 2, 600))); // closing the Nook stores the note
    const QDir tray(home() + QStringLiteral("/data/quillbeam/Tray"));
    EXPECT_TRUE(tray.entryList(QDir::Files).isEmpty()) << tray.entryList(QDir::Files).join(u',').toStdString();
    EXPECT_TRUE(preferences().value(QStringLiteral("scratchNote")).toString().isEmpty());
    EXPECT_FALSE(preferences().value(QStringLiteral("todoItems")).toString().contains(QLatin1String("title")));
}
