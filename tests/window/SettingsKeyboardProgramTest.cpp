// The settings window by keyboard and on crowded or scaled screens, in the real program under a
// private X server with a window manager: every Tab stop of the Widgets page shows its ring on
// the screen (scrolled into view), Desk rows and preview tiles are chosen by Space, a chip added
// by Space keeps the keyboard near it, an AI key that cannot be kept says so, the window comes
// back after another client withdrew it, and it fits the screen below the notch at 1×, 1.5× and
// 2×, where every Desk row keeps its stepper and remove button at the narrowest window; the
// options of every Desk widget are reached by keyboard alone.
#include "ProgramDriver.h"
#include "support/FakeSecretService.h"

#include <QDir>
#include <QDirIterator>
#include <QJsonArray>
#include <algorithm>

namespace {

// The kit's ring (the accent lightened) and the outline the standard controls' style draws
// around a focused field or button from the window's accent.
bool isRingPixel(QRgb p)
{
    const auto near = [p](int r, int g, int b, int tolerance) {
        return qAbs(qRed(p) - r) <= tolerance && qAbs(qGreen(p) - g) <= tolerance && qAbs(qBlue(p) - b) <= tolerance;
    };
    return near(176, 215, 255, 22);
}

// Where the focus ring shows in `area` of the shot: the box of the largest connected patch of
// its colour (a ring is one closed outline; an icon's light edge is a short stroke), empty
// when there is none.
QRect ringBox(const QImage &shot, const QRect &area)
{
    const QRect inside = area.intersected(shot.rect());
    if (inside.isEmpty())
        return {};
    QVector<int> seen(inside.width() * inside.height(), 0);
    const auto at = [&](int x, int y) { return (y - inside.top()) * inside.width() + (x - inside.left()); };
    QRect best;
    int bestCount = 0;
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            if (seen[at(x, y)] || !isRingPixel(shot.pixel(x, y)))
                continue;
            QRect box;
            int count = 0;
            QList<QPoint> todo {QPoint(x, y)};
            seen[at(x, y)] = 1;
            while (!todo.isEmpty()) {
                const QPoint p = todo.takeLast();
                box |= QRect(p, QSize(1, 1));
                ++count;
                for (int dy = -1; dy <= 1; ++dy) {
                    for (int dx = -1; dx <= 1; ++dx) {
                        const QPoint n = p + QPoint(dx, dy);
                        if (!inside.contains(n) || seen[at(n.x(), n.y())] || !isRingPixel(shot.pixel(n)))
                            continue;
                        seen[at(n.x(), n.y())] = 1;
                        todo << n;
                    }
                }
            }
            if (count > bestCount) {
                bestCount = count;
                best = box;
            }
        }
    }
    // A few stray pixels of a gradient are no ring.
    return bestCount >= 12 ? best : QRect();
}

bool hasRed(const QImage &shot, const QRect &area)
{
    const QRect inside = area.intersected(shot.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            const QRgb p = shot.pixel(x, y);
            if (qRed(p) > 200 && qGreen(p) < 110 && qBlue(p) < 110)
                return true;
        }
    }
    return false;
}

class SettingsKeyboard : public ProgramDriver
{
protected:
    SettingsKeyboard() = default;
    explicit SettingsKeyboard(QSize screen)
        : ProgramDriver(screen)
    {
    }

    std::optional<QRect> clientRect(const QString &window)
    {
        QByteArray info;
        if (xvfb.run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), window}, &info) != 0)
            return std::nullopt;
        const auto field = [&](const char *label) {
            const qsizetype at = info.indexOf(label);
            return at < 0 ? -1 : info.mid(at + qsizetype(qstrlen(label))).trimmed().split('\n').front().toInt();
        };
        return QRect(
            field("Absolute upper-left X:"), field("Absolute upper-left Y:"), field("Width:"), field("Height:"));
    }

    bool key(const QString &name)
    {
        return xdotool({QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("60"), name});
    }

    // The widget the ring is on now, by the smallest shown widget of the window that holds the
    // ring, and the ring's box on the screen; nothing when no ring shows in the window.
    struct Focus
    {
        QString name;
        QRect ring;
        QRect widget;
    };
    QList<TreeNode> windowTree()
    {
        return settingsTree([](const QList<TreeNode> &tree) { return tree.size() > 20; });
    }
    std::optional<Focus> focus(const QImage &shot, const QRect &client)
    {
        return focusIn(shot, client, windowTree());
    }
    std::optional<Focus> focusIn(const QImage &shot, const QRect &client, const QList<TreeNode> &nodes)
    {
        const QRect ring = ringBox(shot, client);
        if (ring.isEmpty())
            return std::nullopt;
        std::optional<Focus> found;
        for (const TreeNode &node : nodes) {
            const QRect rect = node.rect.toRect().translated(client.topLeft());
            if (!rect.adjusted(-2, -2, 2, 2).contains(ring))
                continue;
            if (!found || rect.width() * rect.height() < found->widget.width() * found->widget.height())
                found = Focus {node.name, ring, rect};
        }
        return found ? found : std::optional<Focus>(Focus {QString(), ring, QRect()});
    }

    // One Tab (or Shift+Tab), then where the ring went, once the screen shows the move.
    std::optional<Focus> step(const QRect &client, bool back = false)
    {
        const QImage before = screenshot();
        if (!key(back ? QStringLiteral("shift+Tab") : QStringLiteral("Tab")))
            return std::nullopt;
        waitUntil([&] { return screenshot() != before; }, 3000);
        // The ring's widget is read with the tree taken before the picture and again with one
        // taken after it: only when both agree was the page not scrolling under the ring. Two
        // pictures alike tell nothing, as they can be taken within one frame of a scroll.
        std::optional<Focus> found;
        waitUntil(
            [&] {
                const QImage shot = screenshot();
                const std::optional<Focus> at = focusIn(shot, client, windowTree());
                if (!at || at->name.isEmpty())
                    return false;
                const std::optional<Focus> again = focusIn(screenshot(), client, windowTree());
                if (!again || again->widget != at->widget || again->ring != at->ring)
                    return false;
                found = at;
                return true;
            },
            3000);
        // A stop off the screen shows no ring at all.
        return found ? found : focus(screenshot(), client);
    }

    // Tabs from where the focus is until `done` accepts the focused widget; every stop passed
    // on the way is added to `walked` (none when the ring was not on the screen).
    std::optional<Focus> tabUntil(const QRect &client, const std::function<bool(const Focus &)> &done,
        QList<std::optional<Focus>> &walked, int most = 90)
    {
        for (int tab = 0; tab < most; ++tab) {
            const std::optional<Focus> now = step(client);
            walked << now;
            if (now && done(*now))
                return now;
        }
        return std::nullopt;
    }

    static std::string describe(const QList<std::optional<Focus>> &walked)
    {
        QStringList names;
        for (const auto &stop : walked)
            names << (stop ? QStringLiteral("%1@%2,%3").arg(stop->name).arg(stop->ring.x()).arg(stop->ring.y())
                           : QStringLiteral("-"));
        return (QStringLiteral(": ") + names.join(QLatin1Char(' '))).toStdString();
    }

    // The Quit row at the foot of the sidebar.
    static QRect quitArea(const QRect &client, qreal scale = 1)
    {
        return QRect(client.left(), client.bottom() - int(52 * scale), int(232 * scale), int(52 * scale));
    }
};

} // namespace

TEST_F(SettingsKeyboard, EveryStopOfTheWidgetsPageShowsItsRingInOrderAndRowsAndTilesAreChosen)
{
    start();
    const QString window = openSettings(QStringLiteral("settings-pane-widgets"));
    ASSERT_FALSE(window.isEmpty()) << program.log().toStdString();
    const auto client = clientRect(window);
    ASSERT_TRUE(client);
    const auto inPage = [&](const Focus &f) { return f.ring.left() > client->left() + 232; };

    // Down the sidebar into the page: its first stop is the preview, at the top.
    QList<std::optional<Focus>> walked;
    std::optional<Focus> now = tabUntil(*client, inPage, walked, 20);
    ASSERT_TRUE(now) << "the page was never reached" << describe(walked);
    EXPECT_EQ(now->name, "NookPreview");
    for (const auto &stop : std::as_const(walked))
        EXPECT_TRUE(stop) << "a sidebar stop showed no ring" << describe(walked);
    keep(screenshot(), QStringLiteral("settings-widgets-keyboard-preview"));

    // Each of the four Desk tiles is a stop; then the Desk rows, each before its controls.
    QList<QRect> tiles {now->ring};
    for (int tile = 1; tile < 4; ++tile) {
        now = step(*client);
        ASSERT_TRUE(now);
        EXPECT_EQ(now->name, "NookPreview");
        EXPECT_GT(now->ring.left(), tiles.last().left()) << "the tiles go left to right";
        tiles << now->ring;
    }
    // The calendar tile as it is drawn unselected, without the ring.
    const QImage calendarTile = screenshot().copy(tiles.at(1));
    now = step(*client);
    ASSERT_TRUE(now);
    EXPECT_EQ(now->name, "DeskRow");

    // The second row, reached by Tab (and Space there), is the selected one: the preview follows.
    QList<std::optional<Focus>> rest;
    now = tabUntil(
        *client, [](const Focus &f) { return f.name == QLatin1String("DeskRow"); }, rest, 6);
    ASSERT_TRUE(now) << "the second Desk row is no stop";
    ASSERT_TRUE(key(QStringLiteral("space")));
    EXPECT_TRUE(waitUntil([&] {
        const QImage after = screenshot();
        return !after.isNull() && after.copy(tiles.at(1)) != calendarTile;
    })) << "the calendar tile did not turn selected";
    keep(screenshot(), QStringLiteral("settings-widgets-keyboard-row-chosen"));

    // On through the rows to the chips, every stop with its ring on the screen, in page order.
    now = tabUntil(
        *client, [](const Focus &f) { return f.name == QLatin1String("AvailableChip"); }, rest, 30);
    ASSERT_TRUE(now) << "no chip took the focus";
    for (const auto &stop : std::as_const(rest)) {
        ASSERT_TRUE(stop) << "a stop showed no ring on the screen";
        EXPECT_TRUE(stop->name == QLatin1String("DeskRow") || stop->name == QLatin1String("StyledButton")
            || stop->name == QLatin1String("AvailableChip"))
            << stop->name.toStdString() << " between the Desk and the chips";
    }
    keep(screenshot(), QStringLiteral("settings-widgets-keyboard-chip"));

    // Space on a chip adds it and leaves the keyboard on the chip that took its place.
    ASSERT_TRUE(key(QStringLiteral("space")));
    EXPECT_TRUE(waitUntil([&] { return preferences().value(QStringLiteral("showShortcuts")).toBool(); }))
        << program.log().toStdString();
    std::optional<Focus> after;
    EXPECT_TRUE(waitUntil([&] {
        after = focus(screenshot(), *client);
        return after && after->name == QLatin1String("AvailableChip");
    })) << (after ? after->name.toStdString() : std::string("no ring"));
    EXPECT_TRUE(ringBox(screenshot(), quitArea(*client)).isEmpty()) << "the focus went to Quit";
    keep(screenshot(), QStringLiteral("settings-widgets-keyboard-chip-added"));

    // And on down the page to Quit: no stop without its ring on the screen.
    QList<std::optional<Focus>> tail;
    now = tabUntil(
        *client, [&](const Focus &f) { return quitArea(*client).contains(f.ring.center()); }, tail, 80);
    EXPECT_TRUE(now) << "Quit was never reached";
    int missing = 0;
    for (const auto &stop : std::as_const(tail))
        missing += stop ? 0 : 1;
    EXPECT_EQ(missing, 0) << "stops without a ring on the screen";
}

TEST_F(SettingsKeyboard, ShiftTabIntoALongPageScrollsTheFocusedControlIntoView)
{
    start();
    const QString window = openSettings(QStringLiteral("settings-pane-about"));
    ASSERT_FALSE(window.isEmpty()) << program.log().toStdString();
    const auto client = clientRect(window);
    ASSERT_TRUE(client);
    // The page's last buttons (Reset All Settings… and Quit Quillbeam) lie below the window.
    const QList<TreeNode> nodes = settingsTree([](const QList<TreeNode> &tree) {
        return std::count_if(tree.begin(), tree.end(), [](const TreeNode &n) { return n.name == "StyledButton"; }) >= 2;
    });
    std::optional<QRectF> last;
    for (const TreeNode &node : nodes) {
        if (node.name == QLatin1String("StyledButton"))
            last = node.rect;
    }
    ASSERT_TRUE(last);
    ASSERT_GT(last->top(), client->height()) << "the page fits: nothing to scroll";

    const auto inPage = [&](const Focus &f) { return f.ring.left() > client->left() + 232; };

    // Tab down the sidebar into the page: its first control, "Reset All Settings…", is shown.
    QList<std::optional<Focus>> walked;
    const std::optional<Focus> reset = tabUntil(*client, inPage, walked, 16);
    ASSERT_TRUE(reset) << "no control of the page showed its ring" << describe(walked);
    EXPECT_TRUE(client->contains(reset->ring));
    EXPECT_EQ(reset->name, "StyledButton");
    keep(screenshot(), QStringLiteral("settings-about-tab-into-page"));

    // The page afresh, at its top: Shift+Tab round past Quit comes into the page at its end.
    send(QStringLiteral("settings-pane-about"));
    ASSERT_TRUE(waitUntil([&] { return ringBox(screenshot(), *client).isEmpty(); })) << "the page was not shown afresh";
    walked.clear();
    std::optional<Focus> end;
    for (int back = 0; back < 3 && !(end && inPage(*end)); ++back)
        walked << (end = step(*client, true));
    ASSERT_TRUE(end && inPage(*end)) << "Shift+Tab never showed a control of the page" << describe(walked);
    EXPECT_TRUE(client->contains(end->ring));
    keep(screenshot(), QStringLiteral("settings-about-shift-tab-into-page"));
}

TEST_F(SettingsKeyboard, AKeyTheKeyringCannotKeepStaysTypedAndTheRowSaysWhatWouldKeepIt)
{
    // The device secret was kept by a Secret Service that does not run in this session.
    start(",\"localstore.deviceSecretInSecretService\":true");
    const QString window = openSettings(QStringLiteral("settings-pane-widgets"));
    ASSERT_FALSE(window.isEmpty()) << program.log().toStdString();
    const auto client = clientRect(window);
    ASSERT_TRUE(client);

    // Past the chips, the first button shows the AI options.
    QList<std::optional<Focus>> walked;
    ASSERT_TRUE(tabUntil(
        *client, [](const Focus &f) { return f.name == QLatin1String("AvailableChip"); }, walked));
    ASSERT_TRUE(tabUntil(
        *client, [](const Focus &f) { return f.name == QLatin1String("StyledButton"); }, walked, 12));
    ASSERT_TRUE(key(QStringLiteral("space")));
    // The key field takes the key typed.
    ASSERT_TRUE(tabUntil(
        *client, [](const Focus &f) { return f.name == QLatin1String("QLineEdit"); }, walked, 30))
        << "no ring on the key field";
    ASSERT_TRUE(xdotool(
        {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"), QStringLiteral("sk-test-not-kept")}));
    // Save: the second push button after the key field (the first pastes).
    const auto saveButton = [&] {
        QRect found;
        const QList<TreeNode> nodes = settingsTree([](const QList<TreeNode> &tree) {
            return std::any_of(tree.begin(), tree.end(), [](const TreeNode &n) { return n.name == "QLineEdit"; });
        });
        int buttons = -1;
        for (const TreeNode &node : nodes) {
            if (node.name == QLatin1String("QLineEdit"))
                buttons = 0;
            else if (buttons >= 0 && node.name == QLatin1String("QPushButton") && ++buttons == 2)
                found = node.rect.toRect().translated(client->topLeft());
        }
        return found;
    };
    // Under Save, as wide as the page.
    const auto under
        = [&](const QRect &save) { return QRect(client->left() + 232, save.bottom() + 1, client->width() - 232, 60); };
    const QRect save = saveButton();
    ASSERT_FALSE(save.isEmpty()) << "no Save button";
    ASSERT_FALSE(hasRed(screenshot(), under(save)));
    program.forgetLog();
    ASSERT_TRUE(clickAt(save.center()));
    EXPECT_TRUE(program.logged("could not write opencode-key")) << program.log().toStdString();
    // The next control down takes the focus, so what is under Save is scrolled into view.
    ASSERT_TRUE(key(QStringLiteral("Tab")));
    // The row says so in red under Save; nothing sealed was written.
    EXPECT_TRUE(waitUntil([&] { return hasRed(screenshot(), under(saveButton())); }))
        << "nothing says the key was not kept";
    keep(screenshot(), QStringLiteral("settings-ai-key-not-kept"));
    QDirIterator files(home(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext())
        EXPECT_FALSE(files.next().endsWith(QLatin1String("opencode-key")));
}

namespace {

enum class Way { debugChannel, gear };

class WithdrawnSettings : public SettingsKeyboard, public ::testing::WithParamInterface<Way>
{
};

} // namespace

TEST_P(WithdrawnSettings, ComeBackMappedAndActive)
{
    start();
    const QString window = openSettings();
    ASSERT_FALSE(window.isEmpty()) << program.log().toStdString();
    // Another client withdraws it; the program is not told in any way it would act on.
    ASSERT_TRUE(xdotool({QStringLiteral("windowunmap"), QStringLiteral("--sync"), window}));
    ASSERT_TRUE(waitUntil([&] { return settingsWindow().isEmpty(); }));

    if (GetParam() == Way::debugChannel) {
        send(QStringLiteral("settings"));
    } else {
        ASSERT_TRUE(pointTo(QPoint(kScreenWidth / 2, 400)));
        ASSERT_TRUE(openSettingsFromGear()) << program.log().toStdString();
    }
    EXPECT_TRUE(waitUntil([&] { return settingsWindow() == window && activeWindow() == window; }))
        << program.log().toStdString();
    keep(screenshot(), QStringLiteral("settings-withdrawn-back-%1").arg(int(GetParam())));
}

INSTANTIATE_TEST_SUITE_P(Ways, WithdrawnSettings, ::testing::Values(Way::debugChannel, Way::gear),
    [](const ::testing::TestParamInfo<Way> &info) {
        return std::string(info.param == Way::debugChannel ? "FromTheDebugChannel" : "FromTheGear");
    });

namespace {

struct Screen
{
    QSize size;
    const char *scale;
    qreal factor;
};

class ScaledSettings : public SettingsKeyboard, public ::testing::WithParamInterface<Screen>
{
protected:
    ScaledSettings()
        : SettingsKeyboard(GetParam().size)
    {
    }
};

} // namespace

TEST_P(ScaledSettings, TheWindowWithItsFrameFitsTheScreenBelowTheNotchWithQuitAndCloseOnIt)
{
    const Screen screen = GetParam();
    QProcessEnvironment scaled;
    scaled.insert(QStringLiteral("QT_SCALE_FACTOR"), QString::fromLatin1(screen.scale));
    start({}, scaled);
    const QString window = openSettings(QStringLiteral("settings-pane-about"));
    ASSERT_FALSE(window.isEmpty()) << program.log().toStdString();
    // The frame (title bar and its close button included) inside the screen.
    const auto frame = [&]() -> std::optional<QRect> {
        QByteArray extents;
        const auto client = clientRect(window);
        if (!client
            || xvfb.run(QStringLiteral("xprop"), {QStringLiteral("-id"), window, QStringLiteral("_NET_FRAME_EXTENTS")},
                   &extents)
                != 0)
            return std::nullopt;
        const QList<QByteArray> sides = extents.mid(extents.indexOf('=') + 1).trimmed().split(',');
        if (sides.size() != 4)
            return std::nullopt;
        return client->adjusted(-sides.at(0).trimmed().toInt(), -sides.at(2).trimmed().toInt(),
            sides.at(1).trimmed().toInt(), sides.at(3).trimmed().toInt());
    };
    const QRect whole(QPoint(0, 0), screen.size);
    // Below the closed notch (24 pt tall on a screen without a top bar), never under it.
    const int notchBottom = qRound(24 * screen.factor);
    EXPECT_TRUE(waitUntil([&] {
        const auto f = frame();
        return f && whole.contains(*f) && f->top() >= notchBottom;
    })) << (frame() ? QStringLiteral("%1,%2 %3x%4")
                          .arg(frame()->x())
                          .arg(frame()->y())
                          .arg(frame()->width())
                          .arg(frame()->height())
                          .toStdString()
                    : std::string("no frame"));
    // The Quit row's red icon shows at the foot of the sidebar.
    const auto client = clientRect(window);
    ASSERT_TRUE(client);
    EXPECT_TRUE(waitUntil([&] { return hasRed(screenshot(), quitArea(*client, screen.factor)); }))
        << "the Quit row is not on the screen";
    keep(screenshot(),
        QStringLiteral("settings-fit-%1x%2-%3")
            .arg(screen.size.width())
            .arg(screen.size.height())
            .arg(QString::fromLatin1(screen.scale)));
    // The page scrolls: Shift+Tab from the search field reaches the page's last control, shown.
    const QRect quitRing = quitArea(*client, screen.factor);
    ASSERT_TRUE(key(QStringLiteral("shift+Tab")));
    ASSERT_TRUE(waitUntil([&] { return !ringBox(screenshot(), quitRing).isEmpty(); })) << "no ring on Quit";
    ASSERT_TRUE(key(QStringLiteral("shift+Tab")));
    QRect last;
    EXPECT_TRUE(waitUntil([&] {
        last = ringBox(screenshot(), *client);
        return !last.isEmpty() && !quitRing.intersects(last);
    })) << "the page's last control is not scrolled into view";
    EXPECT_TRUE(client->contains(last));
}

INSTANTIATE_TEST_SUITE_P(Screens, ScaledSettings,
    ::testing::Values(
        Screen {QSize(1024, 600), "1", 1}, Screen {QSize(1366, 768), "1.5", 1.5}, Screen {QSize(1440, 900), "2", 2}),
    [](const ::testing::TestParamInfo<Screen> &info) {
        return QStringLiteral("At%1x%2Times%3")
            .arg(info.param.size.width())
            .arg(info.param.size.height())
            .arg(QString::fromLatin1(info.param.scale).replace(QLatin1Char('.'), QLatin1Char('_')))
            .toStdString();
    });

namespace {

// Where the keyboard is, read from the screen and the settings window's tree together.
struct Stop
{
    QString name;
    QRect ring; // on the screen
    QRect widget; // on the screen
    int deskRow = -1; // the Desk row (in Desk order) it is or sits in
    bool inStepper = false; // one of a width stepper's buttons
    QList<QRectF> layout; // every shown widget's place then
};

// Scaled settings windows: the tree speaks in points, the screen in pixels.
class DeskKeyboard : public SettingsKeyboard
{
protected:
    DeskKeyboard() = default;
    explicit DeskKeyboard(QSize screen)
        : SettingsKeyboard(screen)
    {
    }

    qreal scale = 1;

    QRect onScreen(const QRectF &points, const QRect &client) const
    {
        return QRectF(points.topLeft() * scale, points.size() * scale).toAlignedRect().translated(client.topLeft());
    }

    QList<TreeNode> anyTree()
    {
        return settingsTree([](const QList<TreeNode> &tree) { return tree.size() > 20; });
    }

    static QList<TreeNode> named(const QList<TreeNode> &nodes, const QString &name)
    {
        QList<TreeNode> found;
        for (const TreeNode &node : nodes) {
            if (node.name == name)
                found << node;
        }
        return found;
    }

    // The smallest shown widget that holds the ring in `shot`, as `nodes` place it.
    std::optional<Stop> stopIn(const QImage &shot, const QRect &client, const QList<TreeNode> &nodes) const
    {
        const QRect ring = ringBox(shot, client);
        if (ring.isEmpty())
            return std::nullopt;
        std::optional<Stop> found;
        for (const TreeNode &node : nodes) {
            const QRect rect = onScreen(node.rect, client);
            if (!rect.adjusted(-2, -2, 2, 2).contains(ring))
                continue;
            if (!found || rect.width() * rect.height() < found->widget.width() * found->widget.height())
                found = Stop {node.name, ring, rect, -1, false, {}};
        }
        if (!found)
            return std::nullopt;
        const QList<TreeNode> rows = named(nodes, QStringLiteral("DeskRow"));
        for (int i = 0; i < rows.size(); ++i) {
            if (onScreen(rows.at(i).rect, client).contains(found->widget))
                found->deskRow = i;
        }
        for (const TreeNode &stepper : named(nodes, QStringLiteral("CellStepper")))
            found->inStepper = found->inStepper || onScreen(stepper.rect, client).contains(found->widget);
        for (const TreeNode &node : nodes)
            found->layout << node.rect;
        return found;
    }

    // One Tab (or Shift+Tab), then the stop the ring moved to, placed alike by a tree read before the picture and one read after it (so the page is
    // not scrolling under the ring). Nothing when the ring shows on no other widget in time.
    std::optional<Stop> tab(const QRect &client, const std::optional<Stop> &from, bool back = false)
    {
        if (!key(back ? QStringLiteral("shift+Tab") : QStringLiteral("Tab")))
            return std::nullopt;
        std::optional<Stop> reached;
        waitUntil(
            [&] {
                const QList<TreeNode> before = anyTree();
                const QImage shot = screenshot();
                const std::optional<Stop> at = stopIn(shot, client, before);
                // The ring moved (the preview's tiles are stops of one widget), or the page moved
                // under it: a control scrolled into view can stand where the last one stood.
                if (!at || (from && at->ring == from->ring && at->layout == from->layout))
                    return false;
                const std::optional<Stop> again = stopIn(shot, client, anyTree());
                if (!again || again->widget != at->widget)
                    return false;
                reached = at;
                return true;
            },
            RunningProgram::kWaitMs);
        return reached;
    }

    // Tabs on until `done` accepts a stop; every stop on the way is added to `walked`.
    std::optional<Stop> tabUntil(const QRect &client, std::optional<Stop> &at,
        const std::function<bool(const Stop &)> &done, QList<std::optional<Stop>> &walked, int most, bool back = false)
    {
        for (int i = 0; i < most; ++i) {
            const std::optional<Stop> next = tab(client, at, back);
            walked << next;
            if (!next)
                return std::nullopt;
            at = next;
            if (done(*next))
                return next;
        }
        return std::nullopt;
    }

    static std::string describe(const QList<std::optional<Stop>> &walked)
    {
        QStringList names;
        for (const auto &stop : walked)
            names << (stop ? QStringLiteral("%1[%2%3]@%4,%5")
                                 .arg(stop->name)
                                 .arg(stop->deskRow)
                                 .arg(stop->inStepper ? QStringLiteral("s") : QString())
                                 .arg(stop->ring.x())
                                 .arg(stop->ring.y())
                           : QStringLiteral("-"));
        return (QStringLiteral(": ") + names.join(QLatin1Char(' '))).toStdString();
    }

    // A card of the page on the screen, with the large icon tile of its header when it has one.
    struct SettingsCardBox
    {
        QRect box;
        std::optional<QRect> icon;
    };
    // The page's cards from top to bottom: the options card is the last.
    QList<SettingsCardBox> cardsOf(const QList<TreeNode> &nodes, const QRect &client) const
    {
        QList<SettingsCardBox> cards;
        for (const TreeNode &card : named(nodes, QStringLiteral("SettingsCard"))) {
            SettingsCardBox shown {onScreen(card.rect, client), std::nullopt};
            for (const TreeNode &icon : named(nodes, QStringLiteral("SectionIcon"))) {
                if (!shown.icon && icon.rect.width() > 21 && card.rect.contains(icon.rect))
                    shown.icon = onScreen(icon.rect, client);
            }
            cards << shown;
        }
        std::sort(cards.begin(), cards.end(),
            [](const SettingsCardBox &a, const SettingsCardBox &b) { return a.box.top() < b.box.top(); });
        return cards;
    }

    // The colour an icon tile is filled with, a little in from its leading edge.
    static QColor tileColour(const QImage &shot, const QRect &tile)
    {
        return shot.pixelColor(tile.left() + std::max(2, tile.width() / 8), tile.center().y());
    }
};

struct Scale
{
    QSize screen;
    const char *factor;
    bool xftDpi; // told by the X resources, else by QT_SCALE_FACTOR
};

class DeskRowsAtScale : public DeskKeyboard, public ::testing::WithParamInterface<Scale>
{
protected:
    DeskRowsAtScale()
        : DeskKeyboard(GetParam().screen)
    {
    }
};

bool sameColour(const QColor &a, const QColor &b)
{
    return qAbs(a.red() - b.red()) <= 12 && qAbs(a.green() - b.green()) <= 12 && qAbs(a.blue() - b.blue()) <= 12;
}

} // namespace

TEST_P(DeskRowsAtScale, AtTheNarrowestWindowEveryDeskRowKeepsItsStepperAndRemoveButtonOnScreenAndInTheTabOrder)
{
    const Scale at = GetParam();
    scale = QString::fromLatin1(at.factor).toDouble();
    QProcessEnvironment environment;
    if (at.xftDpi) {
        ASSERT_EQ(xvfb.run(QStringLiteral("xprop"),
                      {QStringLiteral("-root"), QStringLiteral("-format"), QStringLiteral("RESOURCE_MANAGER"),
                          QStringLiteral("8s"), QStringLiteral("-set"), QStringLiteral("RESOURCE_MANAGER"),
                          QStringLiteral("Xft.dpi:\t%1\n").arg(qRound(96 * scale))}),
            0);
    } else {
        environment.insert(QStringLiteral("QT_SCALE_FACTOR"), QString::fromLatin1(at.factor));
    }
    start({}, environment);
    const QString window = openSettings(QStringLiteral("settings-pane-widgets"));
    ASSERT_FALSE(window.isEmpty()) << program.log().toStdString();
    // As narrow as the window allows: its least width, or the screen's where that is less.
    ASSERT_TRUE(xdotool({QStringLiteral("windowsize"), window, QStringLiteral("10"), QStringLiteral("10")}));
    const int narrowest = std::min(qRound(820 * scale), at.screen.width());
    std::optional<QRect> client;
    ASSERT_TRUE(waitUntil([&] {
        client = clientRect(window);
        return client && client->width() <= narrowest && client->width() > narrowest - qRound(40 * scale);
    })) << (client ? client->width() : -1) << " wide, not " << narrowest;

    // Laid out: every row's stepper and remove button inside its row, the row inside its card,
    // and all of it inside the window.
    QString why;
    const auto whole = [&](const QList<TreeNode> &nodes) {
        const QList<TreeNode> rows = named(nodes, QStringLiteral("DeskRow"));
        const qreal width = client->width() / scale;
        if (rows.size() != 4) {
            why = QStringLiteral("%1 Desk rows").arg(rows.size());
            return false;
        }
        for (const TreeNode &row : rows) {
            int steppers = 0;
            int buttons = 0;
            for (const TreeNode &node : nodes) {
                if (!row.rect.contains(node.rect.center()))
                    continue;
                const bool inside = row.rect.adjusted(-0.5, -0.5, 0.5, 0.5).contains(node.rect)
                    && node.rect.right() <= width;
                if (node.name == QLatin1String("CellStepper"))
                    steppers += inside ? 1 : 0;
                else if (node.name == QLatin1String("StyledButton") && node.rect.width() < 40)
                    buttons += inside ? 1 : 0;
            }
            // Minus, plus and remove.
            if (steppers != 1 || buttons != 3 || row.rect.right() > width) {
                why = QStringLiteral("a row at %1,%2 %3 wide keeps %4 stepper(s) and %5 button(s) in %6 points")
                          .arg(row.rect.x())
                          .arg(row.rect.y())
                          .arg(row.rect.width())
                          .arg(steppers)
                          .arg(buttons)
                          .arg(width);
                return false;
            }
        }
        return true;
    };
    // The program fits and centres a window it has just shown; on a busy machine that can come
    // after the narrowing above, so the window is narrowed again until it stays so.
    EXPECT_TRUE(waitUntil([&] {
        client = clientRect(window);
        if (!client || client->width() > narrowest) {
            xdotool({QStringLiteral("windowsize"), window, QStringLiteral("10"), QStringLiteral("10")});
            why = QStringLiteral("the window is %1 wide").arg(client ? client->width() : -1);
            return false;
        }
        return whole(anyTree());
    })) << why.toStdString();

    // By Tab, each row's stepper and remove button are reached, each shown on the screen with
    // its ring; no stop is hidden or cut off.
    std::optional<Stop> now;
    QList<std::optional<Stop>> walked;
    const std::optional<Stop> first = tabUntil(
        *client, now, [](const Stop &s) { return s.name == QLatin1String("DeskRow"); }, walked, 30);
    ASSERT_TRUE(first) << "no Desk row was reached" << describe(walked);
    keep(screenshot(),
        QStringLiteral("settings-desk-rows-%1x%2-%3%4")
            .arg(at.screen.width())
            .arg(at.screen.height())
            .arg(QString::fromLatin1(at.factor))
            .arg(at.xftDpi ? QStringLiteral("-xft") : QString()));
    QList<std::optional<Stop>> desk {first};
    ASSERT_TRUE(tabUntil(
        *client, now, [](const Stop &s) { return s.name == QLatin1String("AvailableChip"); }, desk, 30))
        << "the chips were never reached" << describe(desk);
    QList<int> stepperRows;
    QList<int> removeRows;
    for (const auto &stop : std::as_const(desk)) {
        ASSERT_TRUE(stop) << describe(desk);
        EXPECT_TRUE(client->contains(stop->ring)) << "a stop off the window" << describe(desk);
        if (stop->name == QLatin1String("StyledButton") && stop->deskRow >= 0)
            (stop->inStepper ? stepperRows : removeRows) << stop->deskRow;
    }
    for (int row = 0; row < 4; ++row) {
        EXPECT_TRUE(stepperRows.contains(row)) << "row " << row << "'s stepper" << describe(desk);
        EXPECT_TRUE(removeRows.contains(row)) << "row " << row << "'s remove button" << describe(desk);
    }
}

INSTANTIATE_TEST_SUITE_P(Scales, DeskRowsAtScale,
    ::testing::Values(Scale {QSize(1024, 600), "1", false}, Scale {QSize(1366, 768), "1.5", false},
        Scale {QSize(1440, 900), "2", false}, Scale {QSize(1366, 768), "1.5", true},
        Scale {QSize(1440, 900), "2", true}),
    [](const ::testing::TestParamInfo<Scale> &info) {
        return QStringLiteral("At%1x%2Times%3%4")
            .arg(info.param.screen.width())
            .arg(info.param.screen.height())
            .arg(QString::fromLatin1(info.param.factor).replace(QLatin1Char('.'), QLatin1Char('_')))
            .arg(info.param.xftDpi ? QStringLiteral("ByXftDpi") : QStringLiteral("ByQtScaleFactor"))
            .toStdString();
    });

TEST_F(DeskKeyboard, TheOptionsOfEveryDeskWidgetAreReachedByKeyboardAloneAndARowMovesWithAltAndAnArrow)
{
    start();
    const QString window = openSettings(QStringLiteral("settings-pane-widgets"));
    ASSERT_FALSE(window.isEmpty()) << program.log().toStdString();
    const auto client = clientRect(window);
    ASSERT_TRUE(client);

    std::optional<Stop> now;
    QList<std::optional<Stop>> walked;
    for (int row = 0; row < 4; ++row) {
        SCOPED_TRACE(row);
        // To the row, from above the first time and from the options below after that.
        const bool back = row > 0;
        ASSERT_TRUE(tabUntil(
            *client, now,
            [row](const Stop &s) { return s.name == QLatin1String("DeskRow") && s.deskRow == row; }, walked, 40,
            back))
            << "Desk row " << row << " was never reached" << describe(walked);
        // Chosen by Space, or by Return.
        ASSERT_TRUE(key(row % 2 ? QStringLiteral("Return") : QStringLiteral("space")));
        // The options card is built afresh below: where the ring is, read again once it is.
        ASSERT_TRUE(waitUntil([&] {
            const QList<TreeNode> nodes = anyTree();
            now = stopIn(screenshot(), *client, nodes);
            const std::optional<Stop> again = stopIn(screenshot(), *client, anyTree());
            return now && again && now->deskRow == row && now->layout == again->layout;
        }));
        QColor tint;
        ASSERT_TRUE(waitUntil([&] {
            const QList<TreeNode> nodes = anyTree();
            const QList<TreeNode> rows = named(nodes, QStringLiteral("DeskRow"));
            if (rows.size() != 4)
                return false;
            for (const TreeNode &icon : named(nodes, QStringLiteral("SectionIcon"))) {
                if (rows.at(row).rect.contains(icon.rect))
                    tint = tileColour(screenshot(), onScreen(icon.rect, *client));
            }
            return tint.isValid();
        }));

        // On past the other rows, the chips and More Options into the options card, whose
        // header shows the chosen widget's tile.
        const auto inOptions = [&](const Stop &s) {
            const QList<SettingsCardBox> cards = cardsOf(anyTree(), *client);
            return !cards.isEmpty() && cards.last().box.contains(s.widget) && s.deskRow < 0;
        };
        ASSERT_TRUE(tabUntil(*client, now, inOptions, walked, 60)) << "the options were never reached" << describe(walked);
        QColor shown;
        EXPECT_TRUE(waitUntil([&] {
            const QList<SettingsCardBox> cards = cardsOf(anyTree(), *client);
            if (cards.isEmpty() || !cards.last().icon)
                return false;
            shown = tileColour(screenshot(), *cards.last().icon);
            return sameColour(shown, tint);
        })) << "the options of another widget: " << shown.name().toStdString() << " for " << tint.name().toStdString();
        keep(screenshot(), QStringLiteral("settings-widgets-keyboard-options-%1").arg(row));
    }

    // Alt+Down on the first row moves it one place on, and the keyboard stays on it.
    walked.clear();
    ASSERT_TRUE(tabUntil(
        *client, now, [](const Stop &s) { return s.name == QLatin1String("DeskRow") && s.deskRow == 0; }, walked, 60,
        true))
        << describe(walked);
    const QJsonArray before = preferences().value(QStringLiteral("widgetOrder")).toArray();
    ASSERT_TRUE(key(QStringLiteral("alt+Down")));
    EXPECT_TRUE(waitUntil([&] {
        const QJsonArray order = preferences().value(QStringLiteral("widgetOrder")).toArray();
        QStringList shown;
        for (const QJsonValue &entry : order)
            shown << entry.toString();
        return shown.indexOf(QStringLiteral("music")) > shown.indexOf(QStringLiteral("calendar"))
            && shown.contains(QStringLiteral("calendar"));
    })) << program.log().toStdString();
    EXPECT_TRUE(waitUntil([&] {
        const std::optional<Stop> at = stopIn(screenshot(), *client, anyTree());
        return at && at->name == QLatin1String("DeskRow") && at->deskRow == 1;
    })) << "the keyboard did not stay on the moved row";
    keep(screenshot(), QStringLiteral("settings-widgets-keyboard-row-moved"));
}

TEST_F(DeskKeyboard, AKeySavedWithTheKeyringLockedAtStartStaysTypedSaysWhyAndIsKeptOnceTheKeyringIsUnlocked)
{
    // A keyring on the program's bus, locked since the session began, that keeps the device
    // secret from an earlier run.
    FakeSecretService keyring(bus);
    ASSERT_TRUE(keyring.isServing());
    keyring.addItem(QStringLiteral("com.quillbeam.app.localstore"), QStringLiteral("device-secret"), QByteArray(32, 'd'));
    keyring.setCollectionLocked(true);
    start(",\"localstore.deviceSecretInSecretService\":true");
    const QString window = openSettings(QStringLiteral("settings-pane-widgets"));
    ASSERT_FALSE(window.isEmpty()) << program.log().toStdString();
    const auto client = clientRect(window);
    ASSERT_TRUE(client);

    // By keyboard: past the chips, "Show Options" of AI. The key typed into its field.
    std::optional<Stop> now;
    QList<std::optional<Stop>> walked;
    ASSERT_TRUE(tabUntil(
        *client, now, [](const Stop &s) { return s.name == QLatin1String("AvailableChip"); }, walked, 40))
        << describe(walked);
    ASSERT_TRUE(tabUntil(
        *client, now, [](const Stop &s) { return s.name == QLatin1String("StyledButton"); }, walked, 12))
        << describe(walked);
    ASSERT_TRUE(key(QStringLiteral("space")));
    // The keyboard is in the AI options, on their first control; the key field is the next.
    // Where the key field and Save are now, and whether the ring is on one of them.
    QRect field;
    QRect save;
    const auto ringOn = [&](const QRect *target) {
        const QImage shot = screenshot();
        int buttons = -1;
        for (const TreeNode &node : anyTree()) {
            if (node.name == QLatin1String("QLineEdit")) {
                field = onScreen(node.rect, *client);
                buttons = 0;
            } else if (buttons >= 0 && node.name == QLatin1String("QPushButton") && ++buttons == 2) {
                save = onScreen(node.rect, *client);
            }
        }
        const QRect ring = ringBox(shot, *client);
        return !ring.isEmpty() && target->adjusted(-3, -3, 3, 3).contains(ring);
    };
    ASSERT_TRUE(key(QStringLiteral("Tab")));
    ASSERT_TRUE(waitUntil([&] { return ringOn(&field); })) << "no ring on the key field";
    ASSERT_TRUE(xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"),
        QStringLiteral("sk-typed-while-locked")}));
    // On past the paste button to Save, pressed with Return.
    ASSERT_TRUE(key(QStringLiteral("Tab")));
    ASSERT_TRUE(key(QStringLiteral("Tab")));
    ASSERT_TRUE(waitUntil([&] { return ringOn(&save); })) << "no ring on Save";
    const QRect under(client->left() + 232, save.bottom() + 1, client->width() - 232, 60);
    ASSERT_FALSE(hasRed(screenshot(), under));
    ASSERT_TRUE(key(QStringLiteral("Return")));

    // The keyring is asked to unlock, and the row says why the key is not kept yet.
    EXPECT_TRUE(waitUntil([&] { return keyring.promptsShown() == 1; })) << program.log().toStdString();
    EXPECT_TRUE(waitUntil([&] { return hasRed(screenshot(), under); })) << "nothing says the key is not kept";
    keep(screenshot(), QStringLiteral("settings-ai-key-waits-for-keyring"));

    // Dismissed: still typed, so Save (Return, Save has the focus now) asks again.
    ASSERT_TRUE(keyring.answerPrompt(false));
    ASSERT_TRUE(key(QStringLiteral("Return")));
    EXPECT_TRUE(waitUntil([&] { return keyring.promptsShown() == 2; })) << "the typed key was dropped";
    EXPECT_TRUE(hasRed(screenshot(), under));

    // Unlocked this time: the key is sealed, and the line goes.
    ASSERT_TRUE(keyring.answerPrompt(true));
    const auto sealed = [&] {
        QDirIterator files(home(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString path = files.next();
            if (path.endsWith(QLatin1String("/opencode-key")))
                return path;
        }
        return QString();
    };
    EXPECT_TRUE(waitUntil([&] { return !sealed().isEmpty(); })) << program.log().toStdString();
    EXPECT_TRUE(waitUntil([&] { return !hasRed(screenshot(), under); })) << "the line stayed";
    keep(screenshot(), QStringLiteral("settings-ai-key-kept-after-unlock"));
    QFile file(sealed());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_FALSE(file.readAll().contains("sk-typed-while-locked"));
    EXPECT_FALSE(program.log().contains("sk-typed-while-locked"));
}
