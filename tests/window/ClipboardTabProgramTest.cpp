// The real program under a private X server with a clipboard history of three entries: a click
// on a row of the opened Nook's clipboard tab copies it back, and the tab keeps showing every
// row, the clicked one now first, without the Nook being opened again, and the hover stays with
// the row under the pointer, wherever the pointer goes next.
#include "ProgramDriver.h"

namespace {

class ClipboardTabProgram : public ProgramDriver
{
protected:
    // Light pixels (text) inside `area` of a shot.
    static int lightIn(const QImage &image, const QRectF &area)
    {
        int count = 0;
        const QRect pixels = area.toAlignedRect().intersected(image.rect());
        for (int y = pixels.top(); y <= pixels.bottom(); ++y) {
            for (int x = pixels.left(); x <= pixels.right(); ++x)
                count += qGray(image.pixel(x, y)) > 150 ? 1 : 0;
        }
        return count;
    }
};

} // namespace

TEST_F(ClipboardTabProgram, AClickOnARowCopiesItBackAndEveryRowStaysShown)
{
    ASSERT_NO_FATAL_FAILURE(start(
        R"(,"showMusic":false,"showCalendar":false,"showMirror":false,"showTodo":false,"showClipboard":true,)"
        R"("clipboardHistory":"[)"
        R"({\"id\":\"6A1B2C3D-4E5F-4071-8293-A4B5C6D7E8F1\",\"text\":\"first copied\",\"copiedAt\":787000300,\"pinned\":false},)"
        R"({\"id\":\"6A1B2C3D-4E5F-4071-8293-A4B5C6D7E8F2\",\"text\":\"second copied\",\"copiedAt\":787000200,\"pinned\":false},)"
        R"({\"id\":\"6A1B2C3D-4E5F-4071-8293-A4B5C6D7E8F3\",\"text\":\"third copied\",\"copiedAt\":787000100,\"pinned\":false}]")"));
    program.forgetLog();
    ASSERT_TRUE(pointTo(QPoint(kScreenWidth / 2, 10)));
    ASSERT_TRUE(program.logged("opened (nook)")) << program.log().toStdString();

    QList<QRectF> rows;
    ASSERT_TRUE(waitUntil([&] {
        const QList<Placed> placed = views();
        rows.clear();
        for (int i = 0; i < 3; ++i) {
            if (const std::optional<QRectF> row = find(placed, QStringLiteral("ClipboardRow"), i))
                rows << *row;
        }
        return rows.size() == 3 && rows.first().width() > 0;
    })) << program.log().toStdString();
    QImage before;
    ASSERT_TRUE(waitUntil([&] {
        before = screenshot();
        return lightIn(before, rows.last()) > 20;
    }));

    // The last row, reached with the pointer from inside the Nook.
    ASSERT_TRUE(clickAt(rows.last().center().toPoint()));
    QImage after;
    EXPECT_TRUE(waitUntil([&] {
        after = screenshot();
        int shown = 0;
        for (const QRectF &row : rows)
            shown += lightIn(after, row) > 20 ? 1 : 0;
        return shown == 3 && after != before;
    })) << "the rows went blank after the click";
    keep(after, QStringLiteral("clipboard-tab-after-click"));
    // The rows were made anew: only the one under the still pointer shows the hover fill (at
    // its left end, inside its rounded corners).
    const auto hovered = [&](const QImage &shot, const QRectF &row) {
        return qGray(shot.pixel(int(row.left() + 3), int(row.center().y()))) > 4;
    };
    EXPECT_TRUE(waitUntil(
        [&] {
            after = screenshot();
            return hovered(after, rows[2]) && !hovered(after, rows[0]) && !hovered(after, rows[1]);
        },
        RunningProgram::kWaitMs))
        << (keep(after, QStringLiteral("clipboard-tab-hover-after-click")), "the hover fill is on another row");

    // The pointer moves on to the first row, then off the list onto the tab's header: the hover
    // follows it, and no row is left showing it.
    ASSERT_TRUE(pointTo(rows[0].center().toPoint()));
    EXPECT_TRUE(waitUntil(
        [&] {
            after = screenshot();
            return hovered(after, rows[0]) && !hovered(after, rows[1]) && !hovered(after, rows[2]);
        },
        RunningProgram::kWaitMs))
        << (keep(after, QStringLiteral("clipboard-tab-hover-moved")), "the hover did not follow the pointer");
    ASSERT_TRUE(pointTo(QPoint(int(rows[0].center().x()), int(rows[0].top() - 12))));
    EXPECT_TRUE(waitUntil(
        [&] {
            after = screenshot();
            return !hovered(after, rows[0]) && !hovered(after, rows[1]) && !hovered(after, rows[2]);
        },
        RunningProgram::kWaitMs))
        << (keep(after, QStringLiteral("clipboard-tab-hover-left")), "a row kept its hover after the pointer left");
    EXPECT_FALSE(program.log().contains("closed")) << "the Nook stayed open";
}
