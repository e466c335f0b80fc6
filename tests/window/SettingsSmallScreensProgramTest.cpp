// The settings window on the smallest screens people use, in the real program under a private X
// server with a window manager: at 2× on 1280×720 and at 1.5× and 2× on 1024×600 the program's
// own layout check reads every page whole (no text cut or over another, nothing cut that no
// scroll bar brings in), and the last control of a page wider than its window is reached and
// used with the pointer alone: the page's sideways scroll bar and a plain mouse wheel.
#include "ProgramDriver.h"
#include "core/SettingsPane.h"

namespace {

struct SmallScreen
{
    QSize size;
    const char *scale;
};

class SmallScreenSettings : public ProgramDriver
{
protected:
    explicit SmallScreenSettings(const SmallScreen &screen)
        : ProgramDriver(screen.size)
        , m_screen(screen)
    {
    }

    qreal scale() const { return QString::fromLatin1(m_screen.scale).toDouble(); }

    void startScaled(const QByteArray &preferences = {})
    {
        QProcessEnvironment scaled;
        scaled.insert(QStringLiteral("QT_SCALE_FACTOR"), QString::fromLatin1(m_screen.scale));
        start(preferences, scaled);
    }

    QString screenName() const
    {
        return QStringLiteral("%1x%2-%3")
            .arg(m_screen.size.width())
            .arg(m_screen.size.height())
            .arg(QString::fromLatin1(m_screen.scale));
    }

    // The program's layout report of the settings window as it is now ("pane …", "faults: N", …).
    QString settingsLayout()
    {
        program.forgetLog();
        send(QStringLiteral("settings-layout"));
        if (!program.logged("\nend of settings layout\n", 5000))
            return {};
        const QString log = QString::fromUtf8(program.log());
        const qsizetype to = log.lastIndexOf(QLatin1String("\nend of settings layout"));
        const qsizetype from = log.lastIndexOf(QLatin1String("settings layout\n"), to) + 16;
        return log.mid(from, to - from);
    }

    // The report of `pane` once the window has settled: two reports in a row alike.
    QString settledLayout(const QString &pane)
    {
        QString last;
        QString now;
        waitUntil(
            [&] {
                last = now;
                now = settingsLayout();
                return now.startsWith(QStringLiteral("pane %1 ").arg(pane)) && now == last;
            },
            RunningProgram::kWaitMs);
        return now;
    }

    // The program's own picture of the settings window, kept under `name`.
    void keepSettingsShot(const QString &name)
    {
        program.forgetLog();
        send(QStringLiteral("settings-shot"));
        if (!program.logged("settings shot -> "))
            return;
        const QString log = QString::fromUtf8(program.log());
        const qsizetype from = log.indexOf(QLatin1String("settings shot -> ")) + 17;
        const QString path = log.mid(from, log.indexOf(QLatin1Char('\n'), from) - from).trimmed();
        keep(QImage(path), name);
    }

    // A widget of the settings window's tree, on the screen in pixels.
    QRect onScreen(const QRectF &points, QPoint client) const
    {
        return QRectF(points.topLeft() * scale(), points.size() * scale()).toAlignedRect().translated(client);
    }

    // Presses on `from`, moves to `to` and lets go there, as a hand on a mouse would.
    bool drag(QPoint from, QPoint to)
    {
        const QPoint half = (from + to) / 2;
        return xdotool({QStringLiteral("mousemove"), QString::number(from.x()), QString::number(from.y()),
            QStringLiteral("sleep"), QStringLiteral("0.2"), QStringLiteral("mousedown"), QStringLiteral("1"),
            QStringLiteral("mousemove"), QString::number(half.x()), QString::number(half.y()), QStringLiteral("sleep"),
            QStringLiteral("0.1"), QStringLiteral("mousemove"), QString::number(to.x()), QString::number(to.y()),
            QStringLiteral("sleep"), QStringLiteral("0.2"), QStringLiteral("mouseup"), QStringLiteral("1")});
    }

private:
    SmallScreen m_screen;
};

class EveryPageOnASmallScreen : public SmallScreenSettings, public ::testing::WithParamInterface<SmallScreen>
{
protected:
    EveryPageOnASmallScreen()
        : SmallScreenSettings(GetParam())
    {
    }
};

} // namespace

TEST_P(EveryPageOnASmallScreen, ReadsWholeToTheLayoutCheck)
{
    startScaled();
    ASSERT_FALSE(openSettings(QStringLiteral("settings-pane-general")).isEmpty()) << program.log().toStdString();
    for (const SettingsPane &pane : SettingsPane::allCases()) {
        SCOPED_TRACE(pane.rawValue().toStdString());
        send(QStringLiteral("settings-pane-") + pane.rawValue());
        const QString report = settledLayout(pane.rawValue());
        keepSettingsShot(QStringLiteral("settings-small-%1-%2").arg(screenName(), pane.rawValue()));
        ASSERT_FALSE(report.isEmpty()) << program.log().toStdString();
        EXPECT_TRUE(report.contains(QLatin1String("\nfaults: 0\n"))) << report.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Screens, EveryPageOnASmallScreen,
    ::testing::Values(SmallScreen {QSize(1280, 720), "2"}, SmallScreen {QSize(1024, 600), "1.5"},
        SmallScreen {QSize(1024, 600), "2"}),
    [](const ::testing::TestParamInfo<SmallScreen> &info) {
        return QStringLiteral("At%1x%2Times%3")
            .arg(info.param.size.width())
            .arg(info.param.size.height())
            .arg(QString::fromLatin1(info.param.scale).replace(QLatin1Char('.'), QLatin1Char('_')))
            .toStdString();
    });

namespace {

class PointerOnASmallScreen : public SmallScreenSettings
{
protected:
    PointerOnASmallScreen()
        : SmallScreenSettings(SmallScreen {QSize(1024, 600), "2"})
    {
    }

    // The page's own scroll bar along `axis` (the sidebar, left of the page, has one of its own).
    static std::optional<QRectF> pageBar(const QList<TreeNode> &nodes, Qt::Orientation axis)
    {
        for (const TreeNode &node : nodes) {
            const bool across = node.rect.width() > node.rect.height();
            if (node.name == QLatin1String("QScrollBar") && node.rect.left() >= 232
                && across == (axis == Qt::Horizontal))
                return node.rect;
        }
        return std::nullopt;
    }

    static std::optional<QRectF> last(const QList<TreeNode> &nodes, const QString &name)
    {
        std::optional<QRectF> found;
        for (const TreeNode &node : nodes) {
            if (node.name == name)
                found = node.rect;
        }
        return found;
    }
};

} // namespace

TEST_F(PointerOnASmallScreen, ItsSidewaysBarAndAPlainWheelBringTheLastControlOfAPageCutOnTheRightIntoReachAndItIsUsed)
{
    startScaled();
    const QString window = openSettings(QStringLiteral("settings-pane-snapping"));
    ASSERT_FALSE(window.isEmpty()) << program.log().toStdString();
    const std::optional<QPoint> client = clientOrigin(window);
    ASSERT_TRUE(client);
    // Where the page shows what it holds: left of its upright bar, above its sideways one.
    const auto shownArea = [](const QList<TreeNode> &nodes) {
        const QRectF across = *pageBar(nodes, Qt::Horizontal);
        const QRectF upright = *pageBar(nodes, Qt::Vertical);
        return QRectF(QPointF(232, 0), QPointF(upright.left(), across.top()));
    };
    // The page's last control: the recorder of its hot key.
    const QString control = QStringLiteral("HotKeyRecorderButton");
    const auto laidOut = [&](const QList<TreeNode> &tree) {
        return pageBar(tree, Qt::Horizontal) && pageBar(tree, Qt::Vertical) && last(tree, control);
    };
    QList<TreeNode> nodes = settingsTree(laidOut);
    ASSERT_TRUE(pageBar(nodes, Qt::Horizontal)) << "the page has no sideways scroll bar";
    ASSERT_TRUE(laidOut(nodes));
    ASSERT_FALSE(shownArea(nodes).contains(*last(nodes, control))) << "the page's last control is in view already";

    // The sideways bar's handle dragged from its start to past the bar's far end, then the plain
    // wheel turned over the page a notch at a time until the control shows whole.
    const QRect across = onScreen(*pageBar(nodes, Qt::Horizontal), *client);
    ASSERT_TRUE(drag(QPoint(across.left() + int(10 * scale()), across.center().y()),
        QPoint(std::min(across.right() + across.width() / 2, 1023), across.center().y())));
    nodes = settingsTree(laidOut);
    ASSERT_TRUE(laidOut(nodes));
    const QPoint overPage = onScreen(shownArea(nodes), *client).center();
    for (int notch = 0; notch < 40 && !shownArea(nodes).contains(*last(nodes, control)); ++notch) {
        ASSERT_TRUE(xdotool({QStringLiteral("mousemove"), QString::number(overPage.x()), QString::number(overPage.y()),
            QStringLiteral("click"), QStringLiteral("5")}));
        nodes = settingsTree(laidOut);
    }
    keep(screenshot(), QStringLiteral("settings-small-pointer-scrolled"));
    ASSERT_TRUE(laidOut(nodes));
    ASSERT_TRUE(shownArea(nodes).contains(*last(nodes, control)))
        << "the bar and the wheel did not bring it whole into view";

    // A click on it is the control's: it waits for the new key combination.
    ASSERT_TRUE(clickAt(onScreen(*last(nodes, control), *client).center()));
    EXPECT_TRUE(waitUntil([&] { return settingsLayout().contains(QLatin1String("Press a")); }))
        << settingsLayout().toStdString();
}
