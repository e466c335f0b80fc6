// The settings window by keyboard and on crowded or scaled screens, in the real program under a
// private X server with a window manager: every Tab stop of the Widgets page shows its ring on
// the screen (scrolled into view), Desk rows and preview tiles are chosen by Space, a chip added
// by Space keeps the keyboard near it, an AI key that cannot be kept says so, the window comes
// back after another client withdrew it, and it fits the screen below the notch at 1×, 1.5× and
// 2×.
#include "ProgramDriver.h"

#include <QDir>
#include <QDirIterator>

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
    std::optional<Focus> focus(const QImage &shot, const QRect &client)
    {
        const QRect ring = ringBox(shot, client);
        if (ring.isEmpty())
            return std::nullopt;
        const QList<TreeNode> nodes = settingsTree([](const QList<TreeNode> &tree) { return tree.size() > 20; });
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
        // Springs and scrolling settle before the ring is looked for.
        QImage shot = screenshot();
        waitUntil(
            [&] {
                const QImage again = screenshot();
                const bool still = again == shot;
                shot = again;
                return still;
            },
            3000);
        return focus(shot, client);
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
        EXPECT_TRUE(stop) << "a sidebar stop showed no ring";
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
