// The real program under a private X server, driven with xdotool as a person would: the
// notch's gear opens the settings window, "Widgets" is found and opened, the Timer chip adds
// the timer (stored, and the opened notch grows by its width and one gap), and dragging the
// preview's first tile past its neighbour reorders the Desk and the opened notch alike.
#include "core/NookLayout.h"
#include "support/PrivateBus.h"
#include "support/ProgramHome.h"
#include "support/RenderToPng.h"
#include "support/RunningProgram.h"
#include "support/Wait.h"
#include "support/XvfbSession.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

namespace {

constexpr quint32 kDesktopColour = 0x3366aa;
constexpr int kScreenWidth = 1440;
// A row through the opened notch, below its header.
constexpr int kNotchRow = 60;
// The timer's four cells and one gap between widgets.
constexpr int kTimerGrowth = 4 * 46 + 13;

// One shown widget of a view-tree dump, placed in the dump's root.
struct TreeNode
{
    QString name;
    QRectF rect;
};

// The lines of a dump ("  Name frame={{x, y}, {w, h}} …", two blanks a level), up to the
// first line that is not one; hidden widgets and what they hold are left out.
QList<TreeNode> parseTree(const QString &text)
{
    static const QRegularExpression line(
        QStringLiteral("^( *)(\\S+) frame=\\{\\{([-0-9.e]+), ([-0-9.e]+)\\}, \\{([-0-9.e]+), ([-0-9.e]+)\\}\\}"));
    QList<TreeNode> nodes;
    QList<QPointF> origins;
    int hiddenFrom = -1; // the depth of a hidden widget whose subtree is being skipped
    for (const QString &entry : text.split(QLatin1Char('\n'))) {
        const auto match = line.match(entry);
        if (!match.hasMatch())
            break;
        const int depth = int(match.captured(1).size() / 2);
        if (hiddenFrom >= 0 && depth > hiddenFrom)
            continue;
        hiddenFrom = -1;
        // The root's frame is where the window is on the screen: its contents start at 0, 0.
        const QPointF at = depth > 0 && depth <= origins.size()
            ? origins.at(depth - 1) + QPointF(match.captured(3).toDouble(), match.captured(4).toDouble())
            : QPointF();
        origins.resize(depth + 1);
        origins[depth] = at;
        if (entry.contains(QLatin1String(" HIDDEN"))) {
            hiddenFrom = depth;
            continue;
        }
        nodes << TreeNode {
            match.captured(2), QRectF(at, QSizeF(match.captured(5).toDouble(), match.captured(6).toDouble()))};
    }
    return nodes;
}

std::optional<QRectF> nth(const QList<TreeNode> &nodes, const QString &name, int index = 0)
{
    for (const TreeNode &node : nodes) {
        if (node.name == name && index-- == 0)
            return node.rect;
    }
    return std::nullopt;
}

class WidgetsProgram : public ::testing::Test
{
protected:
    void start()
    {
        ASSERT_TRUE(xvfb.isRunning());
        ASSERT_TRUE(bus.isRunning());
        ASSERT_TRUE(xvfb.startWindowManager());
        ASSERT_TRUE(paintDesktop(xvfb.display(), kDesktopColour));
        auto environment = programHome(home(), xvfb.environment());
        ASSERT_TRUE(environment);
        environment->insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
        environment->insert(QStringLiteral("QUILLBEAM_DEBUG"), QStringLiteral("1"));
        ASSERT_TRUE(program.start(QStringLiteral(QB_BIN_DIR "/quillbeam"), {}, *environment));
        ASSERT_TRUE(program.logged("Quillbeam: debug channel armed\n")) << program.log().toStdString();
    }

    QString home() const { return scratch.filePath(QStringLiteral("home")); }

    QJsonObject preferences() const
    {
        QFile file(home() + QStringLiteral("/config/quillbeam/com.quillbeam.app.json"));
        return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object() : QJsonObject();
    }

    bool xdotool(const QStringList &arguments) { return xvfb.run(QStringLiteral("xdotool"), arguments) == 0; }
    bool pointTo(QPoint at)
    {
        return xdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y())});
    }
    bool clickAt(QPoint at)
    {
        return xdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
            QStringLiteral("sleep"), QStringLiteral("0.2"), QStringLiteral("click"), QStringLiteral("1")});
    }

    QImage screenshot()
    {
        const QString path = scratch.filePath(QStringLiteral("screen.png"));
        return xvfb.screenshot(path) ? QImage(path) : QImage();
    }
    static void keep(const QImage &image, const QString &name)
    {
        QDir().mkpath(picturesDir());
        image.save(picturesDir() + QLatin1Char('/') + name + QStringLiteral(".png"));
    }

    // Sent from a connection that stays on the bus, so the program can tell who posted it.
    void send(const QString &action)
    {
        if (!sender)
            sender = std::make_unique<QDBusConnection>(bus.newConnection());
        QDBusMessage post = QDBusMessage::createSignal(
            QStringLiteral("/com/quillbeam/debug"), QStringLiteral("com.quillbeam.debug"), QStringLiteral("Post"));
        post << QVariantMap {{QStringLiteral("action"), action}};
        ASSERT_TRUE(sender->send(post));
        sender->call(QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
            QStringLiteral("/org/freedesktop/DBus"), QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetId")));
    }

    // Opens the notch with the pointer and returns its width once two shots agree, and the
    // last shot; 0 when it did not settle.
    int openedWidth(QImage *shot)
    {
        program.forgetLog();
        pointTo(QPoint(kScreenWidth / 2, 10));
        if (!program.logged("opened (nook)"))
            return 0;
        int last = -1;
        int settled = 0;
        waitUntil(
            [&] {
                *shot = screenshot();
                const int width = shot->isNull() ? 0 : runAcrossCentre(*shot, kNotchRow, kDesktopColour);
                if (width > 500 && width == last)
                    settled = width;
                last = width;
                return settled > 0;
            },
            RunningProgram::kWaitMs);
        return settled;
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

    // The settings window's widgets that are shown, in the tree's order, each with its
    // rectangle in the window's coordinates, once `ready` accepts them.
    QList<TreeNode> settingsTree(const std::function<bool(const QList<TreeNode> &)> &ready)
    {
        QList<TreeNode> nodes;
        waitUntil(
            [&] {
                program.forgetLog();
                send(QStringLiteral("settings-tree"));
                if (!program.logged("settings tree\n", 5000))
                    return false;
                waitUntil(
                    [&] {
                        const QString log = QString::fromUtf8(program.log());
                        nodes = parseTree(log.mid(log.lastIndexOf(QLatin1String("settings tree\n")) + 14));
                        return ready(nodes);
                    },
                    2000);
                return ready(nodes);
            },
            RunningProgram::kWaitMs);
        return nodes;
    }

    QString settingsWindow()
    {
        QByteArray ids;
        xvfb.run(QStringLiteral("xdotool"),
            {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                QStringLiteral("Quillbeam Settings")},
            &ids);
        return QString::fromLatin1(ids.trimmed().split('\n').first());
    }

    // The settings window's client area on the screen.
    std::optional<QPoint> clientOrigin(const QString &window)
    {
        QByteArray info;
        if (xvfb.run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), window}, &info) != 0)
            return std::nullopt;
        auto field = [&](const char *label) {
            const qsizetype at = info.indexOf(label);
            return at < 0 ? -1 : info.mid(at + qsizetype(qstrlen(label))).trimmed().split('\n').front().toInt();
        };
        return QPoint(field("Absolute upper-left X:"), field("Absolute upper-left Y:"));
    }

    XvfbSession xvfb {QSize(kScreenWidth, 900)};
    PrivateBus bus;
    QTemporaryDir scratch;
    std::unique_ptr<QDBusConnection> sender;
    // Last, so it ends before its home, bus and X server go.
    RunningProgram program;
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
    ASSERT_TRUE(waitUntil([&] { return preferences().value(QLatin1String("showTimer")).toBool(); }, 10000));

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
