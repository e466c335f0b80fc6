// What each list of the Nook costs the program's main thread at 10, 1,000 and 10,000 items (or
// the list's limit): for every list and length, the real program on a private X server and
// bus of its own is started, the Nook opened and closed, and one item added. Each step prints
// the main thread's processor time until the program is quiet again and the longest it left
// its debug channel unanswered meanwhile. Flat columns down a list are the goal.
#include "support/AnswerWatch.h"
#include "support/BluezMock.h"
#include "support/CalendarFixtures.h"
#include "support/ClipboardOwner.h"
#include "support/DebugPost.h"
#include "support/FakeHttpServer.h"
#include "support/ListFill.h"
#include "support/PanelKeyboard.h"
#include "support/PrivateBus.h"
#include "support/ProgramHome.h"
#include "support/RunningProgram.h"
#include "support/StocksFixtures.h"
#include "support/ViewTree.h"
#include "support/Wait.h"
#include "support/XvfbSession.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QThread>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>

namespace {

// One run of the program with one list at one length.
class Run
{
public:
    Run()
        : m_sender(m_bus.newConnection())
    {
    }
    bool start(const QByteArray &preferences)
    {
        // The window manager hands the panel the keyboard a click asks for, as on a desktop.
        if (!m_xvfb.isRunning() || !m_bus.isRunning() || !m_xvfb.startWindowManager())
            return false;
        auto environment = programHome(home(), m_xvfb.environment(), preferences);
        if (!environment)
            return false;
        environment->insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_bus.address());
        environment->insert(QStringLiteral("QUILLBEAM_DEBUG"), QStringLiteral("1"));
        if (systemBus)
            environment->insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), systemBus->address());
        m_watch = std::make_unique<AnswerWatch>(m_xvfb.display(), m_bus.address());
        return program.start(QStringLiteral(QB_BIN_DIR "/quillbeam"), {}, *environment)
            && program.logged("Quillbeam: started\n", 120000);
    }

    QString home() const { return m_scratch.filePath(QStringLiteral("home")); }
    QString preferencesPath() const { return home() + QStringLiteral("/config/quillbeam/com.quillbeam.app.json"); }
    bool send(const QString &action) { return postDebugAction(m_sender, action); }
    AnswerWatch &watch() { return *m_watch; }

    // Waits until the main thread has used under 5 ms of processor time in 400 ms (at most a
    // minute) and an answer came after that.
    bool settle()
    {
        QElapsedTimer bound;
        bound.start();
        std::optional<double> last = program.mainThreadCpuSeconds();
        while (bound.elapsed() < 60000) {
            QDeadlineTimer pause(400);
            waitUntil([&] { return pause.hasExpired(); }, 400);
            const std::optional<double> now = program.mainThreadCpuSeconds();
            if (!now || !last)
                return false;
            if (*now - *last < 0.005)
                return m_watch->waitForFreshAnswer(120000);
            last = now;
        }
        return false;
    }

    // The opened panel's widget of this class, on the screen: from the view tree it logs.
    std::optional<QRectF> placed(const QString &widget)
    {
        program.forgetLog();
        send(QStringLiteral("tree"));
        if (!program.logged("view tree\n"))
            return std::nullopt;
        const QString log = QString::fromUtf8(program.log());
        return nth(placeViews(log.mid(log.lastIndexOf(QLatin1String("view tree\n")) + 10), QPointF()), widget);
    }

    // The opened panel's topmost widget of class `widget` within its widget of class `within`.
    std::optional<QRectF> topmostIn(const QString &widget, const QString &within)
    {
        program.forgetLog();
        send(QStringLiteral("tree"));
        if (!program.logged("view tree\n"))
            return std::nullopt;
        const QString log = QString::fromUtf8(program.log());
        const QList<Placed> views = placeViews(log.mid(log.lastIndexOf(QLatin1String("view tree\n")) + 10), QPointF());
        const std::optional<QRectF> outer = nth(views, within);
        std::optional<QRectF> found;
        for (const Placed &view : views) {
            if (outer && view.name == widget && outer->contains(view.rect) && view.rect.width() > 0
                && (!found || view.rect.top() < found->top()))
                found = view.rect;
        }
        return found;
    }

    bool xdotool(const QStringList &arguments) { return m_xvfb.run(QStringLiteral("xdotool"), arguments) == 0; }

    bool copy(const QByteArray &text) { return m_xclip.own(text); }

    bool storedHolds(const QByteArray &needle) { return ListFill::fileHolds(preferencesPath(), needle, 120000); }

    // Types `text` into the opened Nook's widget of this class, at `yOffset` points below its
    // top, and presses `keys` (Return).
    bool typeInto(
        const QString &widget, qreal yOffset, const QString &text, const QStringList &keys = {QStringLiteral("Return")})
    {
        std::optional<QRectF> place, last;
        waitUntil(
            [&] {
                // Before the panel opens, the widgets of its last opening are still listed, above
                // it; while it opens they move. Two readings alike place it.
                last = place;
                place = placed(widget);
                return place && place->width() > 0 && place->top() >= 0 && place == last;
            },
            60000);
        if (!place || place != last)
            return false;
        const QPoint at(int(place->center().x()), int(place->top() + yOffset));
        // "type" takes every argument after it as text: the Return is a call of its own.
        return clickAndTypeIntoPanel(m_xvfb, at, text) && xdotool(QStringList {QStringLiteral("key")} + keys);
    }

    XvfbSession m_xvfb;
    PrivateBus m_bus;
    QTemporaryDir m_scratch;
    RunningProgram program;
    FakeHttpServer quotes;
    // BlueZ on a system bus of the run's own, for the paired devices.
    std::unique_ptr<PrivateBus> systemBus;
    std::unique_ptr<BluezMock> bluez;

private:
    QDBusConnection m_sender;
    std::unique_ptr<AnswerWatch> m_watch;
    ClipboardOwner m_xclip {m_xvfb};
};

struct List
{
    const char *name;
    QList<int> lengths;
    std::function<QByteArray(Run &, int)> preferences;
    // Adds one item as a person would; true once the program has taken it.
    std::function<bool(Run &)> addOne;
};

// The note at each length, and a word typed into it (with the Return, within the limit).
List noteRow(const char *name, ListFill::NoteShape shape)
{
    return {name, {10, 1000, 99990},
        [shape](Run &, int n) { return ListFill::onlyShown("showNotes") + ListFill::note(n, shape); },
        [](Run &run) {
            return run.send(QStringLiteral("open-nook"))
                && run.typeInto(QStringLiteral("NotesWidget"), 30, QStringLiteral("xyzzy"))
                && run.send(QStringLiteral("close")) && run.storedHolds("xyzzy");
        }};
}

const QList<List> &lists()
{
    static const QList<List> all {
        {"clipboard entries (8,000 letters)", {10, 1000},
            [](Run &, int n) { return ListFill::onlyShown("showClipboard") + ListFill::clipboardHistory(n, 7990); },
            [](Run &run) { return run.copy("one short copy") && run.storedHolds("one short copy"); }},
        {"clipboard entries (8,000 emoji)", {10, 260},
            [](Run &, int n) {
                return ListFill::onlyShown("showClipboard")
                    + ListFill::clipboardHistory(n, 7990, QStringLiteral("\U0001F600"));
            },
            [](Run &run) { return run.copy("one short copy") && run.storedHolds("one short copy"); }},
        {"to-dos", {10, 1000, 10000},
            [](Run &, int n) { return ListFill::onlyShown("showTodo") + ListFill::todoItems(n); },
            [](Run &run) {
                return run.send(QStringLiteral("open-nook"))
                    && run.typeInto(QStringLiteral("TodoWidget"), 12, QStringLiteral("one more to-do"))
                    && run.storedHolds("one more to-do");
            }},
        {"stock symbols (stored)", {10, 1000, 10000},
            [](Run &run, int n) {
                run.quotes.setDefault(HttpResponse::json(afterHoursChart("AAPL", 189.5, 190.12)));
                return ListFill::onlyShown("showStocks") + ",\"stocksServiceURL\":\"" + run.quotes.baseUrl().toUtf8()
                    + "\"" + ListFill::stockSymbols(n);
            },
            [](Run &run) {
                return ListFill::addStockSymbolFirst(run.preferencesPath(), QStringLiteral("ADDED"))
                    && waitUntil(
                        [&] {
                            run.program.forgetLog();
                            run.send(QStringLiteral("stocks-status"));
                            return run.program.logged("symbols=ADDED,", 2000);
                        },
                        120000);
            }},
        {"tray files", {10, 1000, 10000},
            [](Run &run, int n) {
                ListFill::trayFiles(run.home() + QStringLiteral("/data"), n);
                return ListFill::onlyShown();
            },
            {}},
        {"to-dos, a wheel flick (300 steps in 1.5 s)", {10, 1000, 9000},
            [](Run &, int n) { return ListFill::onlyShown("showTodo") + ListFill::todoItems(n); },
            [](Run &run) {
                if (!run.send(QStringLiteral("open-nook")))
                    return false;
                std::optional<QRectF> list, first;
                waitUntil(
                    [&] {
                        list = run.placed(QStringLiteral("TodoWidget"));
                        first = run.placed(QStringLiteral("TodoRow"));
                        return list && first && list->top() >= 0;
                    },
                    60000);
                // Ten to-dos do not fill the list: nothing moves, and the flick is all there is.
                return list && first
                    && run.xdotool({QStringLiteral("mousemove"), QString::number(int(list->center().x())),
                        QString::number(int(list->center().y())), QStringLiteral("click"), QStringLiteral("--repeat"),
                        QStringLiteral("300"), QStringLiteral("--delay"), QStringLiteral("5"), QStringLiteral("5")});
            }},
        noteRow("the note in lines (characters)", ListFill::NoteShape::Lines),
        noteRow("the note as one paragraph (characters)", ListFill::NoteShape::OneParagraph),
        noteRow("the note as one word (characters)", ListFill::NoteShape::OneWord),
        // Full: the five letters typed are refused; a letter after a deletion at the note's end
        // is taken (the editor's cursor starts at the note's start, where nothing is deleted).
        {"the full note as one word, five keys", {100000},
            [](Run &, int n) {
                return ListFill::onlyShown("showNotes") + ListFill::note(n, ListFill::NoteShape::OneWord);
            },
            [](Run &run) {
                return run.send(QStringLiteral("open-nook"))
                    && run.typeInto(QStringLiteral("NotesWidget"), 30, QStringLiteral("bbbbb"),
                        {QStringLiteral("ctrl+End"), QStringLiteral("BackSpace")})
                    && run.xdotool({QStringLiteral("type"), QStringLiteral("c")}) && run.send(QStringLiteral("close"))
                    && run.storedHolds("ac");
            }},
        {"Bluetooth devices", {10, 1000, 10000},
            [](Run &run, int n) {
                run.systemBus = std::make_unique<PrivateBus>();
                run.bluez = std::make_unique<BluezMock>(*run.systemBus);
                run.bluez->addPairedDevices(n, QStringLiteral("10:00:00:00"), QStringLiteral("Headphones"));
                return ListFill::onlyShown("showBluetooth");
            },
            [](Run &run) {
                run.bluez->setConnected(
                    run.bluez->addPairedDevice(QStringLiteral("20:00:00:00:00:01"), QStringLiteral("Added Speaker")),
                    true);
                return waitUntil(
                    [&] {
                        run.program.forgetLog();
                        run.send(QStringLiteral("bluetooth-status"));
                        return run.program.logged("Added Speaker connected=yes", 2000);
                    },
                    120000);
            }},
        {"calendar events (today)", {10, 1000, 10000},
            [](Run &run, int n) {
                writeEventsToday(run.home() + QStringLiteral("/data/quillbeam/calendars/busy.ics"), n);
                return ListFill::onlyShown("showCalendar") + ",\"calendarShowPastEvents\":true";
            },
            [](Run &run) {
                run.program.forgetLog();
                if (!run.send(QStringLiteral("open-nook")) || !run.program.logged("opened (nook)", 120000))
                    return false;
                const int count = writeOneEventMore(run.home() + QStringLiteral("/data/quillbeam/calendars/busy.ics"));
                return count > 0
                    && run.program.logged(QStringLiteral("calendar agenda: %1 rows").arg(count).toUtf8(), 120000);
            }},
        // From the calendar's title, Tab twenty times: through the header into the agenda, then
        // from Join to Join (every seventh event has one), each brought into view.
        {"calendar events, Tab from Join to Join", {10, 1000, 10000},
            [](Run &run, int n) {
                writeEventsToday(run.home() + QStringLiteral("/data/quillbeam/calendars/busy.ics"), n, 7);
                return ListFill::onlyShown("showCalendar") + ",\"calendarShowPastEvents\":true";
            },
            [](Run &run) {
                run.program.forgetLog();
                if (!run.send(QStringLiteral("open-nook")) || !run.program.logged("opened (nook)", 120000))
                    return false;
                std::optional<QRectF> title;
                waitUntil(
                    [&] {
                        const std::optional<QRectF> last = title;
                        title = run.topmostIn(QStringLiteral("StyledButton"), QStringLiteral("CalendarWidget"));
                        return title && title->top() >= 0 && title == last;
                    },
                    60000);
                QStringList keys {QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("50")};
                for (int i = 0; i < 20; ++i)
                    keys << QStringLiteral("Tab");
                return title && clickIntoPanel(run.m_xvfb, title->center().toPoint()) && run.xdotool(keys);
            }},
    };
    return all;
}

// "cpu ms / longest wait ms" of one step, or what went wrong.
QString measure(Run &run, const QString &phase, const std::function<bool()> &step)
{
    run.watch().reset();
    run.watch().setPhase(phase);
    const std::optional<double> before = run.program.mainThreadCpuSeconds();
    if (!step() || !run.settle())
        return QStringLiteral("failed");
    const std::optional<double> after = run.program.mainThreadCpuSeconds();
    if (!before || !after)
        return QStringLiteral("ended");
    return QStringLiteral("%1 / %2").arg(qRound((*after - *before) * 1000)).arg(run.watch().longestMs());
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList only = app.arguments().mid(1);
    std::printf("Main thread: processor ms / longest unanswered ms, per step\n");
    std::printf("%-40s %7s %18s %18s %18s\n", "list", "items", "start", "open+close Nook", "add one");
    for (const List &list : lists()) {
        if (!only.isEmpty() && !only.contains(QString::fromLatin1(list.name).section(u' ', 0, 0)))
            continue;
        for (int n : list.lengths) {
            Run run;
            QString start, openClose, add = QStringLiteral("-");
            const QByteArray preferences = list.preferences(run, n);
            {
                // The start is measured from the launch: the main thread's whole time to be quiet.
                const bool ok = run.start(preferences) && run.settle();
                const std::optional<double> cpu = run.program.mainThreadCpuSeconds();
                start = ok && cpu ? QStringLiteral("%1 / %2").arg(qRound(*cpu * 1000)).arg(run.watch().longestMs())
                                  : QStringLiteral("failed");
            }
            openClose = measure(run, QStringLiteral("open and close"), [&] {
                run.program.forgetLog();
                return run.send(QStringLiteral("open-nook")) && run.program.logged("opened (nook)", 120000)
                    && run.settle() && run.send(QStringLiteral("close")) && run.program.logged("closed", 120000);
            });
            if (list.addOne)
                add = measure(run, QStringLiteral("add one"), [&] { return list.addOne(run); });
            std::printf(
                "%-40s %7d %18s %18s %18s\n", list.name, n, qPrintable(start), qPrintable(openClose), qPrintable(add));
            std::fflush(stdout);
        }
    }
    return 0;
}
