// The real program under a private X server: a row's context menu that reaches below the
// opened Nook is used with the pointer as a person would, moving down to its entry step by
// step, and the entry does its action; once the menu is gone and the pointer away, the Nook
// closes as usual, a menu opened while the pointer poll rested included.
#include "ProgramDriver.h"

#include <QJsonArray>

namespace {

class NookMenusProgram : public ProgramDriver
{
protected:
    static QRgb colourAt(const QImage &image, int x, int y) { return image.pixel(x, y) & 0xffffff; }

    // The lowest row of the opened panel under the screen's centre: black down to the desktop.
    static int panelBottom(const QImage &image)
    {
        int y = 0;
        while (y + 1 < image.height() && colourAt(image, kScreenWidth / 2, y + 1) != kDesktopColour)
            ++y;
        return y;
    }

    // The box of every pixel that differs between two shots.
    static QRect changed(const QImage &before, const QImage &after)
    {
        QRect box;
        for (int y = 0; y < qMin(before.height(), after.height()); ++y) {
            for (int x = 0; x < qMin(before.width(), after.width()); ++x) {
                if (colourAt(before, x, y) != colourAt(after, x, y))
                    box |= QRect(x, y, 1, 1);
            }
        }
        return box;
    }

    QJsonArray todos() const
    {
        return QJsonDocument::fromJson(preferences().value(QLatin1String("todoItems")).toString().toUtf8()).array();
    }

    // Right-clicks where the pointer rests and waits for the menu to show, reaching below
    // `belowY`: the box of what changed from `before`, or nothing when no such menu came.
    std::optional<QRect> rightClickForMenu(const QImage &before, int belowY)
    {
        if (!xdotool({QStringLiteral("click"), QStringLiteral("3")}))
            return std::nullopt;
        QRect menu;
        if (!waitUntil([&] {
                menu = changed(before, screenshot());
                return menu.bottom() > belowY;
            }))
            return std::nullopt;
        return menu;
    }

    // xdotool moves from `from` to `to` in small steps, a frame or two apart, as a hand does.
    bool glide(QPoint from, QPoint to)
    {
        QStringList steps;
        constexpr int kSteps = 24;
        for (int i = 1; i <= kSteps; ++i) {
            const QPoint at = from + (to - from) * i / kSteps;
            steps << QStringLiteral("mousemove") << QString::number(at.x()) << QString::number(at.y())
                  << QStringLiteral("sleep") << QStringLiteral("0.03");
        }
        return xdotool(steps);
    }

    // One task in a short Nook holding only the to-do list, so a row's menu hangs far below
    // it; the Nook opened and the pointer glided onto the task's row, which shows it hovered.
    // The log then holds what came after the last glide.
    void openOnTheTaskRow(QPoint &row)
    {
        ASSERT_NO_FATAL_FAILURE(
            start(R"(,"showMusic":false,"showCalendar":false,"showMirror":false,"showTodo":true,"nookHeight":110,)"
                  R"("todoItems":"[{\"id\":\"0F4C2D9A-7B1E-4C55-9A43-1D2E3F405162\",\"title\":\"water the plants\",)"
                  R"(\"done\":false,\"favorite\":false,\"createdAt\":787000000}]")"));
        ASSERT_EQ(todos().size(), 1);

        program.forgetLog();
        QPoint at(kScreenWidth / 2, 10);
        ASSERT_TRUE(pointTo(at));
        ASSERT_TRUE(program.logged("opened (nook)")) << program.log().toStdString();
        // The row is where the program laid it out; while the Nook still opens it may not be
        // drawn there yet, so the pointer glides there again until the row shows its hover
        // fill at its left end, inside its rounded corners.
        ASSERT_TRUE(waitUntil(
            [&] {
                const std::optional<QRectF> task = find(views(), QStringLiteral("TodoRow"));
                if (!task)
                    return false;
                row = QPoint(int(task->left()) + 60, int(task->center().y()));
                program.forgetLog();
                // Already there, it comes from a little beside, as a hand moves on.
                if (!glide(at == row ? row - QPoint(20, 0) : at, row))
                    return false;
                at = row;
                const QPoint fill(int(task->left() + 3), int(task->center().y()));
                return waitUntil([&] { return qGray(screenshot().pixel(fill)) > 4; }, 2000);
            },
            RunningProgram::kWaitMs))
            << program.log().toStdString() << (keep(screenshot(), QStringLiteral("nook-todo-row-unhovered")), "");
    }
};

} // namespace

TEST_F(NookMenusProgram, ADeleteEntryBelowThePanelsEdgeIsReachedWithThePointerAndDeletesTheTask)
{
    QPoint row;
    ASSERT_NO_FATAL_FAILURE(openOnTheTaskRow(row));
    const QImage before = screenshot();
    const int edge = panelBottom(before);

    // The menu's entries stand well past the row.
    const std::optional<QRect> menu = rightClickForMenu(before, row.y() + 80);
    ASSERT_TRUE(menu) << program.log().toStdString()
                      << (keep(screenshot(), QStringLiteral("nook-todo-menu-missing")), "");
    keep(screenshot(), QStringLiteral("nook-todo-menu"));
    // "Delete" is the menu's last entry.
    const QPoint deleteEntry(row.x() + 30, menu->bottom() - 10);
    ASSERT_GT(deleteEntry.y(), edge + 20) << "the entry lies below the panel's edge at " << edge;

    program.forgetLog();
    ASSERT_TRUE(glide(row, deleteEntry));
    // Time enough for the Nook to have closed had it followed the pointer off its edge.
    ASSERT_TRUE(
        xdotool({QStringLiteral("sleep"), QStringLiteral("0.6"), QStringLiteral("click"), QStringLiteral("1")}));
    EXPECT_TRUE(waitUntil([&] { return todos().isEmpty(); }))
        << QJsonDocument(todos()).toJson().toStdString() << program.log().toStdString();

    // Menu gone, pointer away: the Nook closes by its usual rule.
    ASSERT_TRUE(pointTo(QPoint(200, 700)));
    EXPECT_TRUE(program.logged("closed")) << program.log().toStdString();
}

TEST_F(NookMenusProgram, AMenuOpenedFromTheRestingNookHoldsItOpenAndLeavingThroughTheMenuClosesIt)
{
    QPoint row;
    ASSERT_NO_FATAL_FAILURE(openOnTheTaskRow(row));
    const QImage before = screenshot();
    const int edge = panelBottom(before);
    // Still on the row, the pointer poll rests before the right click.
    ASSERT_TRUE(program.logged("the pointer poll rests")) << program.log().toStdString();

    const std::optional<QRect> menu = rightClickForMenu(before, row.y() + 80);
    ASSERT_TRUE(menu) << program.log().toStdString();
    const QPoint lastEntry(row.x() + 30, menu->bottom() - 10);
    ASSERT_GT(lastEntry.y(), edge + 20) << "the entry lies below the panel's edge at " << edge;

    // Down into the menu below the Nook's edge and out past the menu's side.
    program.forgetLog();
    ASSERT_TRUE(glide(row, lastEntry));
    const QPoint outside(menu->right() + 200, lastEntry.y());
    ASSERT_TRUE(glide(lastEntry, outside));
    ASSERT_TRUE(xdotool({QStringLiteral("sleep"), QStringLiteral("0.6")}));
    EXPECT_FALSE(program.log().contains("closed")) << "the menu holds the Nook open";
    // The menu goes; the pointer moving on closes the Nook by its usual rule.
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("Escape")}));
    ASSERT_TRUE(glide(outside, outside + QPoint(0, 80)));
    EXPECT_TRUE(program.logged("pointer left the notch")) << program.log().toStdString();
    EXPECT_TRUE(program.logged("closed")) << program.log().toStdString();
    EXPECT_EQ(todos().size(), 1) << "leaving chose no entry";
}

TEST_F(NookMenusProgram, AClipboardRowsMenuHoldsTheNookOpenAndItsRemoveEntryIsReached)
{
    ASSERT_NO_FATAL_FAILURE(start(
        R"(,"showMusic":false,"showCalendar":false,"showMirror":false,"showTodo":false,"showClipboard":true,)"
        R"("nookHeight":110,"clipboardHistory":"[)"
        R"({\"id\":\"6A1B2C3D-4E5F-4071-8293-A4B5C6D7E8F1\",\"text\":\"first copied\",\"copiedAt\":787000300,\"pinned\":false},)"
        R"({\"id\":\"6A1B2C3D-4E5F-4071-8293-A4B5C6D7E8F2\",\"text\":\"second copied\",\"copiedAt\":787000200,\"pinned\":false}]")"));
    program.forgetLog();
    ASSERT_TRUE(pointTo(QPoint(kScreenWidth / 2, 10)));
    ASSERT_TRUE(program.logged("opened (nook)")) << program.log().toStdString();
    // The second row, the lowest: its menu reaches below the Nook.
    std::optional<QRectF> second;
    ASSERT_TRUE(waitUntil([&] { return (second = find(views(), QStringLiteral("ClipboardRow"), 1)).has_value(); },
        RunningProgram::kWaitMs))
        << program.log().toStdString();
    const QPoint row = second->center().toPoint();
    ASSERT_TRUE(glide(QPoint(kScreenWidth / 2, 10), row));
    const QImage before = screenshot();
    const int edge = panelBottom(before);

    const std::optional<QRect> menu = rightClickForMenu(before, row.y() + 40);
    ASSERT_TRUE(menu) << program.log().toStdString();
    // "Remove" is the menu's last entry, below the Nook's edge.
    const QPoint remove(row.x() + 30, menu->bottom() - 10);
    ASSERT_GT(remove.y(), edge + 10) << "the entry lies below the panel's edge at " << edge
                                     << (keep(screenshot(), QStringLiteral("nook-clipboard-menu")), "");

    program.forgetLog();
    ASSERT_TRUE(glide(row, remove));
    // Time enough for the Nook to have closed had it followed the pointer off its edge.
    ASSERT_TRUE(
        xdotool({QStringLiteral("sleep"), QStringLiteral("0.6"), QStringLiteral("click"), QStringLiteral("1")}));
    EXPECT_TRUE(waitUntil(
        [&] {
            return QJsonDocument::fromJson(preferences().value(QLatin1String("clipboardHistory")).toString().toUtf8())
                       .array()
                       .size()
                == 1;
        },
        RunningProgram::kWaitMs))
        << program.log().toStdString();
    EXPECT_FALSE(program.log().contains("closed")) << "the menu held the Nook open";
}

TEST_F(NookMenusProgram, ARowLeftWhileItsMenuWasUpLosesItsHover)
{
    QPoint row;
    ASSERT_NO_FATAL_FAILURE(openOnTheTaskRow(row));
    std::optional<QRectF> task;
    ASSERT_TRUE(waitUntil(
        [&] { return (task = find(views(), QStringLiteral("TodoRow"))).has_value(); }, RunningProgram::kWaitMs));
    // The hover fill shows at the row's left end, inside its rounded corners.
    const QPoint fill(int(task->left() + 3), int(task->center().y()));
    ASSERT_TRUE(waitUntil([&] { return qGray(screenshot().pixel(fill)) > 4; }, RunningProgram::kWaitMs))
        << "the hovered row shows its fill";

    const QImage before = screenshot();
    ASSERT_TRUE(rightClickForMenu(before, row.y() + 80)) << program.log().toStdString();
    // Up over the field, still in the Nook, and the menu dismissed there.
    ASSERT_TRUE(glide(row, QPoint(row.x(), int(task->top()) - 20)));
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("Escape")}));
    QImage after;
    EXPECT_TRUE(waitUntil([&] { return qGray((after = screenshot()).pixel(fill)) <= 4; }, RunningProgram::kWaitMs))
        << (keep(after, QStringLiteral("nook-todo-hover-after-menu")), "the row kept its hover fill");
    EXPECT_FALSE(program.log().contains("closed"));
}
