// The settings window as a person uses it, in the real program under a private X server with
// a window manager: it comes back when minimised, the keyboard walks it without quitting by
// accident, a refused switch shows what holds, hand edits of the preferences reach it and the
// notch, a reset keeps the first run done, and it fits a small screen.
#include "ProgramDriver.h"

#include <QJsonDocument>
#include <QSaveFile>

namespace {

bool isWhite(QRgb pixel)
{
    return qRed(pixel) > 235 && qGreen(pixel) > 235 && qBlue(pixel) > 235;
}

// A switch's picture: the white knob at the trailing end is on, at the leading end off.
std::optional<bool> switchShows(const QImage &shot, const QRect &rect)
{
    if (shot.isNull() || !shot.rect().contains(rect))
        return std::nullopt;
    const int y = rect.center().y();
    const bool leading = isWhite(shot.pixel(rect.left() + 8, y));
    const bool trailing = isWhite(shot.pixel(rect.right() - 8, y));
    if (leading == trailing)
        return std::nullopt; // moving
    return trailing;
}

class SettingsWindowUse : public ProgramDriver
{
protected:
    SettingsWindowUse() = default;
    explicit SettingsWindowUse(QSize screen)
        : ProgramDriver(screen)
    {
    }

    std::optional<int> clientHeight(const QString &window)
    {
        QByteArray info;
        if (xvfb.run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), window}, &info) != 0)
            return std::nullopt;
        const qsizetype at = info.indexOf("Height:");
        return at < 0 ? std::nullopt : std::optional<int>(info.mid(at + 7).trimmed().split('\n').front().toInt());
    }

    QString windowNamed(const QString &name)
    {
        QByteArray ids;
        xvfb.run(QStringLiteral("xdotool"),
            {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"), name}, &ids);
        return QString::fromLatin1(ids.trimmed().split('\n').first());
    }

    bool keys(const QStringList &names)
    {
        QStringList arguments {QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("80")};
        return xdotool(arguments + names);
    }

    // Each shown switch of the window, on the screen.
    QList<QRect> switchesOnScreen(const QString &window, int atLeast)
    {
        const auto origin = clientOrigin(window);
        if (!origin)
            return {};
        const QList<TreeNode> nodes = settingsTree([&](const QList<TreeNode> &tree) {
            return std::count_if(tree.begin(), tree.end(), [](const TreeNode &n) { return n.name == "PillSwitch"; })
                >= atLeast;
        });
        QList<QRect> rects;
        for (const TreeNode &node : nodes) {
            if (node.name == QLatin1String("PillSwitch"))
                rects << node.rect.toRect().translated(*origin);
        }
        return rects;
    }

    bool waitForSwitch(const QRect &rect, bool on)
    {
        return waitUntil([&] { return switchShows(screenshot(), rect) == on; }, RunningProgram::kWaitMs);
    }

    QString preferencesPath() const { return home() + QStringLiteral("/config/quillbeam/com.quillbeam.app.json"); }

    // Replaces the preferences file as an editor saving it would, with `key` set to `value`.
    bool handEdit(const QString &key, const QJsonValue &value)
    {
        QJsonObject object = preferences();
        object.insert(key, value);
        QSaveFile file(preferencesPath());
        return file.open(QIODevice::WriteOnly) && file.write(QJsonDocument(object).toJson()) > 0 && file.commit();
    }

    bool stillRuns()
    {
        if (!program.cpuSeconds())
            return false;
        program.forgetLog();
        send(QStringLiteral("settings-tree"));
        return program.logged("settings tree\n");
    }
};

enum class Way { debugChannel, gear };

class MinimisedSettings : public SettingsWindowUse, public ::testing::WithParamInterface<Way>
{
};

// The window's _NET_WM_STATE names it hidden (minimised).
bool isHidden(XvfbSession &xvfb, const QString &window)
{
    QByteArray state;
    xvfb.run(QStringLiteral("xprop"), {QStringLiteral("-id"), window, QStringLiteral("_NET_WM_STATE")}, &state);
    return state.contains("_NET_WM_STATE_HIDDEN");
}

} // namespace

TEST_P(MinimisedSettings, ComeBackRestoredRaisedAndActive)
{
    start();
    const QString window = openSettings();
    ASSERT_FALSE(window.isEmpty()) << program.log().toStdString();
    ASSERT_TRUE(xdotool({QStringLiteral("windowminimize"), QStringLiteral("--sync"), window}));
    ASSERT_TRUE(waitUntil([&] { return settingsWindow().isEmpty() && isHidden(xvfb, window); }));

    if (GetParam() == Way::debugChannel) {
        send(QStringLiteral("settings"));
    } else {
        // The pointer comes from below, off the window, to the notch.
        ASSERT_TRUE(pointTo(QPoint(kScreenWidth / 2, 400)));
        ASSERT_TRUE(openSettingsFromGear()) << program.log().toStdString();
    }
    EXPECT_TRUE(waitUntil([&] {
        return settingsWindow() == window && !isHidden(xvfb, window) && activeWindow() == window;
    })) << program.log().toStdString();
    keep(screenshot(), QStringLiteral("settings-unminimised-%1").arg(int(GetParam())));
}

INSTANTIATE_TEST_SUITE_P(Ways, MinimisedSettings, ::testing::Values(Way::debugChannel, Way::gear),
    [](const ::testing::TestParamInfo<Way> &info) {
        return std::string(info.param == Way::debugChannel ? "FromTheDebugChannel" : "FromTheGear");
    });

TEST_F(SettingsWindowUse, TheKeyboardWalksTheWindowAndQuitsOnlyWhenAsked)
{
    start();
    const QString window = openSettings();
    ASSERT_FALSE(window.isEmpty()) << program.log().toStdString();
    const auto origin = clientOrigin(window);
    const auto height = clientHeight(window);
    ASSERT_TRUE(origin && height);
    const QRect page(*origin + QPoint(260, 40), QSize(600, 80));
    const QRect quit(*origin + QPoint(0, *height - 48), QSize(232, 48));

    // Each Tab shows where the focus went.
    const QImage fresh = screenshot();
    ASSERT_FALSE(showsFocusRing(fresh, quit));
    QImage before = fresh;
    for (int tab = 0; tab < 3; ++tab) {
        SCOPED_TRACE(tab);
        ASSERT_TRUE(keys({QStringLiteral("Tab")}));
        EXPECT_TRUE(waitUntil([&] { return screenshot() != before; })) << "a Tab changed no pixel";
        before = screenshot();
    }
    // Tab, Tab, Space from the fresh window never quits; Space takes the focused row's page.
    ASSERT_TRUE(keys({QStringLiteral("space")}));
    EXPECT_TRUE(waitUntil([&] { return screenshot().copy(page) != fresh.copy(page); })) << "the page did not change";
    keep(screenshot(), QStringLiteral("settings-keyboard-page"));
    EXPECT_TRUE(stillRuns());

    // On through the rows into the page, then back round to the end of the walk: Quit, whose
    // ring shows, and which asks before it quits.
    for (int tab = 0; tab < 14; ++tab)
        ASSERT_TRUE(keys({QStringLiteral("Tab")}));
    bool onQuit = false;
    for (int back = 0; back < 40 && !onQuit; ++back) {
        ASSERT_TRUE(keys({QStringLiteral("shift+Tab")}));
        onQuit = waitUntil([&] { return showsFocusRing(screenshot(), quit); }, 300);
    }
    ASSERT_TRUE(onQuit) << "no ring on Quit";
    keep(screenshot(), QStringLiteral("settings-keyboard-quit-focused"));
    ASSERT_TRUE(keys({QStringLiteral("space")}));
    QString question;
    ASSERT_TRUE(waitUntil([&] {
        question = windowNamed(QStringLiteral("Quit Quillbeam?"));
        return !question.isEmpty() && activeWindow() == question;
    })) << program.log().toStdString();
    keep(screenshot(), QStringLiteral("settings-keyboard-quit-question"));
    ASSERT_TRUE(keys({QStringLiteral("Escape")}));
    EXPECT_TRUE(waitUntil([&] { return windowNamed(QStringLiteral("Quit Quillbeam?")).isEmpty(); }));
    EXPECT_TRUE(stillRuns()) << "Escape answered the question";
    EXPECT_FALSE(settingsWindow().isEmpty());
}

// Neither the session's screen saver nor logind is on the buses the program sees.
TEST_F(SettingsWindowUse, AKeepAwakeSwitchNobodyHonoursStaysDrawnOff)
{
    QProcessEnvironment noLogind;
    noLogind.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), bus.address());
    start({}, noLogind);
    const QString window = openSettings(QStringLiteral("settings-pane-general"));
    ASSERT_FALSE(window.isEmpty()) << program.log().toStdString();
    // Tall enough to show the System card without scrolling.
    ASSERT_TRUE(xdotool({QStringLiteral("windowsize"), QStringLiteral("--sync"), window, QStringLiteral("960"),
        QStringLiteral("840")}));
    // Open on Hover, Haptic Feedback, Show Tray Icon, Launch at Login, Show on All Displays,
    // then Keep Computer Awake.
    const QList<QRect> switches = switchesOnScreen(window, 6);
    ASSERT_GE(switches.size(), 6);
    const QRect awake = switches.at(5);
    ASSERT_TRUE(waitForSwitch(awake, false));
    ASSERT_TRUE(clickAt(awake.center()));
    // Past the knob's spring, it is still off.
    ASSERT_TRUE(stillRuns());
    EXPECT_TRUE(waitForSwitch(awake, false));
    EXPECT_EQ(switchShows(screenshot(), awake), false);
    keep(screenshot(), QStringLiteral("settings-keep-awake-refused"));
    EXPECT_FALSE(preferences().value(QStringLiteral("keepAwakeEnabled")).toBool());
}

TEST_F(SettingsWindowUse, HandEditsOfThePreferencesReachTheOpenWindowAndTheNotch)
{
    start();
    const QString window = openSettings(QStringLiteral("settings-pane-appearance"));
    ASSERT_FALSE(window.isEmpty()) << program.log().toStdString();
    // The Appearance page's switches, in order, with their factory values.
    const struct
    {
        const char *key;
        bool factory;
    } table[] = {
        {"alwaysShowTabs", true},
        {"showSettingsIconInNotch", true},
        {"showDividers", true},
        {"albumArtTint", true},
    };
    const QList<QRect> switches = switchesOnScreen(window, 6);
    ASSERT_GE(switches.size(), 6);
    const int index[] = {0, 1, 2, 4}; // Liquid Glass is the fourth switch
    for (int i = 0; i < int(std::size(table)); ++i) {
        SCOPED_TRACE(table[i].key);
        const QRect rect = switches.at(index[i]);
        ASSERT_TRUE(waitForSwitch(rect, table[i].factory));
        ASSERT_TRUE(handEdit(QString::fromLatin1(table[i].key), !table[i].factory));
        EXPECT_TRUE(waitForSwitch(rect, !table[i].factory));
        ASSERT_TRUE(handEdit(QString::fromLatin1(table[i].key), table[i].factory));
        EXPECT_TRUE(waitForSwitch(rect, table[i].factory));
    }

    // The notch follows too: without its gear, its header holds one button fewer.
    ASSERT_TRUE(pointTo(QPoint(kScreenWidth / 2, 400)));
    const auto headerButtons = [&] {
        const QList<Placed> placed = views();
        return std::count_if(placed.begin(), placed.end(), [](const Placed &v) { return v.name == "StyledButton"; });
    };
    program.forgetLog();
    ASSERT_TRUE(pointTo(QPoint(kScreenWidth / 2, 10)));
    ASSERT_TRUE(program.logged("opened (nook)")) << program.log().toStdString();
    const auto withGear = headerButtons();
    ASSERT_TRUE(handEdit(QStringLiteral("showSettingsIconInNotch"), false));
    EXPECT_TRUE(waitUntil([&] { return headerButtons() == withGear - 1; })) << program.log().toStdString();
}

TEST_F(SettingsWindowUse, ResetAllSettingsKeepsTheFirstRunDoneUntilTheNextLaunch)
{
    start();
    const QString window = openSettings(QStringLiteral("settings-pane-about"));
    ASSERT_FALSE(window.isEmpty()) << program.log().toStdString();
    ASSERT_TRUE(xdotool({QStringLiteral("windowsize"), QStringLiteral("--sync"), window, QStringLiteral("960"),
        QStringLiteral("840")}));
    const auto origin = clientOrigin(window);
    ASSERT_TRUE(origin);
    // The page's last two buttons: Reset All Settings… and Quit Quillbeam.
    const QList<TreeNode> nodes = settingsTree([](const QList<TreeNode> &tree) {
        return std::count_if(tree.begin(), tree.end(), [](const TreeNode &n) { return n.name == "StyledButton"; }) >= 2;
    });
    QList<QRect> buttons;
    for (const TreeNode &node : nodes) {
        if (node.name == QLatin1String("StyledButton"))
            buttons << node.rect.toRect().translated(*origin);
    }
    ASSERT_GE(buttons.size(), 2);
    ASSERT_TRUE(clickAt(buttons.at(buttons.size() - 2).center()));
    QString question;
    ASSERT_TRUE(waitUntil([&] {
        question = windowNamed(QStringLiteral("Reset all settings?"));
        return !question.isEmpty() && activeWindow() == question;
    })) << program.log().toStdString();
    // Cancel has the focus first; the next is Reset.
    ASSERT_TRUE(keys({QStringLiteral("Tab"), QStringLiteral("space")}));
    ASSERT_TRUE(waitUntil([&] { return !preferences().contains(QStringLiteral("hasSeenWelcome")); }))
        << "the reset did not run";
    EXPECT_FALSE(preferences().contains(QStringLiteral("lastSeenVersion")));
    EXPECT_TRUE(preferences().value(QStringLiteral("openOnHover")).toBool()) << "written back as shipped";

    // The notch opens on the Nook, not on the first-run tour.
    ASSERT_TRUE(pointTo(QPoint(kScreenWidth / 2, 400)));
    program.forgetLog();
    ASSERT_TRUE(pointTo(QPoint(kScreenWidth / 2, 10)));
    EXPECT_TRUE(program.logged("opened (nook)")) << program.log().toStdString();
    keep(screenshot(), QStringLiteral("settings-reset-then-nook"));
}

namespace {

class SmallScreenSettings : public SettingsWindowUse
{
protected:
    SmallScreenSettings()
        : SettingsWindowUse(QSize(1024, 600))
    {
    }
};

} // namespace

TEST_F(SmallScreenSettings, TheWindowWithItsTitleBarFitsTheScreen)
{
    start();
    const QString window = openSettings();
    ASSERT_FALSE(window.isEmpty()) << program.log().toStdString();
    // The frame (title bar included) within the screen, the Quit row inside the client area.
    const auto frameFits = [&] {
        QByteArray info;
        QByteArray extents;
        if (xvfb.run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), window}, &info) != 0
            || xvfb.run(QStringLiteral("xprop"), {QStringLiteral("-id"), window, QStringLiteral("_NET_FRAME_EXTENTS")},
                   &extents)
                != 0)
            return false;
        const auto field = [&](const char *label) {
            const qsizetype at = info.indexOf(label);
            return at < 0 ? -1 : info.mid(at + qsizetype(qstrlen(label))).trimmed().split('\n').front().toInt();
        };
        const QList<QByteArray> sides = extents.mid(extents.indexOf('=') + 1).trimmed().split(',');
        if (sides.size() != 4)
            return false;
        const int top = field("Absolute upper-left Y:") - sides.at(2).trimmed().toInt();
        const int bottom = field("Absolute upper-left Y:") + field("Height:") + sides.at(3).trimmed().toInt();
        return top >= 0 && bottom <= 600 && field("Height:") >= 520;
    };
    EXPECT_TRUE(waitUntil(frameFits)) << program.log().toStdString();
    // Drawn whole: the Quit row's red icon shows at the foot of the sidebar.
    const auto origin = clientOrigin(window);
    const auto height = clientHeight(window);
    ASSERT_TRUE(origin && height);
    const QRect quitIcon(*origin + QPoint(18, *height - 38), QSize(22, 22));
    EXPECT_TRUE(waitUntil([&] {
        const QImage shot = screenshot();
        for (int y = quitIcon.top(); y <= quitIcon.bottom(); ++y) {
            for (int x = quitIcon.left(); x <= quitIcon.right(); ++x) {
                const QRgb p = shot.pixel(x, y);
                if (qRed(p) > 200 && qGreen(p) < 110 && qBlue(p) < 110)
                    return true;
            }
        }
        return false;
    })) << "the Quit row is not drawn";
    keep(screenshot(), QStringLiteral("settings-small-screen"));
}
