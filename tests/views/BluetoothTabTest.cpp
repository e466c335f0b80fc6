// The Bluetooth tab: status and empty states, rows, badges and spinners, clicks, pictures,
// and the whole tab over BlueZ (python3-dbusmock) on a private bus.
#include "model/NotchViewModelFixture.h"
#include "platform/BluezBluetoothBackend.h"
#include "services/BluetoothController.h"
#include "support/BluezMock.h"
#include "support/FakeBluetoothBackend.h"
#include "support/OwnWait.h"
#include "support/Wait.h"
#include "views/ViewTesting.h"
#include "views/bluetooth/BatteryBadge.h"
#include "views/bluetooth/BluetoothDeviceRow.h"
#include "views/bluetooth/BluetoothWidget.h"
#include "views/kit/Ink.h"
#include "views/kit/LayoutFaults.h"
#include "views/kit/RowBatches.h"
#include "views/kit/Spinner.h"

#include <QCoreApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <gtest/gtest.h>

namespace {

// Builds a device as the controller holds it, for setStateForRendering, which needs no backend.
// Leaving the battery out gives a row without a badge.
BluetoothDeviceInfo device(const char *address, const char *name, bool connected, std::optional<int> battery = {})
{
    BluetoothDeviceInfo info;
    info.address = QString::fromLatin1(address);
    info.name = QString::fromUtf8(name);
    info.isConnected = connected;
    info.battery = battery;
    return info;
}

// Builds a device as a backend reports it, for the fake's snapshot. It reaches the tab only after
// the controller has read that snapshot.
BluetoothPairedDevice paired(const char *address, const char *name, bool connected)
{
    BluetoothPairedDevice device;
    device.address = QString::fromLatin1(address);
    device.name = QString::fromUtf8(name);
    device.isConnected = connected;
    return device;
}

// Keeps the order of rows(), so one comparison checks both which devices are listed and how they
// are sorted.
QStringList rowNames(const BluetoothWidget &tab)
{
    QStringList names;
    for (const BluetoothDeviceRow *row : tab.rows())
        names << row->device().name;
    return names;
}

class BluetoothTab : public NotchViewModelFixture
{
protected:
    // The controller is shared by the whole process. It is dropped before and after each test so
    // that no devices, errors or backend carry over.
    BluetoothTab() { BluetoothController::resetSharedForTesting(); }
    ~BluetoothTab() override { BluetoothController::resetSharedForTesting(); }

    // Platform takes ownership of the fake; the reference stays good while that backend is
    // installed. Tests call this before they first use bluetooth(), so that the controller finds
    // the fake.
    FakeBluetoothBackend &installFake()
    {
        auto backend = std::make_unique<FakeBluetoothBackend>();
        // Taken before the move below, after which backend is empty.
        FakeBluetoothBackend &fake = *backend;
        Platform::shared().install<BluetoothBackend>(std::move(backend));
        return fake;
    }
    BluetoothController &bluetooth() { return BluetoothController::shared(); }
    // Returns the tab unshown and without a parent. Tests that need live rows call show() and
    // settleWidgets() themselves.
    std::unique_ptr<BluetoothWidget> tab(QSize size = {220, 150})
    {
        auto widget = std::make_unique<BluetoothWidget>(*vm);
        widget->resize(size);
        return widget;
    }
};

} // namespace

// The order of precedence shows in the cases: an error is told even while the adapter is off, and
// "Off" wins over a device still marked connected. A powered adapter with no devices gives an
// empty status.
TEST_F(BluetoothTab, StatusReadsTheErrorThenOffThenTheConnectedCount)
{
    ScopedRenderMode render;
    const struct
    {
        bool poweredOn;
        QList<BluetoothDeviceInfo> devices;
        std::optional<QString> error;
        const char *status;
    } cases[] = {
        {false, {device("A", "Alpha", true)}, {}, "Off"},
        {true, {device("A", "Alpha", true), device("B", "Beta", false)}, {}, "1 connected"},
        {true, {device("A", "Alpha", true), device("B", "Beta", true), device("C", "C", false)}, {}, "2 connected"},
        {true, {device("A", "Alpha", false)}, {}, "None connected"},
        {true, {}, {}, ""},
        {false, {}, QStringLiteral("Couldn't connect to Desk Speaker."), "Couldn't connect to Desk Speaker."},
    };
    for (const auto &c : cases) {
        bluetooth().setStateForRendering(c.poweredOn, c.devices, {}, c.error);
        EXPECT_EQ(BluetoothWidget::status(bluetooth()), c.status);
    }
}

TEST_F(BluetoothTab, EmptyStatesSayWhyAndNoAdapterSaysSo)
{
    FakeBluetoothBackend &fake = installFake();
    auto widget = tab();
    // An adapter that is present but switched off. The paired device is there to show that the off
    // state replaces the list instead of drawing above it.
    fake.snapshot = {true, false, {paired("A", "Alpha", false)}};
    bluetooth().refresh();
    EXPECT_EQ(widget->content(), BluetoothWidget::Content::off);
    EXPECT_EQ(widget->emptyTitle(), "Bluetooth is off");
    EXPECT_EQ(widget->emptyDetail(), "Turn it on in Settings.");
    renderToPng(*widget, "bluetooth-off", Qt::black);

    // The default snapshot has no adapter. The tab is still in its off state, but the advice to
    // turn Bluetooth on gives way to the real reason.
    fake.snapshot = {};
    bluetooth().refresh();
    EXPECT_EQ(widget->emptyDetail(), "No Bluetooth adapter was found.");

    // With the adapter present and on, only the missing devices are left to explain.
    fake.snapshot = {true, true, {}};
    bluetooth().refresh();
    EXPECT_EQ(widget->content(), BluetoothWidget::Content::empty);
    EXPECT_EQ(widget->emptyTitle(), "No paired devices");
    EXPECT_EQ(widget->emptyDetail(), "Pair one in Settings first.");
    renderToPng(*widget, "bluetooth-no-devices", Qt::black);
}

TEST(BluetoothBatteryBadge, SymbolsByLevelAndRedAtTwentyAndBelow)
{
    // The pairs stand on both sides of each change. The symbol is that of the nearest quarter: 12
    // is closer to 0, 13 closer to 25, and likewise at 37 and 38, 62 and 63, 87 and 88.
    const std::pair<int, const char *> symbols[] = {{12, "battery.0percent"}, {13, "battery.25percent"},
        {37, "battery.25percent"}, {38, "battery.50percent"}, {62, "battery.50percent"}, {63, "battery.75percent"},
        {87, "battery.75percent"}, {88, "battery.100percent"}};
    for (const auto &[level, symbol] : symbols)
        EXPECT_EQ(BatteryBadge::symbol(level), symbol) << level;
    // Twenty still counts as low; 21 is the first level in the ordinary colour.
    EXPECT_EQ(BatteryBadge(20).color(), Ink::weekend());
    EXPECT_NE(BatteryBadge(21).color(), Ink::weekend());
    EXPECT_EQ(BatteryBadge::text(85), "85%");
}

TEST_F(BluetoothTab, RowsListConnectedFirstWithBadgesAndALongNameNeverSqueezesTheBadge)
{
    ScopedRenderMode render;
    // Given in neither order the list uses: the unconnected device comes first, and Zed comes
    // before the long name. The rows must show connected devices by name, then the rest.
    bluetooth().setStateForRendering(true,
        {device("A", "Alpha Mouse", false), device("Z", "Zed Speaker", true, 21),
            device("L", "A Very Long Headphone Name That Does Not Fit At All", true, 20)});
    auto widget = tab();
    const QImage picture = renderToPng(*widget, "bluetooth-list-batteries", Qt::black);
    EXPECT_EQ(rowNames(*widget),
        (QStringList {"A Very Long Headphone Name That Does Not Fit At All", "Zed Speaker", "Alpha Mouse"}));
    const QList<BluetoothDeviceRow *> rows = widget->rows();
    ASSERT_TRUE(rows[0]->batteryBadge());
    // At its full size hint the badge has given up nothing, so it is the name that was shortened.
    EXPECT_EQ(rows[0]->batteryBadge()->size(), rows[0]->batteryBadge()->sizeHint());
    EXPECT_EQ(rows[0]->batteryBadge()->color(), Ink::weekend());
    EXPECT_NE(rows[1]->batteryBadge()->color(), Ink::weekend());
    // No battery level was given for the mouse, so its row has no badge at all, not an empty one.
    EXPECT_EQ(rows[2]->batteryBadge(), nullptr);
    EXPECT_EQ(rows[0]->helpText(), "Disconnect A Very Long Headphone Name That Does Not Fit At All");
    EXPECT_EQ(rows[2]->helpText(), "Connect Alpha Mouse");
    // The connected device's disc is the accent colour; the other one's is not.
    const auto discCentre = [&](BluetoothDeviceRow *row) {
        // Samples 3 points in from the row's leading padding at half its height, mapped into the
        // tab because the picture is of the whole tab.
        const QPoint centre = row->mapTo(widget.get(),
            QPoint(int(BluetoothDeviceRow::kLeadingPaddingPt + 3), int(BluetoothDeviceRow::kHeightPt / 2)));
        // The picture has two pixels to each point, so positions in points are doubled.
        return picture.pixelColor(centre * 2);
    };
    EXPECT_EQ(discCentre(rows[1]).rgb(), Ink::accent().rgb());
    EXPECT_NE(discCentre(rows[2]).rgb(), Ink::accent().rgb());
}

TEST_F(BluetoothTab, ABusyRowSpinsAndIgnoresClicksWhileAnotherRowStartsItsOwnAttempt)
{
    FakeBluetoothBackend &fake = installFake();
    fake.snapshot.devices = {paired("A", "Alpha Mouse", false), paired("B", "Beta Keys", false)};
    bluetooth().refresh();
    auto widget = tab();
    widget->show();
    settleWidgets();
    QList<BluetoothDeviceRow *> rows = widget->rows();
    click(*rows[0]);
    // Checked right after the click, while the fake has not answered: it leaves the attempt open
    // until finish() is called.
    ASSERT_TRUE(rows[0]->isBusy());
    ASSERT_TRUE(rows[0]->spinner());
    EXPECT_TRUE(rows[0]->spinner()->isSpinning());
    const qreal turnBefore = rows[0]->spinner()->turn();
    clock().advance(200);
    // A whole turn takes 800 ms, so 200 ms of the test's clock moves the spinner by a quarter.
    EXPECT_NEAR(rows[0]->spinner()->turn() - turnBefore, 0.25, 1e-9);
    click(*rows[0]);
    click(*rows[1]);
    // Three clicks, two calls: the second click on A is dropped, while B may start although A is
    // still connecting.
    EXPECT_EQ(fake.calls, (QStringList {"Connect A", "Connect B"}));
    EXPECT_EQ(haptics->alignmentTapsAtMs.size(), 2) << "the click on the busy row plays no haptic";

    // Ending the attempt on B must clear only B's spinner; A has had no answer and stays busy.
    fake.finish("B", true);
    EXPECT_TRUE(rows[0]->isBusy());
    EXPECT_TRUE(rows[0]->spinner());
    EXPECT_FALSE(widget->rows()[1]->spinner());
}

TEST_F(BluetoothTab, ThousandsOfDevicesMakeRowsOnlyWithinReachAndOneMoreMakesOneRow)
{
    FakeBluetoothBackend &fake = installFake();
    for (int i = 0; i < 10000; ++i) {
        // Padded to five digits so that sorting by text equals sorting by number. Unpadded, "10"
        // would come before "2".
        const QByteArray number = QByteArray::number(i).rightJustified(5, '0');
        // The temporaries joined here last until the end of the statement, which is enough because
        // paired copies the text.
        fake.snapshot.devices << paired(("10:00:00:00:" + number).constData(), ("Headphones " + number).constData(), false);
    }
    auto widget = tab();
    widget->show();
    // Thousands are listed off this thread.
    ASSERT_TRUE(waitUntil([&] { return bluetooth().hasRead() && !bluetooth().isRefreshing(); }));
    settleWidgets();
    const QList<BluetoothDeviceRow *> first = widget->rows();
    // Ten thousand devices, but only one batch of row widgets; the others wait until the user
    // scrolls near them.
    ASSERT_EQ(first.size(), RowBatches::kBatch);
    EXPECT_EQ(rowNames(*widget).first(), "Headphones 00000");

    // One more device, connected, comes first; the rows already made stay, one is made for it.
    fake.snapshot.devices << paired("20:00:00:00:00:01", "Added Speaker", true);
    // Editing the snapshot tells nobody. This is the backend's notice that makes the controller
    // read again.
    fake.changed();
    ASSERT_TRUE(waitUntil([&] { return !bluetooth().isRefreshing(); }));
    settleWidgets();
    const QList<BluetoothDeviceRow *> after = widget->rows();
    ASSERT_EQ(after.size(), RowBatches::kBatch);
    EXPECT_EQ(after.first()->device().name, "Added Speaker");
    // Compares pointers, not names: the widgets made before are kept and moved down by one. The
    // total stays at one batch, so the last row of the old batch is no longer among them.
    EXPECT_EQ(after.mid(1), first.first(RowBatches::kBatch - 1));

    // Scrolled to the end of the rows made, the next batch is made.
    QScrollBar *bar = widget->findChild<QScrollArea *>()->verticalScrollBar();
    // Reaching the end of the rows made so far is what asks for the next batch.
    bar->setValue(bar->maximum());
    settleWidgets();
    EXPECT_EQ(widget->rows().size(), 2 * RowBatches::kBatch);
}

TEST_F(BluetoothTab, ABusyRowIsPicturedWithItsSpinner)
{
    ScopedRenderMode render;
    // The last argument names the addresses that are busy. This sets the busy state directly, with
    // no backend and no attempt running.
    bluetooth().setStateForRendering(
        true, {device("A", "Alpha Mouse", false), device("Z", "Zed Speaker", true, 45)}, {QStringLiteral("A")});
    auto widget = tab();
    renderToPng(*widget, "bluetooth-busy-row", Qt::black);
    // The mouse is row 1 although it was given first, because the connected speaker is sorted
    // above it.
    EXPECT_TRUE(widget->rows()[1]->spinner());
    EXPECT_FALSE(widget->rows()[1]->spinner()->isSpinning()) << "still under the render flag";
    EXPECT_FALSE(widget->rows()[0]->spinner());
}

TEST_F(BluetoothTab, WithNoSystemBusTheTabShowsTheOffStateAtOnce)
{
    // A QDBusConnection for a name that was never connected is a disconnected one, so the backend
    // has no bus to ask.
    Platform::shared().install<BluetoothBackend>(
        std::make_unique<BluezBluetoothBackend>(QDBusConnection(QStringLiteral("never-connected"))));
    // The time this thread stood ready while other work held every core is the machine's.
    const OwnWait wait(QCoreApplication::applicationPid());
    auto widget = tab();
    widget->show();
    // Read with no wait after show(): without a bus no answer can come later, so the off state
    // must be there from the start.
    EXPECT_EQ(widget->content(), BluetoothWidget::Content::off);
    EXPECT_EQ(widget->status(), "Off");
    EXPECT_EQ(widget->emptyDetail(), "No Bluetooth adapter was found.");
    // A blocking wait for the missing bus would count as this process's own time and go past the
    // limit.
    EXPECT_LT(wait.ownMs(), 400) << wait.elapsedMs() << " ms in all";
}

class BluetoothTabOverBluez : public BluetoothTab
{
protected:
    // In SetUp and not in the constructor because ASSERT_TRUE can be used only in a function
    // returning void. The devices are added before the backend is installed, so its first reading
    // finds them both.
    void SetUp() override
    {
        ASSERT_TRUE(bus.isRunning());
        ASSERT_TRUE(bluez.isServing());
        zed = bluez.addPairedDevice("11:22:33:44:55:66", "Zed Speaker", 0x240418);
        bluez.setConnected(zed, true);
        bluez.setBattery(zed, 45);
        alpha = bluez.addPairedDevice("AA:BB:CC:DD:EE:01", "Alpha Mouse", 0x2580);
        Platform::shared().install<BluetoothBackend>(std::make_unique<BluezBluetoothBackend>(bus.connection()));
    }

    // Declared before bluez, which is built from it. Members are destroyed in reverse order, so
    // the mock goes before its bus does.
    PrivateBus bus;
    BluezMock bluez {bus};
    // What the mock returned for each device; later calls such as setBattery and failMethod use it
    // to say which one they mean.
    QString zed;
    QString alpha;
};

TEST_F(BluetoothTabOverBluez, ListsTheConnectedSpeakerFirstWithItsBatteryAndConnectsAClickedMouse)
{
    auto widget = tab();
    widget->show();
    // BlueZ answers later: the tab is not held up meanwhile, nor says the list is empty.
    EXPECT_EQ(widget->content(), BluetoothWidget::Content::list);
    // Until the first answer arrives the status is empty: "None connected" or "Off" would claim
    // something not yet known.
    EXPECT_EQ(widget->status(), "");
    ASSERT_TRUE(waitUntil([&] { return widget->rows().size() == 2; }));
    settleWidgets();
    EXPECT_EQ(rowNames(*widget), (QStringList {"Zed Speaker", "Alpha Mouse"}));
    EXPECT_EQ(widget->status(), "1 connected");
    ASSERT_TRUE(widget->rows()[0]->batteryBadge());
    EXPECT_EQ(BatteryBadge::text(widget->rows()[0]->batteryBadge()->level()), "45%");
    EXPECT_EQ(widget->rows()[0]->device().symbol(), "hifispeaker.fill");
    renderToPng(*widget, "bluetooth-bluez", Qt::black);

    click(*widget->rows()[1]);
    // The controller holds an address while it connects, so an empty one after the click means
    // that the attempt is over.
    ASSERT_TRUE(waitUntil([&] { return !bluetooth().connectingAddress(); }));
    // Counted on the mock's side, so it proves that the click went all the way over the bus, and
    // once only.
    EXPECT_EQ(bluez.callCount(alpha, "Connect"), 1);
}

TEST_F(BluetoothTabOverBluez, AFailedConnectNamesTheDeviceInTheHeader)
{
    // Set before the click, so that the mock answers Connect with this error instead of a success.
    bluez.failMethod(alpha, "Connect", "org.bluez.Error.Failed");
    auto widget = tab();
    widget->show();
    ASSERT_TRUE(waitUntil([&] { return widget->rows().size() == 2; }));
    settleWidgets();
    click(*widget->rows()[1]);
    ASSERT_TRUE(waitUntil([&] { return bluetooth().lastError().has_value(); }));
    // The header gives the device's name in plain words, and nothing of the D-Bus error's name.
    EXPECT_EQ(widget->status(), "Couldn't connect to Alpha Mouse.");
}

TEST_F(BluetoothTabOverBluez, SwitchingTheAdapterOffShowsTheOffState)
{
    auto widget = tab();
    widget->show();
    ASSERT_TRUE(waitUntil([&] { return widget->rows().size() == 2; }));
    // Confirms that the list was showing first, so the off state awaited below can come only from
    // the change of power.
    ASSERT_EQ(widget->content(), BluetoothWidget::Content::list);
    bluez.setPowered(false);
    ASSERT_TRUE(waitUntil([&] { return widget->content() == BluetoothWidget::Content::off; }));
    EXPECT_EQ(widget->emptyTitle(), "Bluetooth is off");
}

TEST_F(BluetoothTab, ASqueezedTabKeepsTheTitleAndEachNameBeforeTheStatusBadgesAndDiscs)
{
    // From the narrowest tab of a full Nook on a small screen to a roomy one: no text cut
    // without "…" or over another or under a badge; the title, the first letters of each name
    // and every battery shown, the nearly flat one in red; where a row has no room for its
    // battery beside the name, under it.
    ScopedRenderMode render;
    bluetooth().setStateForRendering(true,
        {device("S", "Sennheiser Momentum 4 Wireless", true, 80), device("J", "Jabra Elite 85t Earbuds", true, 12),
            device("L", "Logitech MX Keys Mini", false)});
    // A new tab is built for each width, so what is checked is the first layout at that width and
    // not one reached by resizing.
    for (const int width : {64, 80, 99, 130, 180, 240}) {
        // Adds the width to the message of whatever fails inside the loop.
        SCOPED_TRACE(width);
        auto widget = tab(QSize(width, 150));
        const LayoutFaults::Reading reading = LayoutFaults::read(*widget);
        EXPECT_TRUE(reading.faults.isEmpty()) << reading.faults.join(QLatin1Char('\n')).toStdString();
        const QString texts = reading.texts.join(QLatin1String(" | "));
        // Only the first four letters of the title and names are asked for, since the rest may be
        // cut with an ellipsis; the battery texts must be there in full.
        for (const char *start : {"Blue", "Senn", "Jabr", "Logi", "80%", "12%"})
            EXPECT_TRUE(texts.contains(QLatin1String(start))) << texts.toStdString();
        for (BluetoothDeviceRow *row : widget->rows()) {
            BatteryBadge *badge = row->batteryBadge();
            // The keyboard was given no battery, so it has no badge whose place could be checked.
            if (!badge)
                continue;
            EXPECT_TRUE(badge->isVisibleTo(row));
            EXPECT_EQ(badge->size(), badge->sizeHint()) << "never squeezed";
            const BluetoothDeviceRow::Arrangement arranged = row->arrangement();
            const QRectF name = arranged.name;
            EXPECT_FALSE(name.intersects(QRectF(badge->geometry()))) << row->device().name.toStdString();
            // The row's own account of its arrangement must match where the badge really is:
            // stacked exactly when the badge starts at or below the name's lower edge, give or
            // take one point.
            EXPECT_EQ(arranged.stacked, badge->geometry().top() >= name.bottom() - 1);
        }
        // From 180 on there must be room side by side. At the narrower widths either arrangement
        // passes, as long as it agrees with the geometry.
        if (width >= 180) {
            for (BluetoothDeviceRow *row : widget->rows()) {
                EXPECT_FALSE(row->arrangement().stacked) << "roomy rows keep the battery beside the name";
            }
        }
    }
}
