// The real program's notch panels under a private X server, driven with xdotool: what the
// strip shows without a compositor, hover opening and closing (the pointer poll resting over
// the opened Nook too), clicks reaching the windows below, the compositor coming and going,
// and the snap hot key at Qt scale factors 1 and 2.
#include "support/ProgramHome.h"
#include "support/RunningProgram.h"
#include "support/Wait.h"
#include "support/XScreenClient.h"
#include "support/XvfbSession.h"

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <xcb/xcb.h>

namespace {

constexpr quint32 kDesktopColour = 0x3366aa;
constexpr int kScreenWidth = 1440;

// A client of our own on the test's X server: the desktop's colour and a window that records
// clicks (XScreenClient plays the compositor).
class TestClient
{
public:
    explicit TestClient(const QString &display)
    {
        m_connection = xcb_connect(display.toLatin1().constData(), nullptr);
        m_screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
    }
    ~TestClient() { xcb_disconnect(m_connection); }

    bool isConnected() const { return !xcb_connection_has_error(m_connection); }

    void paintDesktop(quint32 colour)
    {
        xcb_change_window_attributes(m_connection, m_screen->root, XCB_CW_BACK_PIXEL, &colour);
        xcb_clear_area(m_connection, 0, m_screen->root, 0, 0, 0, 0);
        xcb_flush(m_connection);
    }

    // A plain window that hears button presses.
    void openClickCatcher(const QRect &rect)
    {
        m_catcher = xcb_generate_id(m_connection);
        const quint32 values[] = {0xffffff, 1 /* override-redirect: placed as asked */,
            XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_EXPOSURE};
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, m_catcher, m_screen->root, qint16(rect.x()),
            qint16(rect.y()), quint16(rect.width()), quint16(rect.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
            m_screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
        xcb_map_window(m_connection, m_catcher);
        xcb_flush(m_connection);
    }

    // Button presses the catcher has heard so far, in its own coordinates.
    QList<QPoint> clicks()
    {
        while (xcb_generic_event_t *event = xcb_poll_for_event(m_connection)) {
            if ((event->response_type & 0x7f) == XCB_BUTTON_PRESS) {
                const auto *press = reinterpret_cast<xcb_button_press_event_t *>(event);
                m_clicks.append(QPoint(press->event_x, press->event_y));
            }
            std::free(event);
        }
        return m_clicks;
    }

private:
    xcb_connection_t *m_connection = nullptr;
    xcb_screen_t *m_screen = nullptr;
    xcb_window_t m_catcher = 0;
    QList<QPoint> m_clicks;
};

class PanelProgram : public ::testing::Test
{
protected:
    // The real program with a home of its own, past its first run (no tour takes the notch).
    // The display is named by DISPLAY, or only by Qt's -display argument (DISPLAY unset).
    enum class DisplayGiven { environment, argument };

    bool startProgram(
        const QByteArray &extraPreferences = {}, int scaleFactor = 1, DisplayGiven display = DisplayGiven::environment)
    {
        QProcessEnvironment base = xvfb.environment();
        base.insert(QStringLiteral("QT_SCALE_FACTOR"), QString::number(scaleFactor));
        base.insert(QStringLiteral("QUILLBEAM_DEBUG"), QStringLiteral("1"));
        QStringList arguments;
        if (display == DisplayGiven::argument) {
            base.remove(QStringLiteral("DISPLAY"));
            arguments << QStringLiteral("-display") << xvfb.display();
        }
        const auto environment = programHome(m_scratch.filePath(QStringLiteral("home")), base, extraPreferences);
        if (!environment)
            return false;
        // Hot keys, watchers and the panels are all in place once start-up says so.
        return m_program.start(QStringLiteral(QB_BIN_DIR "/quillbeam"), arguments, *environment)
            && m_program.logged("notch windows built on 1 screen(s)") && m_program.logged("Quillbeam: started\n");
    }

    bool xdotool(const QStringList &arguments) { return xvfb.run(QStringLiteral("xdotool"), arguments) == 0; }

    // The window the window manager calls active, as xdotool writes its id; empty when none.
    QByteArray active()
    {
        QByteArray id;
        xvfb.run(QStringLiteral("xdotool"), {QStringLiteral("getactivewindow")}, &id);
        return id.trimmed();
    }

    // Starts an xterm and waits until the window manager has made it the active window (on a
    // loaded machine that can come well after xdotool's own wait); its id, or empty.
    QByteArray startActiveTerminal(QProcess &xterm)
    {
        xterm.setProcessEnvironment(xvfb.environment());
        xterm.start(QStringLiteral("xterm"), {QStringLiteral("-geometry"), QStringLiteral("60x15+300+300")});
        if (!xterm.waitForStarted())
            return {};
        if (!xdotool({QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--class"),
                QStringLiteral("xterm"), QStringLiteral("windowactivate"), QStringLiteral("--sync")}))
            return {};
        auto isTerminal = [&](const QByteArray &id) {
            QByteArray wmClass;
            return !id.isEmpty()
                && xvfb.run(QStringLiteral("xprop"),
                       {QStringLiteral("-id"), QString::fromLatin1(id), QStringLiteral("WM_CLASS")}, &wmClass)
                == 0
                && wmClass.contains("\"xterm\"");
        };
        QByteArray id;
        return waitUntil([&] { return isTerminal(id = active()); }, 15000) ? id : QByteArray();
    }

    QImage screenshot()
    {
        return xvfb.grab();
    }

    static QRgb colourAt(const QImage &image, int x, int y) { return image.pixel(x, y) & 0xffffff; }

    // The run of black pixels on row `y` that holds the screen's centre, as [first, last].
    static std::pair<int, int> blackRunAtCentre(const QImage &image, int y)
    {
        int first = kScreenWidth / 2, last = kScreenWidth / 2;
        while (first > 0 && colourAt(image, first - 1, y) == 0)
            --first;
        while (last < kScreenWidth - 1 && colourAt(image, last + 1, y) == 0)
            ++last;
        return {first, last};
    }

    XvfbSession xvfb;
    QTemporaryDir m_scratch;
    // Last, so it ends before its home, bus and X server go.
    RunningProgram m_program;
};

TEST_F(PanelProgram, WithoutACompositorOnlyTheNotchShowsAndTheRestOfTheStripShowsTheDesktop)
{
    ASSERT_TRUE(xvfb.isRunning());
    TestClient client(xvfb.display());
    ASSERT_TRUE(client.isConnected());
    client.paintDesktop(kDesktopColour);
    ASSERT_TRUE(startProgram()) << m_program.log().toStdString();

    QImage image;
    ASSERT_TRUE(waitUntil([&] {
        image = screenshot();
        return !image.isNull() && colourAt(image, kScreenWidth / 2, 5) == 0;
    }));
    // The strip is 512 pt tall, yet beside and below the notch the desktop shows.
    for (const QPoint p : {QPoint(100, 5), QPoint(1340, 5), QPoint(720, 60), QPoint(720, 400), QPoint(300, 500)})
        EXPECT_EQ(colourAt(image, p.x(), p.y()), kDesktopColour) << p.x() << "," << p.y();
    // A black notch at the top centre, flaring at the top and rounded at the bottom.
    const auto [topFirst, topLast] = blackRunAtCentre(image, 0);
    EXPECT_NEAR((topFirst + topLast) / 2.0, 720, 2);
    EXPECT_NEAR(topLast - topFirst + 1, 214, 6);
    const auto [middleFirst, middleLast] = blackRunAtCentre(image, 12);
    const auto [bottomFirst, bottomLast] = blackRunAtCentre(image, 23);
    EXPECT_LT(middleLast - middleFirst, topLast - topFirst);
    EXPECT_LT(bottomLast - bottomFirst, middleLast - middleFirst);
    EXPECT_EQ(colourAt(image, 720, 30), kDesktopColour);
}

TEST_F(PanelProgram, HoverOpensTheNotchLeavingClosesItAndClicksBelowItReachTheWindowUnderneath)
{
    ASSERT_TRUE(xvfb.isRunning());
    TestClient client(xvfb.display());
    ASSERT_TRUE(client.isConnected());
    client.openClickCatcher(QRect(520, 0, 400, 200));
    ASSERT_TRUE(startProgram()) << m_program.log().toStdString();

    ASSERT_TRUE(xdotool({QStringLiteral("mousemove"), QStringLiteral("720"), QStringLiteral("10")}));
    EXPECT_TRUE(m_program.logged("pointer entered the notch"));
    EXPECT_TRUE(m_program.logged("opened (nook)")) << m_program.log().toStdString();

    m_program.forgetLog();
    ASSERT_TRUE(xdotool({QStringLiteral("mousemove"), QStringLiteral("720"), QStringLiteral("700")}));
    EXPECT_TRUE(m_program.logged("closed")) << m_program.log().toStdString();

    // 50 pt below the closed notch (24 pt tall) the click belongs to the window underneath.
    ASSERT_TRUE(xdotool({QStringLiteral("mousemove"), QStringLiteral("720"), QStringLiteral("74"),
        QStringLiteral("click"), QStringLiteral("1")}));
    EXPECT_TRUE(waitUntil([&] { return client.clicks().contains(QPoint(200, 74)); })) << client.clicks().size();
}

TEST_F(PanelProgram, AStillPointerOverTheOpenedNookRestsThePollAndLeavingOrAPressIsStillSeen)
{
    ASSERT_TRUE(startProgram()) << m_program.log().toStdString();
    // The pointer onto the notch and still there: the Nook opens, then the poll rests.
    auto restOverNook = [&] {
        m_program.forgetLog();
        return xdotool({QStringLiteral("mousemove"), QStringLiteral("720"), QStringLiteral("10")})
            && waitUntil([&] {
                   const QByteArray log = m_program.log();
                   const qsizetype opened = log.indexOf("opened (nook)");
                   return opened >= 0 && log.indexOf("the pointer poll rests", opened) > opened;
               });
    };

    // Out at the side, along the top edge.
    ASSERT_TRUE(restOverNook()) << m_program.log().toStdString();
    ASSERT_TRUE(xdotool({QStringLiteral("mousemove"), QStringLiteral("40"), QStringLiteral("10")}));
    EXPECT_TRUE(m_program.logged("pointer left the notch")) << m_program.log().toStdString();
    EXPECT_TRUE(m_program.logged("closed")) << m_program.log().toStdString();

    // A press on the resting Nook, then a drag away from it with the button held.
    ASSERT_TRUE(restOverNook()) << m_program.log().toStdString();
    ASSERT_TRUE(xdotool({QStringLiteral("mousedown"), QStringLiteral("1")}));
    EXPECT_TRUE(m_program.logged("the pointer poll wakes")) << m_program.log().toStdString();
    ASSERT_TRUE(xdotool({QStringLiteral("mousemove"), QStringLiteral("720"), QStringLiteral("700"),
        QStringLiteral("mouseup"), QStringLiteral("1")}));
    EXPECT_TRUE(m_program.logged("pointer left the notch")) << m_program.log().toStdString();
    EXPECT_TRUE(m_program.logged("closed")) << m_program.log().toStdString();
}

TEST_F(PanelProgram, TheOpenedNotchsGearOpensTheSettingsWindowAsANewTopLevelWindow)
{
    ASSERT_TRUE(xvfb.isRunning());
    ASSERT_TRUE(xvfb.startWindowManager());
    TestClient client(xvfb.display());
    ASSERT_TRUE(client.isConnected());
    client.paintDesktop(kDesktopColour); // the notch's black stands out
    ASSERT_TRUE(startProgram()) << m_program.log().toStdString();
    auto settingsWindows = [&] {
        QByteArray ids;
        xvfb.run(QStringLiteral("xdotool"),
            {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                QStringLiteral("Quillbeam Settings")},
            &ids);
        return ids.trimmed();
    };
    ASSERT_TRUE(settingsWindows().isEmpty());

    ASSERT_TRUE(xdotool({QStringLiteral("mousemove"), QStringLiteral("720"), QStringLiteral("10")}));
    ASSERT_TRUE(m_program.logged("opened (nook)")) << m_program.log().toStdString();
    // The gear sits at the right end of the header: 8 pt in, 24 pt wide, on the first row. The
    // notch's right end is read anew before each try, in case the opening had not settled; it
    // is the last black pixel on a row below the header (the Nook's tabs draw greys inside).
    EXPECT_TRUE(waitUntil(
        [&] {
            const QImage image = screenshot();
            int right = image.isNull() ? 0 : kScreenWidth - 1;
            while (right > 0 && colourAt(image, right, 30) != 0)
                --right;
            if (right < 1000 || right >= kScreenWidth - 1)
                return false;
            xdotool({QStringLiteral("mousemove"), QString::number(right - 20), QStringLiteral("12"),
                QStringLiteral("sleep"), QStringLiteral("0.3"), QStringLiteral("click"), QStringLiteral("1")});
            return waitUntil([&] { return !settingsWindows().isEmpty(); }, 2000);
        },
        15000))
        << m_program.log().toStdString();

    // The settings window: 960 × 680, the active window, never smaller than 820 × 520.
    const QString window = QString::fromLatin1(settingsWindows().split('\n').first());
    const auto size = [&] {
        QByteArray shell;
        xvfb.run(QStringLiteral("xdotool"), {QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), window},
            &shell);
        QSize found;
        for (const QByteArray &line : shell.split('\n')) {
            if (line.startsWith("WIDTH="))
                found.setWidth(line.mid(6).toInt());
            if (line.startsWith("HEIGHT="))
                found.setHeight(line.mid(7).toInt());
        }
        return found;
    };
    EXPECT_EQ(size(), QSize(960, 680));
    EXPECT_TRUE(waitUntil([&] {
        QByteArray name;
        xvfb.run(
            QStringLiteral("xdotool"), {QStringLiteral("getactivewindow"), QStringLiteral("getwindowname")}, &name);
        return name.trimmed() == "Quillbeam Settings";
    }));
    ASSERT_TRUE(xdotool({QStringLiteral("windowsize"), window, QStringLiteral("600"), QStringLiteral("400")}));
    EXPECT_TRUE(waitUntil([&] {
        const QSize now = size();
        return now.width() >= 820 && now.height() >= 520;
    })) << size().width()
        << "x" << size().height();

    // Quitting keeps the window's frame in the preferences.
    ASSERT_TRUE(m_program.terminate());
    QFile preferences(m_scratch.filePath(QStringLiteral("home/config/quillbeam/com.quillbeam.app.json")));
    ASSERT_TRUE(preferences.open(QIODevice::ReadOnly));
    EXPECT_TRUE(preferences.readAll().contains("NSWindow Frame QuillbeamSettings960"));
}

// Where a logged picker cell is, from "snap picker cells: …; splitScreen/l at 612,36 40x60; …".
std::optional<QRectF> loggedCell(const QByteArray &log, const QByteArray &name)
{
    const qsizetype at = log.indexOf(name + " at ");
    if (at < 0)
        return std::nullopt;
    const QByteArray rest = log.mid(at + name.size() + 4);
    double x = 0, y = 0, w = 0, h = 0;
    if (std::sscanf(rest.constData(), "%lf,%lf %lfx%lf", &x, &y, &w, &h) != 4)
        return std::nullopt;
    return QRectF(x, y, w, h);
}

// The outer frame (decorations included) of the active window.
std::optional<QRect> activeFrame(const XvfbSession &xvfb)
{
    QByteArray id, geometry, extents;
    if (xvfb.run(QStringLiteral("xdotool"), {QStringLiteral("getactivewindow")}, &id) != 0)
        return std::nullopt;
    const QString window = QString::fromLatin1(id.trimmed());
    if (xvfb.run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), window}, &geometry) != 0
        || xvfb.run(
               QStringLiteral("xprop"), {QStringLiteral("-id"), window, QStringLiteral("_NET_FRAME_EXTENTS")}, &extents)
            != 0)
        return std::nullopt;
    auto field = [&](const char *label) {
        const qsizetype at = geometry.indexOf(label);
        return at < 0 ? -1 : geometry.mid(at + qsizetype(std::strlen(label))).trimmed().split('\n').front().toInt();
    };
    int left = 0, right = 0, top = 0, bottom = 0;
    const qsizetype equals = extents.indexOf('=');
    if (equals >= 0)
        std::sscanf(extents.constData() + equals + 1, "%d, %d, %d, %d", &left, &right, &top, &bottom);
    const QRect client(
        field("Absolute upper-left X:"), field("Absolute upper-left Y:"), field("Width:"), field("Height:"));
    return client.adjusted(-left, -top, right, bottom);
}

std::string frameText(const std::optional<QRect> &frame)
{
    if (!frame)
        return "no frame";
    return QStringLiteral("%1,%2 %3x%4")
        .arg(frame->x())
        .arg(frame->y())
        .arg(frame->width())
        .arg(frame->height())
        .toStdString();
}

// Qt's scale factor: 1, and 2 as on a high-density screen, where Qt's space is half the
// server's pixels.
class PanelSnapProgram : public PanelProgram, public ::testing::WithParamInterface<int>
{
};

TEST_P(PanelSnapProgram, TheSnapHotKeyThenAZonePutsTheActiveWindowInThatZoneOfTheWorkArea)
{
    const int scale = GetParam();
    ASSERT_TRUE(xvfb.isRunning());
    ASSERT_TRUE(xvfb.startWindowManager());
    QProcess xterm;
    const QByteArray terminal = startActiveTerminal(xterm);
    ASSERT_FALSE(terminal.isEmpty());
    ASSERT_TRUE(startProgram({}, scale)) << m_program.log().toStdString();
    // Under load the window manager may still be settling focus from the program's own
    // windows mapping; the hot key acts on whatever is active when it is pressed.
    ASSERT_TRUE(xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::fromLatin1(terminal)}));
    ASSERT_TRUE(waitUntil([&] { return active() == terminal; }, 15000));

    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+alt+s")}));
    ASSERT_TRUE(m_program.logged("snap picker cells:")) << m_program.log().toStdString();
    ASSERT_TRUE(m_program.logged("splitScreen/l at ")) << m_program.log().toStdString();
    const std::optional<QRectF> cell = loggedCell(m_program.log(), "splitScreen/l");
    ASSERT_TRUE(cell);
    // Logged in Qt's space; xdotool counts the server's pixels. The click comes well after the
    // hover delay, as a person's would: hovering the picker must not replace it.
    const QPoint target = (cell->center() * scale).toPoint();
    ASSERT_TRUE(xdotool({QStringLiteral("mousemove"), QString::number(target.x()), QString::number(target.y()),
        QStringLiteral("sleep"), QStringLiteral("1"), QStringLiteral("click"), QStringLiteral("1")}));

    // The left half of the work area (openbox reserves nothing here: the whole screen) below
    // the closed notch (24 pt), in the server's pixels whatever Qt's scale.
    const int band = 24 * scale;
    std::optional<QRect> frame;
    EXPECT_TRUE(waitUntil(
        [&] {
            frame = activeFrame(xvfb);
            return frame && qAbs(frame->x()) <= 2 && qAbs(frame->y() - band) <= 2 && qAbs(frame->width() - 720) <= 40
                && qAbs(frame->height() - (900 - band)) <= 40;
        },
        15000))
        << frameText(frame) << m_program.log().toStdString();

    EXPECT_FALSE(m_program.log().contains("opened (")) << "the picker was replaced by the opened notch";

    xterm.terminate();
    xterm.waitForFinished(3000);
}

INSTANTIATE_TEST_SUITE_P(QtScales, PanelSnapProgram, ::testing::Values(1, 2));

// An xterm dragged by its title bar onto the notch, as a person drags it: pressed on the title
// bar, moved in steps onto the notch, where the snap picker shows, then released over a
// picker cell or away from the picker. The window manager holds the pointer for the whole
// drag, so this only works when the program hears the button through the grab.
class PanelDragProgram : public PanelProgram
{
protected:
    // A terminal, the program, and the terminal pressed on its title bar and moved in steps
    // onto the notch until the picker shows.
    ::testing::AssertionResult startDragging(DisplayGiven display = DisplayGiven::environment)
    {
        if (!xvfb.isRunning() || !xvfb.startWindowManager())
            return ::testing::AssertionFailure() << "no X server with a window manager";
        if (startActiveTerminal(m_xterm).isEmpty())
            return ::testing::AssertionFailure() << "no terminal";
        if (!startProgram({}, 1, display))
            return ::testing::AssertionFailure() << m_program.log().toStdString();
        if (!dragOntoTheNotch())
            return ::testing::AssertionFailure() << "no picker: " << m_program.log().toStdString();
        return ::testing::AssertionSuccess();
    }

    // Presses on the terminal's title bar and moves in steps to the notch until the picker
    // shows; false when it never does.
    bool dragOntoTheNotch()
    {
        const std::optional<QRect> start = activeFrame(xvfb);
        if (!start)
            return false;
        m_grip = QPoint(start->center().x(), start->top() + 6); // on the title bar
        m_gripOffset = m_grip - start->topLeft();
        if (!xdotool({QStringLiteral("mousemove"), QString::number(m_grip.x()), QString::number(m_grip.y()),
                QStringLiteral("sleep"), QStringLiteral("0.3"), QStringLiteral("mousedown"), QStringLiteral("1")}))
            return false;
        m_buttonHeld = true;
        // The hand moves once the program has the press (a starved one takes it in late).
        if (!m_program.logged("window drag armed"))
            return false;
        // Several steps, each given time, as a hand moves; the last one onto the notch.
        const QPoint notch(720, 10);
        constexpr int kSteps = 6;
        auto moveTo = [this](const QPoint &at) {
            return xdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
                QStringLiteral("sleep"), QStringLiteral("0.15")});
        };
        QPoint at;
        for (int step = 1; step < kSteps; ++step) {
            if (!moveTo(at = m_grip + (notch - m_grip) * step / kSteps))
                return false;
        }
        // The window manager may move the window only after the program looked: the hand keeps
        // moving a little until the drag shows.
        int nudge = 3;
        const bool confirmed = waitUntil(
            [&] {
                nudge = -nudge;
                moveTo(at + QPoint(0, nudge));
                return m_program.logged("window drag confirmed", 300);
            },
            15000);
        return confirmed && moveTo(notch) && m_program.logged("snap picker cells:")
            && m_program.logged("quarters/tl at ");
    }

    // Moves to `at` and lets go of the button there.
    bool releaseAt(const QPoint &at)
    {
        m_buttonHeld = false;
        return xdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
            QStringLiteral("sleep"), QStringLiteral("0.5"), QStringLiteral("mouseup"), QStringLiteral("1")});
    }

    ~PanelDragProgram() override
    {
        if (m_buttonHeld)
            xdotool({QStringLiteral("mouseup"), QStringLiteral("1")});
        m_xterm.terminate();
        m_xterm.waitForFinished(3000);
    }

    QProcess m_xterm;
    QPoint m_grip;
    QPoint m_gripOffset;
    bool m_buttonHeld = false;
};

TEST_F(PanelDragProgram, AWindowDraggedOntoTheNotchAndReleasedOverAZoneLandsInThatZone)
{
    // Named only by -display: every connection of the program's follows Qt's.
    ASSERT_TRUE(startDragging(DisplayGiven::argument));
    const std::optional<QRectF> cell = loggedCell(m_program.log(), "quarters/tl");
    ASSERT_TRUE(cell);
    ASSERT_TRUE(releaseAt(cell->center().toPoint()));

    // The top-left quarter of the screen below the closed notch (24 pt), read back from the
    // window manager.
    std::optional<QRect> frame;
    EXPECT_TRUE(waitUntil(
        [&] {
            frame = activeFrame(xvfb);
            return frame && qAbs(frame->x()) <= 2 && qAbs(frame->y() - 24) <= 2 && qAbs(frame->width() - 720) <= 40
                && qAbs(frame->height() - 438) <= 40;
        },
        15000))
        << frameText(frame) << m_program.log().toStdString();
    EXPECT_TRUE(m_program.logged("snapped window to")) << m_program.log().toStdString();
    EXPECT_FALSE(m_program.log().contains("opened (")) << "the drag opened the notch instead of the picker";
}

TEST_F(PanelDragProgram, AWindowDraggedOntoTheNotchAndReleasedAwayFromThePickerStaysWhereTheWindowManagerPutIt)
{
    ASSERT_TRUE(startDragging());
    m_program.forgetLog();
    const QPoint away(600, 500);
    ASSERT_TRUE(releaseAt(away));
    EXPECT_TRUE(m_program.logged("closed")) << m_program.log().toStdString();

    // Where the drag left it: the title bar's grip under the pointer.
    const QPoint expected = away - m_gripOffset;
    std::optional<QRect> frame;
    EXPECT_TRUE(waitUntil(
        [&] {
            frame = activeFrame(xvfb);
            return frame && (frame->topLeft() - expected).manhattanLength() <= 4;
        },
        15000))
        << frameText(frame) << " expected at " << expected.x() << "," << expected.y() << m_program.log().toStdString();
    // Still there once the drag is surely forgotten: nothing moved it afterwards.
    const std::optional<QRect> settled = frame;
    ASSERT_FALSE(waitUntil([&] { return m_program.log().contains("snapped window"); }, 1000));
    EXPECT_EQ(activeFrame(xvfb), settled);
    EXPECT_FALSE(m_program.log().contains("opened (")) << m_program.log().toStdString();
}

TEST_F(PanelProgram, TheOpenedNotchTakesTheKeyboardOnAClickAndGivesItBackWhenItCloses)
{
    ASSERT_TRUE(xvfb.isRunning());
    ASSERT_TRUE(xvfb.startWindowManager());
    QProcess xterm;
    const QByteArray terminal = startActiveTerminal(xterm);
    ASSERT_FALSE(terminal.isEmpty());
    ASSERT_TRUE(startProgram()) << m_program.log().toStdString();

    ASSERT_TRUE(xdotool({QStringLiteral("mousemove"), QStringLiteral("720"), QStringLiteral("10")}));
    ASSERT_TRUE(m_program.logged("opened (nook)")) << m_program.log().toStdString();
    EXPECT_EQ(active(), terminal) << "opening alone takes nothing";
    QByteArray panel;
    ASSERT_EQ(xvfb.run(QStringLiteral("xdotool"),
                  {QStringLiteral("search"), QStringLiteral("--name"), QStringLiteral("Quillbeam notch")}, &panel),
        0);
    // A person clicks into the notch once it has opened, and again if the click landed while
    // a starved machine had not yet grown the notch's clickable outline to the pointer.
    EXPECT_TRUE(waitUntil(
        [&] {
            xdotool({QStringLiteral("sleep"), QStringLiteral("0.5"), QStringLiteral("mousemove"), QStringLiteral("720"),
                QStringLiteral("40"), QStringLiteral("click"), QStringLiteral("1")});
            return waitUntil([&] { return active() == panel.trimmed(); }, 2000);
        },
        20000));

    m_program.forgetLog();
    ASSERT_TRUE(xdotool({QStringLiteral("mousemove"), QStringLiteral("720"), QStringLiteral("800")}));
    ASSERT_TRUE(m_program.logged("closed")) << m_program.log().toStdString();
    EXPECT_TRUE(waitUntil([&] { return active() == terminal; })) << m_program.log().toStdString();

    xterm.terminate();
    xterm.waitForFinished(3000);
}

TEST_F(PanelProgram, TheWindowKeepsItsWholeShapeExactlyWhileACompositorRunsEvenOneStartingOrStoppingLater)
{
    ASSERT_TRUE(xvfb.isRunning());
    XScreenClient client(xvfb.display(), 0);
    ASSERT_TRUE(client.isConnected());
    ASSERT_TRUE(client.claimCompositorSelection());
    ASSERT_TRUE(client.takeOverWindows());
    ASSERT_TRUE(startProgram()) << m_program.log().toStdString();
    std::optional<bool> shaped;
    ASSERT_TRUE(waitUntil([&] { return (shaped = client.boundingShaped("Quillbeam notch")).has_value(); }));
    EXPECT_FALSE(*shaped);

    // The compositor stops: the strip would show black, so only the notch stays visible.
    client.releaseCompositorSelection();
    EXPECT_TRUE(waitUntil([&] { return client.boundingShaped("Quillbeam notch") == true; }, 15000))
        << m_program.log().toStdString();
    // One starts again: real transparency again, once it has taken the windows over.
    ASSERT_TRUE(client.claimCompositorSelection());
    ASSERT_TRUE(client.takeOverWindows());
    EXPECT_TRUE(waitUntil([&] { return client.boundingShaped("Quillbeam notch") == false; }, 15000))
        << m_program.log().toStdString();
}

} // namespace
