// The real program under a private X server, with BlueZ played by python3-dbusmock on a system
// bus of the test's own: three connected devices in the opened Nook's Bluetooth tab are each
// reached (the list scrolls to the last one with the mouse wheel), and every battery badge
// shows whole inside the section.
#include "ProgramDriver.h"
#include "support/BluezMock.h"

namespace {

class BluetoothProgram : public ProgramDriver
{
protected:
    PrivateBus systemBus;
    BluezMock bluez {systemBus};
};

} // namespace

TEST_F(BluetoothProgram, ThreeConnectedDevicesAreEachReachedWithTheirBadgesWhole)
{
    ASSERT_TRUE(systemBus.isRunning());
    ASSERT_TRUE(bluez.isServing());
    const struct
    {
        const char *address;
        const char *name;
        quint32 kind;
        int battery;
    } devices[] = {{"11:22:33:44:55:01", "Desk Speaker", 0x240418, 84},
        {"11:22:33:44:55:02", "Travel Mouse", 0x2580, 9}, {"11:22:33:44:55:03", "Studio Headphones", 0x240404, 100}};
    for (const auto &device : devices) {
        const QString path
            = bluez.addPairedDevice(QString::fromLatin1(device.address), QString::fromLatin1(device.name), device.kind);
        bluez.setConnected(path, true);
        bluez.setBattery(path, device.battery);
    }
    QProcessEnvironment system;
    system.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), systemBus.address());
    ASSERT_NO_FATAL_FAILURE(start(R"(,"showMusic":false,"showCalendar":false,"showMirror":false,"showTodo":false,)"
                                  R"("showBluetooth":true)",
        system));
    program.forgetLog();
    ASSERT_TRUE(pointTo(QPoint(kScreenWidth / 2, 10)));
    ASSERT_TRUE(program.logged("opened (nook)")) << program.log().toStdString();

    // The list's scroll view and its three rows.
    std::optional<QRectF> list;
    QList<QRectF> rows, badges;
    const auto read = [&] {
        const QList<Placed> placed = views();
        list = find(placed, QStringLiteral("RenderableScrollView"));
        rows.clear();
        badges.clear();
        for (int i = 0; i < 3; ++i) {
            if (const std::optional<QRectF> row = find(placed, QStringLiteral("BluetoothDeviceRow"), i))
                rows << *row;
            if (const std::optional<QRectF> badge = find(placed, QStringLiteral("BatteryBadge"), i))
                badges << *badge;
        }
        return list && rows.size() == 3 && badges.size() == 3;
    };
    ASSERT_TRUE(waitUntil(read)) << program.log().toStdString();
    for (const QRectF &badge : badges)
        EXPECT_LE(badge.right(), list->right() + 0.5) << "a badge cut at the section's edge";
    const auto inView
        = [&](const QRectF &row) { return row.top() >= list->top() - 0.5 && row.bottom() <= list->bottom() + 0.5; };
    EXPECT_TRUE(inView(rows.first()));

    // Whichever row is lowest comes fully into view as the wheel turns.
    ASSERT_TRUE(pointTo(list->center().toPoint()));
    EXPECT_TRUE(waitUntil([&] {
        if (!read())
            return false;
        const QRectF lowest = *std::max_element(
            rows.begin(), rows.end(), [](const QRectF &a, const QRectF &b) { return a.top() < b.top(); });
        if (inView(lowest))
            return true;
        xdotool({QStringLiteral("click"), QStringLiteral("5")});
        return false;
    })) << "rows "
        << rows.size();
    // On the screen, every badge in view is drawn to its end: its right half (the symbol) lit.
    QImage shot;
    EXPECT_TRUE(waitUntil([&] {
        shot = screenshot();
        for (const QRectF &badge : badges) {
            if (!inView(badge))
                continue;
            int lit = 0;
            const QRect half
                = QRectF(badge.center().x(), badge.top(), badge.width() / 2, badge.height()).toAlignedRect();
            for (int y = half.top(); y <= half.bottom(); ++y) {
                for (int x = half.left(); x <= half.right(); ++x)
                    lit += qGray(shot.pixel(x, y)) > 90 ? 1 : 0;
            }
            if (lit < 4)
                return false;
        }
        return true;
    }));
    keep(shot.copy(list->toAlignedRect().adjusted(-20, -40, 20, 20)), QStringLiteral("bluetooth-program-list"));
}
