// The real program under a private X server and session bus, driven as a person would (with
// xdotool) and through its debug channel; the settings window's view tree read back from the
// log, each shown widget with its rectangle in the window.
#pragma once

#include "support/DebugPost.h"
#include "support/PainterWarnings.h"
#include "support/PanelKeyboard.h"
#include "support/PrivateBus.h"
#include "support/ProgramHome.h"
#include "support/RenderToPng.h"
#include "support/RunningProgram.h"
#include "support/ViewTree.h"
#include "support/Wait.h"
#include "support/XvfbSession.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

// The keyboard focus ring's light accent shows somewhere in `area`.
inline bool showsFocusRing(const QImage &shot, const QRect &area)
{
    const QRect inside = area.intersected(shot.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            const QRgb p = shot.pixel(x, y);
            if (qAbs(qRed(p) - 176) < 20 && qAbs(qGreen(p) - 215) < 20 && qBlue(p) > 235)
                return true;
        }
    }
    return false;
}

class ProgramDriver : public ::testing::Test
{
protected:
    ProgramDriver() = default;
    // On a screen of another size than the usual one.
    explicit ProgramDriver(QSize screen)
        : xvfb(screen)
    {
    }

    // However a test used the program, it drew without a painter fault.
    void TearDown() override { expectNoPainterWarnings(program); }

    static constexpr quint32 kDesktopColour = 0x3366aa;
    static constexpr int kScreenWidth = 1440;

    // The program in a home of its own with `preferences` (",\"key\":value…") past the
    // first run, on the private bus, its debug channel armed; `extra` adds to its environment.
    void start(const QByteArray &preferences = {}, const QProcessEnvironment &extra = {})
    {
        ASSERT_TRUE(xvfb.isRunning());
        ASSERT_TRUE(bus.isRunning());
        ASSERT_TRUE(xvfb.startWindowManager());
        ASSERT_TRUE(paintDesktop(xvfb.display(), kDesktopColour));
        auto environment = programHome(home(), xvfb.environment(), preferences);
        ASSERT_TRUE(environment);
        environment->insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
        environment->insert(QStringLiteral("QUILLBEAM_DEBUG"), QStringLiteral("1"));
        environment->insert(extra);
        ASSERT_TRUE(program.start(QStringLiteral(QB_BIN_DIR "/quillbeam"), {}, *environment));
        ASSERT_TRUE(program.logged("Quillbeam: debug channel armed\n")) << program.log().toStdString();
    }

    // Starts the program again in the same home, over the preferences the last run left.
    void restartKeepingPreferences()
    {
        const QString file = home() + QStringLiteral("/config/quillbeam/com.quillbeam.app.json");
        QFile left(file);
        ASSERT_TRUE(left.open(QIODevice::ReadOnly));
        const QByteArray bytes = left.readAll();
        left.close();
        auto environment = programHome(home(), xvfb.environment());
        ASSERT_TRUE(environment);
        QFile again(file);
        ASSERT_TRUE(again.open(QIODevice::WriteOnly | QIODevice::Truncate));
        again.write(bytes);
        again.close();
        environment->insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
        environment->insert(QStringLiteral("QUILLBEAM_DEBUG"), QStringLiteral("1"));
        ASSERT_TRUE(program.start(QStringLiteral(QB_BIN_DIR "/quillbeam"), {}, *environment));
        ASSERT_TRUE(program.logged("Quillbeam: debug channel armed\n")) << program.log().toStdString();
    }

    // The opened panel's widgets as they are now, each placed on the screen.
    QList<Placed> views()
    {
        program.forgetLog();
        send(QStringLiteral("tree"));
        if (!program.logged("view tree\n"))
            return {};
        QList<Placed> placed;
        waitUntil([&] {
            const QString log = QString::fromUtf8(program.log());
            // The panel spans the screen's top: its content's frame is where it sits on it.
            placed = placeViews(log.mid(log.lastIndexOf(QLatin1String("view tree\n")) + 10), QPointF());
            return !placed.isEmpty();
        });
        return placed;
    }
    static std::optional<QRectF> find(const QList<Placed> &placed, const QString &name, int index = 0)
    {
        return nth(placed, name, index);
    }

    // The opened Nook's widget of this class, on the screen, once the pointer has opened it.
    std::optional<QRectF> opened(const char *widget)
    {
        std::optional<QRectF> place;
        waitUntil(
            [&] {
                pointTo(QPoint(kScreenWidth / 2, 10));
                place = find(views(), QString::fromLatin1(widget));
                return place && place->width() > 0;
            },
            RunningProgram::kWaitMs);
        return place;
    }

    // The "layout" report as the program gives it now: its faults and each section's texts (a
    // dashboard filling the Nook is one part, "<section>-dashboard").
    struct LayoutReport
    {
        QStringList faults;
        QHash<QString, QString> texts; // section → its painted texts joined by " | "
        QString whole;
    };
    LayoutReport layoutReport()
    {
        LayoutReport read;
        program.forgetLog();
        send(QStringLiteral("layout"));
        if (!program.logged("end of layout\n"))
            return read;
        const QString log = QString::fromUtf8(program.log());
        const qsizetype to = log.lastIndexOf(QLatin1String("\nend of layout"));
        const qsizetype from = log.lastIndexOf(QLatin1String("layout\n"), to);
        if (from < 0 || to < from)
            return read;
        read.whole = log.mid(from, to - from);
        if (!read.whole.startsWith(QLatin1String("layout\nfaults: "))) {
            read.faults << read.whole; // no Nook to read
            return read;
        }
        const QStringList lines = read.whole.split(QLatin1Char('\n')).mid(2);
        for (const QString &line : lines) {
            if (line.startsWith(QLatin1String("texts "))) {
                const qsizetype colon = line.indexOf(QLatin1String(": "));
                read.texts.insert(line.mid(6, colon - 6), line.mid(colon + 2));
            } else {
                read.faults << line;
            }
        }
        return read;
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
    bool clickAt(QPoint at) { return ::clickAt(xvfb, at); }

    // A click into the opened panel, once the panel has the keyboard it asked for.
    bool clickIntoPanel(QPoint at) { return ::clickIntoPanel(xvfb, at); }

    QImage screenshot()
    {
        return xvfb.grab();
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
        ASSERT_TRUE(postDebugAction(*sender, action));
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

    // Opens the notch with the pointer and clicks its gear (at the right end of the header, 8 pt
    // in and 24 pt wide, on the first row) until the settings window shows. The notch's right
    // end is read from two shots in a row that agree, so a panel still opening is not clicked.
    bool openSettingsFromGear()
    {
        program.forgetLog();
        pointTo(QPoint(kScreenWidth / 2, 10));
        if (!program.logged("opened (nook)"))
            return false;
        const auto rightEnd = [&] {
            const QImage image = screenshot();
            int right = image.isNull() ? 0 : kScreenWidth - 1;
            while (right > 0 && (image.pixel(right, 30) & 0xffffff) != 0)
                --right;
            return right;
        };
        return waitUntil(
            [&] {
                pointTo(QPoint(kScreenWidth / 2, 10));
                const int right = rightEnd();
                if (right < 1000 || right >= kScreenWidth - 1 || rightEnd() != right)
                    return false;
                clickAt(QPoint(right - 20, 12));
                return waitUntil([&] { return !settingsWindow().isEmpty(); }, 2000);
            },
            RunningProgram::kWaitMs);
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

    QString activeWindow()
    {
        QByteArray active;
        xvfb.run(QStringLiteral("xdotool"), {QStringLiteral("getactivewindow")}, &active);
        return QString::fromLatin1(active.trimmed());
    }

    // The window, shown and active, after `command` on the debug channel.
    QString openSettings(const QString &command = QStringLiteral("settings"))
    {
        send(command);
        QString window;
        waitUntil(
            [&] {
                window = settingsWindow();
                return !window.isEmpty() && activeWindow() == window;
            },
            RunningProgram::kWaitMs);
        return activeWindow() == window ? window : QString();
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
