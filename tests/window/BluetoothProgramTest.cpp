// The real program under a private X server, with BlueZ played by python3-dbusmock on a system
// bus of the test's own: three devices in the opened Nook's Bluetooth tab are each reached (the
// list scrolls to the last one with the mouse wheel) with every battery badge whole, and the
// rows stay drawn on the screen while one is hovered and after the list is refreshed by a
// device connecting from outside and by a click on a row; when a connect makes two rows trade
// places under a still pointer, or a wheel step scrolls the list under it, the hover goes with
// the pointer, not with the row.
#include "ProgramDriver.h"
#include "support/BluezMock.h"

#include <algorithm>

namespace {

struct Device
{
    const char *address;
    const char *name;
    quint32 kind;
    int battery;
    bool connected;
};

class BluetoothProgram : public ProgramDriver
{
protected:
    // Pairs `devices`, starts the program with the Bluetooth section alone and opens the Nook
    // with the pointer; the devices' object paths in order.
    QStringList openWith(std::initializer_list<Device> devices)
    {
        QStringList paths;
        EXPECT_TRUE(systemBus.isRunning());
        EXPECT_TRUE(bluez.isServing());
        for (const Device &device : devices) {
            const QString path = bluez.addPairedDevice(
                QString::fromLatin1(device.address), QString::fromLatin1(device.name), device.kind);
            bluez.setConnected(path, device.connected);
            bluez.setBattery(path, device.battery);
            paths << path;
        }
        QProcessEnvironment system;
        system.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), systemBus.address());
        start(R"(,"showMusic":false,"showCalendar":false,"showMirror":false,"showTodo":false,)"
              R"("showBluetooth":true)",
            system);
        program.forgetLog();
        EXPECT_TRUE(pointTo(QPoint(kScreenWidth / 2, 10)));
        EXPECT_TRUE(program.logged("opened (nook)")) << program.log().toStdString();
        return paths;
    }

    // The list's scroll view, its rows and the badges shown (a connected device's battery) as
    // the view tree places them now; true once all `count` rows are there.
    bool read(int count)
    {
        const QList<Placed> placed = views();
        list = find(placed, QStringLiteral("RenderableScrollView"));
        rows.clear();
        badges.clear();
        for (int i = 0; i < count; ++i) {
            if (const std::optional<QRectF> row = find(placed, QStringLiteral("BluetoothDeviceRow"), i))
                rows << *row;
            if (const std::optional<QRectF> badge = find(placed, QStringLiteral("BatteryBadge"), i))
                badges << *badge;
        }
        return list && rows.size() == count;
    }
    bool inView(const QRectF &row) const
    {
        return row.top() >= list->top() - 0.5 && row.bottom() <= list->bottom() + 0.5;
    }

    // Pixels of `area` lit above the panel's black (text and symbols), the desktop's not counted.
    static int litIn(const QImage &image, const QRectF &area)
    {
        int lit = 0;
        const QRect pixels = area.toAlignedRect().intersected(image.rect());
        for (int y = pixels.top(); y <= pixels.bottom(); ++y) {
            for (int x = pixels.left(); x <= pixels.right(); ++x)
                lit += qGray(image.pixel(x, y)) > 90 && (image.pixel(x, y) & 0xffffff) != kDesktopColour ? 1 : 0;
        }
        return lit;
    }
    // Some row is in view, and every row in view shows its name (the stretch after the disc),
    // every badge in view its text and symbol, on `shot`.
    bool everyRowDrawn(const QImage &shot) const
    {
        int shown = 0;
        for (const QRectF &row : rows) {
            if (!inView(row))
                continue;
            if (litIn(shot, QRectF(row.left() + 34, row.top(), 60, row.height())) < 20)
                return false;
            ++shown;
        }
        if (shown == 0)
            return false;
        for (const QRectF &badge : badges) {
            if (inView(badge) && litIn(shot, badge) < 4)
                return false;
        }
        return true;
    }
    // The disc of `row` filled with the accent colour (a connected device).
    static bool discLit(const QImage &shot, const QRectF &row)
    {
        const QPoint edge(int(row.left() + 4 + 3), int(row.center().y()));
        return shot.rect().contains(edge) && QColor(shot.pixel(edge)).hsvSaturation() > 80;
    }

    PrivateBus systemBus;
    BluezMock bluez {systemBus};
    std::optional<QRectF> list;
    QList<QRectF> rows, badges;
};

} // namespace

TEST_F(BluetoothProgram, ThreeConnectedDevicesAreEachReachedWithTheirBadgesWhole)
{
    ASSERT_NO_FATAL_FAILURE(openWith({{"11:22:33:44:55:01", "Desk Speaker", 0x240418, 84, true},
        {"11:22:33:44:55:02", "Travel Mouse", 0x2580, 9, true},
        {"11:22:33:44:55:03", "Studio Headphones", 0x240404, 100, true}}));
    ASSERT_TRUE(waitUntil([&] { return read(3) && badges.size() == 3; }, RunningProgram::kWaitMs))
        << program.log().toStdString();
    for (const QRectF &badge : badges)
        EXPECT_LE(badge.right(), list->right() + 0.5) << "a badge cut at the section's edge";
    EXPECT_TRUE(inView(rows.first()));

    // Whichever row is lowest comes fully into view as the wheel turns.
    ASSERT_TRUE(pointTo(list->center().toPoint()));
    EXPECT_TRUE(waitUntil(
        [&] {
            if (!read(3))
                return false;
            const QRectF lowest = *std::max_element(
                rows.begin(), rows.end(), [](const QRectF &a, const QRectF &b) { return a.top() < b.top(); });
            if (inView(lowest))
                return true;
            xdotool({QStringLiteral("click"), QStringLiteral("5")});
            return false;
        },
        RunningProgram::kWaitMs))
        << "rows " << rows.size();
    // On the screen, every row in view is drawn after the wheel turned, each badge to its end.
    QImage shot;
    EXPECT_TRUE(waitUntil([&] { return everyRowDrawn(shot = screenshot()); }, RunningProgram::kWaitMs));
    keep(shot.copy(list->toAlignedRect().adjusted(-20, -40, 20, 20)), QStringLiteral("bluetooth-program-list"));
}

TEST_F(BluetoothProgram, RowsStayDrawnWhenHoveredAndWhenTheListIsRefreshed)
{
    const QStringList paths = openWith({{"11:22:33:44:55:01", "Desk Speaker", 0x240418, 84, true},
        {"11:22:33:44:55:02", "Travel Mouse", 0x2580, 60, false}});
    ASSERT_EQ(paths.size(), 2);
    ASSERT_TRUE(waitUntil([&] { return read(2); }, RunningProgram::kWaitMs)) << program.log().toStdString();
    QImage shot;
    ASSERT_TRUE(waitUntil([&] { return everyRowDrawn(shot = screenshot()); }, RunningProgram::kWaitMs))
        << (keep(shot, QStringLiteral("bluetooth-program-opened")), "the opened list is not drawn");
    qsizetype mouse = discLit(shot, rows[0]) ? 1 : 0;
    ASSERT_FALSE(discLit(shot, rows[mouse])) << (keep(shot, QStringLiteral("bluetooth-program-opened")),
        "the mouse starts disconnected") << program.wholeLog().toStdString();

    // Hovered: the row under the pointer keeps its name and badge, over its hover fill.
    ASSERT_TRUE(pointTo(rows[mouse].center().toPoint()));
    const QPoint fill(int(rows[mouse].right() - 2), int(rows[mouse].center().y()));
    EXPECT_TRUE(waitUntil(
        [&] {
            shot = screenshot();
            return qGray(shot.pixel(fill)) > 4 && everyRowDrawn(shot);
        },
        RunningProgram::kWaitMs))
        << (keep(shot, QStringLiteral("bluetooth-program-hovered")), "the hovered row went blank");

    // The mouse connects from outside: the list is refreshed, its disc lights, every row drawn.
    bluez.setConnected(paths[1], true);
    EXPECT_TRUE(waitUntil(
        [&] {
            if (!read(2))
                return false;
            shot = screenshot();
            return discLit(shot, rows[0]) && discLit(shot, rows[1]) && everyRowDrawn(shot);
        },
        RunningProgram::kWaitMs))
        << (keep(shot, QStringLiteral("bluetooth-program-refreshed")), "the refreshed list went blank");

    // A click on a row disconnects its device: the list is refreshed again and stays drawn.
    ASSERT_TRUE(read(2));
    ASSERT_TRUE(clickAt(rows[mouse].center().toPoint()));
    qsizetype clicked = -1;
    EXPECT_TRUE(waitUntil(
        [&] {
            for (qsizetype i = 0; i < paths.size(); ++i) {
                if (bluez.callCount(paths[i], QStringLiteral("Disconnect")) > 0)
                    clicked = i;
            }
            return clicked >= 0;
        },
        RunningProgram::kWaitMs));
    ASSERT_GE(clicked, 0);
    bluez.setConnected(paths[clicked], false);
    EXPECT_TRUE(waitUntil(
        [&] {
            if (!read(2))
                return false;
            shot = screenshot();
            return discLit(shot, rows[0]) != discLit(shot, rows[1]) && everyRowDrawn(shot);
        },
        RunningProgram::kWaitMs))
        << (keep(shot, QStringLiteral("bluetooth-program-clicked")), "the list went blank after a click");
    keep(shot, QStringLiteral("bluetooth-program-after-click"));
}

TEST_F(BluetoothProgram, TheHoverStaysWithThePointerWhenTheRowsTradePlaces)
{
    // Connected devices come first: the keyboard starts below the speaker.
    const QStringList paths = openWith({{"11:22:33:44:55:01", "Alpha Keyboard", 0x2540, 70, false},
        {"11:22:33:44:55:02", "Zulu Speaker", 0x240418, 84, true}});
    ASSERT_EQ(paths.size(), 2);
    ASSERT_TRUE(waitUntil([&] { return read(2); }, RunningProgram::kWaitMs)) << program.log().toStdString();
    // The two places on the screen, top first, whichever row is in each.
    QList<QRectF> places = rows;
    std::sort(places.begin(), places.end(), [](const QRectF &a, const QRectF &b) { return a.top() < b.top(); });
    QImage shot;
    // The hover fill shows at a row's right end, clear of its name and badge.
    const auto filled
        = [&](const QRectF &place) { return qGray(shot.pixel(int(place.right() - 2), int(place.center().y()))) > 4; };
    ASSERT_TRUE(pointTo(places[1].center().toPoint()));
    ASSERT_TRUE(waitUntil(
        [&] {
            shot = screenshot();
            return filled(places[1]) && !filled(places[0]);
        },
        RunningProgram::kWaitMs))
        << (keep(shot, QStringLiteral("bluetooth-program-hover-before")), "the row under the pointer is not hovered");

    // The keyboard connects from outside and slides up past the speaker, which slides under the
    // still pointer: the hover is the speaker's now, and the keyboard's is gone.
    bluez.setConnected(paths[0], true);
    EXPECT_TRUE(waitUntil(
        [&] {
            shot = screenshot();
            return discLit(shot, places[0]) && discLit(shot, places[1]) && filled(places[1]) && !filled(places[0]);
        },
        RunningProgram::kWaitMs))
        << (keep(shot, QStringLiteral("bluetooth-program-hover-after")), "the hover stayed with the row that moved");
}

TEST_F(BluetoothProgram, TheHoverStaysWithThePointerWhenTheListScrollsUnderIt)
{
    ASSERT_NO_FATAL_FAILURE(openWith({{"11:22:33:44:55:01", "Desk Speaker", 0x240418, 84, true},
        {"11:22:33:44:55:02", "Travel Mouse", 0x2580, 9, true},
        {"11:22:33:44:55:03", "Studio Headphones", 0x240404, 100, true}}));
    ASSERT_TRUE(waitUntil([&] { return read(3); }, RunningProgram::kWaitMs)) << program.log().toStdString();
    const QRectF top = *std::min_element(
        rows.begin(), rows.end(), [](const QRectF &a, const QRectF &b) { return a.top() < b.top(); });
    // Just above the top row's bottom edge: any scroll down brings the next row under it.
    const QPoint pointer(int(top.center().x()), int(top.bottom() - 3));
    ASSERT_TRUE(pointTo(pointer));
    QImage shot;
    // Each row whose middle is in view has its hover fill (at its right end) exactly when the
    // pointer is over it.
    const auto hoverFollowsPointer = [&] {
        if (!read(3))
            return false;
        shot = screenshot();
        int checked = 0;
        for (const QRectF &row : std::as_const(rows)) {
            if (!list->contains(row.center()) || !list->contains(QPointF(row.right() - 2, row.center().y())))
                continue;
            const bool filled = qGray(shot.pixel(int(row.right() - 2), int(row.center().y()))) > 4;
            if (filled != row.contains(pointer))
                return false;
            ++checked;
        }
        return checked > 0;
    };
    ASSERT_TRUE(waitUntil(hoverFollowsPointer, RunningProgram::kWaitMs))
        << (keep(shot, QStringLiteral("bluetooth-program-wheel-before")), "the row under the pointer is not hovered");

    // One wheel step down: the rows move up under the still pointer, and the hover goes to the
    // row now under it.
    ASSERT_TRUE(xdotool({QStringLiteral("click"), QStringLiteral("5")}));
    ASSERT_TRUE(waitUntil([&] { return read(3) && !rows.contains(top); }, RunningProgram::kWaitMs)) << "no scroll";
    EXPECT_TRUE(waitUntil(hoverFollowsPointer, RunningProgram::kWaitMs))
        << (keep(shot, QStringLiteral("bluetooth-program-wheel-after")), "the hover stayed with the row that moved");
}
