// The real program under a private X server, driven with xdotool as a person would: the
// notch's gear opens the settings window, "Widgets" is found and opened, the Timer chip adds
// the timer (stored, and the opened notch grows by its width and one gap), and dragging the
// preview's first tile past its neighbour reorders the Desk and the opened notch alike.
#include "ProgramDriver.h"
#include "core/NookLayout.h"

#include <QElapsedTimer>
#include <QJsonArray>

namespace {

// A row through the opened notch, below its header.
constexpr int kNotchRow = 60;
// The timer's four cells and one gap between widgets.
constexpr int kTimerGrowth = 4 * 46 + 13;
// Longer than any of the panel's animations.
constexpr qint64 kSettledMs = 800;

class WidgetsProgram : public ProgramDriver
{
protected:
    // Opens the notch with the pointer and returns its width once it has held for a while
    // (two quick shots can catch one frame of a slow animation twice), and the last shot; 0
    // when it did not settle.
    int openedWidth(QImage *shot)
    {
        program.forgetLog();
        pointTo(QPoint(kScreenWidth / 2, 10));
        if (!program.logged("opened (nook)"))
            return 0;
        int last = -1;
        QElapsedTimer held;
        waitUntil(
            [&] {
                *shot = screenshot();
                const int width = shot->isNull() ? 0 : runAcrossCentre(*shot, kNotchRow, kDesktopColour);
                if (width != last) {
                    last = width;
                    held.start();
                }
                return width > 500 && held.elapsed() >= kSettledMs;
            },
            RunningProgram::kWaitMs);
        return last > 500 && held.elapsed() >= kSettledMs ? last : 0;
    }

    // The x of a Nook widget in the opened panel's view tree; nothing when it is not shown.
    std::optional<double> widgetX(const QString &className)
    {
        program.forgetLog();
        send(QStringLiteral("tree"));
        if (!program.logged("view tree\n"))
            return std::nullopt;
        const QRegularExpression line(QStringLiteral("\\n\\s*%1 \\{\\{([-0-9.e]+),").arg(className));
        std::optional<double> x;
        waitUntil([&] {
            const auto match = line.match(QString::fromUtf8(program.log()));
            if (match.hasMatch())
                x = match.captured(1).toDouble();
            return match.hasMatch();
        });
        return x;
    }
};

} // namespace

TEST_F(WidgetsProgram, TheTimerChipWidensTheNotchAndDraggingThePreviewReordersIt)
{
    ASSERT_NO_FATAL_FAILURE(start());
    QImage shot;
    const int before = openedWidth(&shot);
    ASSERT_GT(before, 0) << program.log().toStdString();
    keep(shot, QStringLiteral("widgets-program-before"));
    const std::optional<double> musicBefore = widgetX(QStringLiteral("MusicWidget"));
    const std::optional<double> calendarBefore = widgetX(QStringLiteral("CalendarWidget"));
    ASSERT_TRUE(musicBefore && calendarBefore) << program.log().toStdString();
    EXPECT_LT(*musicBefore, *calendarBefore);

    // The gear at the right end of the header, 8 pt in and 24 pt wide, on the first row.
    ASSERT_TRUE(waitUntil(
        [&] {
            const QImage image = screenshot();
            int right = image.isNull() ? 0 : kScreenWidth - 1;
            while (right > 0 && (image.pixel(right, 30) & 0xffffff) != 0)
                --right;
            if (right < 1000 || right >= kScreenWidth - 1)
                return false;
            clickAt(QPoint(right - 20, 12));
            return waitUntil([&] { return !settingsWindow().isEmpty(); }, 2000);
        },
        RunningProgram::kWaitMs))
        << program.log().toStdString();
    const QString window = settingsWindow();
    std::optional<QPoint> origin;
    ASSERT_TRUE(waitUntil([&] { return (origin = clientOrigin(window)) && origin->x() >= 0; }));

    // "Widgets": the eighth page of the sidebar.
    QList<TreeNode> tree
        = settingsTree([](const QList<TreeNode> &nodes) { return nth(nodes, "SidebarRow", 7).has_value(); });
    const std::optional<QRectF> widgetsRow = nth(tree, QStringLiteral("SidebarRow"), 7);
    ASSERT_TRUE(widgetsRow) << program.log().toStdString();
    ASSERT_TRUE(clickAt(*origin + widgetsRow->center().toPoint()));

    // The Timer chip (the third one), scrolled into view if the page is taller than the window.
    std::optional<QRectF> timerChip;
    ASSERT_TRUE(waitUntil(
        [&] {
            tree
                = settingsTree([](const QList<TreeNode> &nodes) { return nth(nodes, "AvailableChip", 2).has_value(); });
            timerChip = nth(tree, QStringLiteral("AvailableChip"), 2);
            if (timerChip && timerChip->top() > 40 && timerChip->bottom() < 670)
                return true;
            xdotool({QStringLiteral("mousemove"), QString::number(origin->x() + 600),
                QString::number(origin->y() + 400), QStringLiteral("click"), QStringLiteral("5")});
            return false;
        },
        30000))
        << program.log().toStdString();
    keep(screenshot(), QStringLiteral("widgets-program-settings"));
    ASSERT_TRUE(clickAt(*origin + timerChip->center().toPoint()));
    ASSERT_TRUE(waitUntil([&] { return preferences().value(QLatin1String("showTimer")).toBool(); }));

    const int after = openedWidth(&shot);
    keep(shot, QStringLiteral("widgets-program-timer"));
    EXPECT_NEAR(after - before, kTimerGrowth, 1) << before << " then " << after;

    // Back at the top of the page: the preview's first tile (music), dragged right past the
    // calendar by 0.8 of the calendar's step (the next swap would need far more).
    ASSERT_TRUE(pointTo(*origin + QPoint(600, 400)));
    std::optional<QRectF> preview;
    ASSERT_TRUE(waitUntil(
        [&] {
            xdotool({QStringLiteral("click"), QStringLiteral("4"), QStringLiteral("click"), QStringLiteral("4")});
            tree = settingsTree([](const QList<TreeNode> &nodes) { return nth(nodes, "NookPreview").has_value(); });
            preview = nth(tree, QStringLiteral("NookPreview"));
            return preview && preview->top() > 0;
        },
        20000));
    const qreal s = preview->width() / kScreenWidth;
    const QList<qreal> desk {368, 322, 138, 230, 184}; // music, calendar, mirror, to-do, timer
    const qreal gap = NookLayout::gap(s);
    qreal row = gap * (desk.size() - 1);
    for (qreal width : desk)
        row += NookLayout::drawnWidth(int(width / 46), s, 1);
    const QPoint grab = *origin
        + QPointF(preview->center().x() - row / 2 + NookLayout::drawnWidth(8, s, 1) / 2, preview->top() + s * 24 + 8)
              .toPoint();
    const int distance = int(0.8 * (gap + NookLayout::drawnWidth(7, s, 1)));
    QStringList drag {QStringLiteral("mousemove"), QString::number(grab.x()), QString::number(grab.y()),
        QStringLiteral("mousedown"), QStringLiteral("1")};
    for (int dx = 8; dx < distance + 8; dx += 8)
        drag << QStringLiteral("sleep") << QStringLiteral("0.05") << QStringLiteral("mousemove")
             << QString::number(grab.x() + qMin(dx, distance)) << QString::number(grab.y());
    drag << QStringLiteral("sleep") << QStringLiteral("0.2") << QStringLiteral("mouseup") << QStringLiteral("1");
    ASSERT_TRUE(xdotool(drag));
    QJsonArray order;
    EXPECT_TRUE(waitUntil(
        [&] {
            order = preferences().value(QLatin1String("widgetOrder")).toArray();
            return order.size() > 1 && order.at(0).toString() == QLatin1String("calendar");
        },
        10000))
        << QJsonDocument(order).toJson().toStdString();
    EXPECT_EQ(order.at(1).toString(), "music");

    ASSERT_GT(openedWidth(&shot), 0);
    keep(shot, QStringLiteral("widgets-program-reordered"));
    const std::optional<double> musicAfter = widgetX(QStringLiteral("MusicWidget"));
    const std::optional<double> calendarAfter = widgetX(QStringLiteral("CalendarWidget"));
    ASSERT_TRUE(musicAfter && calendarAfter) << program.log().toStdString();
    EXPECT_GT(*musicAfter, *calendarAfter);
    EXPECT_GT(*musicAfter, *musicBefore);
}
