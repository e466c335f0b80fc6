// The window-snap hot key in the real program under a private X server with a window manager:
// after Reset All the key the settings show is the one that acts, not the one stored at start.
#include "ProgramDriver.h"

namespace {

class SnapHotKeyProgram : public ProgramDriver
{
protected:
    QString windowNamed(const QString &name)
    {
        QByteArray ids;
        xvfb.run(QStringLiteral("xdotool"),
            {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"), name}, &ids);
        return QString::fromLatin1(ids.trimmed().split('\n').first());
    }

    bool keys(const QStringList &names)
    {
        return xdotool(QStringList {QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("80")} + names);
    }

    // An xterm, made the active window: the hot key acts on the window in front.
    bool activate(const QString &window)
    {
        return xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), window})
            && waitUntil([&] { return activeWindow() == window; }, RunningProgram::kWaitMs);
    }
};

} // namespace

TEST_F(SnapHotKeyProgram, AfterResetAllTheShownKeyIsTheOneThatActs)
{
    // Stored before this start: Control-Option-D.
    start(",\"snapHotKeyCode\":2,\"snapHotKeyLabel\":\"\u2303\u2325D\"");
    QProcess xterm;
    xterm.setProcessEnvironment(xvfb.environment());
    xterm.start(QStringLiteral("xterm"), {QStringLiteral("-geometry"), QStringLiteral("60x15+300+300")});
    ASSERT_TRUE(xterm.waitForStarted());
    QString terminal;
    ASSERT_TRUE(waitUntil([&] { return !(terminal = windowNamed(QStringLiteral("^xterm$"))).isEmpty(); }));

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
    ASSERT_TRUE(waitUntil([&] { return preferences().value(QStringLiteral("snapHotKeyCode")).toInt() == 1; }))
        << "the reset did not run";
    // What the settings show now: Control-Option-S.
    EXPECT_EQ(preferences().value(QStringLiteral("snapHotKeyLabel")).toString(), QStringLiteral("\u2303\u2325S"));

    ASSERT_TRUE(activate(terminal));
    program.forgetLog();
    ASSERT_TRUE(keys({QStringLiteral("ctrl+alt+s")}));
    EXPECT_TRUE(program.logged("snap picker cells:")) << program.log().toStdString();
    keep(screenshot(), QStringLiteral("snap-hot-key-after-reset"));

    xterm.terminate();
    xterm.waitForFinished(3000);
}
