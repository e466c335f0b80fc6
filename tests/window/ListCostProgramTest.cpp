// The real program under a private X server with each list of the Nook at its largest: it
// starts, the Nook (the tray, for its files) opens and closes, one item is added or the step a
// person takes with that list is taken (the stock symbols are also started with again), while
// a watch keeps asking the main thread for an answer: the main thread's work before any answer
// stays within half a second, whatever the list holds, and no answer waits longer than a busy
// machine explains.
#include "DebugAnswer.h"
#include "ProgramDriver.h"
#include "services/StoredKeys.h"
#include "support/AnswerWatch.h"
#include "support/BluezMock.h"
#include "support/CalendarFixtures.h"
#include "support/ClipboardOwner.h"
#include "support/FakeHttpServer.h"
#include "support/FileDragSource.h"
#include "support/ListFill.h"
#include "support/PanelKeyboard.h"
#include "support/StocksFixtures.h"

#include <QProcess>

namespace {

class ListCostProgram;

struct ListCase
{
    const char *name;
    // The preferences the program starts with (the section shown, the list filled).
    std::function<QByteArray(ListCostProgram &)> preferences;
    // Adds one item as a person would, or takes the case's step; true once the program has
    // taken it.
    std::function<bool(ListCostProgram &)> addOne;
    bool restart = false;
    // The panel opened and closed: the Nook, or the tray the files are in.
    const char *tab = "nook";
    // The start's own work counts too: the list is read as the program starts.
    bool startCounts = false;
};

class ListCostProgram : public ProgramDriver, public ::testing::WithParamInterface<ListCase>
{
public:
    using ProgramDriver::home;
    using ProgramDriver::opened;
    using ProgramDriver::send;
    using ProgramDriver::xdotool;

    QString preferencesPath() const { return home() + QStringLiteral("/config/quillbeam/com.quillbeam.app.json"); }

    // True once the preferences file holds `needle`.
    bool storedHolds(const QByteArray &needle)
    {
        return ListFill::fileHolds(preferencesPath(), needle, RunningProgram::kWaitMs);
    }

    // A copy made in another program.
    bool copy(const QByteArray &text) { return m_xclip.own(text); }

    // True once the report `action` asks for holds `text`, asking again until it does.
    bool reports(const QString &action, const QByteArray &text)
    {
        return waitUntil(
            [&] {
                program.forgetLog();
                send(action);
                return program.logged(text, 2000);
            },
            RunningProgram::kWaitMs);
    }

    // A calendar file in the program's own calendar folder.
    QString calendarFile() const { return home() + QStringLiteral("/data/quillbeam/calendars/busy.ics"); }

    // One event more in the calendar file; true once the opened Nook's agenda lists it.
    bool addEvent()
    {
        program.forgetLog();
        send(QStringLiteral("open-nook"));
        if (!program.logged("opened (nook)"))
            return false;
        const int count = writeOneEventMore(calendarFile());
        return count > 0 && program.logged(QStringLiteral("calendar agenda: %1 rows").arg(count).toUtf8());
    }

    // The opened Nook's widget of this class, once two readings in a row place it alike: a
    // click then lands where it is, not where the opening panel was.
    std::optional<QRectF> settled(const QString &widget)
    {
        std::optional<QRectF> place, last;
        waitUntil(
            [&] {
                last = place;
                place = find(views(), widget);
                return place && place->width() > 0 && place->top() >= 0 && place == last;
            },
            RunningProgram::kWaitMs);
        return place == last ? place : std::nullopt;
    }

    // The Nook opened, a click `below` the top of its widget of this class, and `text` typed there.
    bool typeInto(const QString &widget, qreal below, const QString &text)
    {
        program.forgetLog();
        send(QStringLiteral("open-nook"));
        if (!program.logged("opened (nook)"))
            return false;
        const std::optional<QRectF> place = settled(widget);
        return place && clickAndTypeIntoPanel(xvfb, QPoint(int(place->center().x()), int(place->top() + below)), text);
    }

    QString trayFolder() const { return home() + QStringLiteral("/data/quillbeam/Tray"); }

    // Another program's file `name` dragged onto the closed notch, which opens on the tray, and
    // let go over the opened panel; true once the tray folder holds it.
    bool dropOnNotch(const QString &name)
    {
        const QString file = scratch.filePath(name);
        QFile made(file);
        if (!made.open(QIODevice::WriteOnly) || made.write("dropped") < 0)
            return false;
        made.close();
        const QRect window(100, 500, 200, 200);
        const QPoint onNotch(kScreenWidth / 2, 12), onTray(kScreenWidth / 2, 60);
        program.forgetLog();
        return m_source.start(xvfb.environment(), file, window) && pointTo(window.center())
            && xdotool({QStringLiteral("mousedown"), QStringLiteral("1")}) && m_source.said("drag started")
            && glide(xvfb, window.center(), onNotch) && program.logged("opened (tray)")
            && waitUntil(
                [&] { return find(views(), QStringLiteral("FilesTrayZone")).has_value(); }, RunningProgram::kWaitMs)
            && glide(xvfb, onNotch, onTray) && xdotool({QStringLiteral("mouseup"), QStringLiteral("1")})
            && m_source.said("drag ended 1")
            && waitUntil(
                [&] { return QFile::exists(trayFolder() + QLatin1Char('/') + name); }, RunningProgram::kWaitMs);
    }

    QString storedNote() { return preferences().value(QStringLiteral("scratchNote")).toString(); }

    // The to-do list of the opened Nook turned by `steps` wheel steps down, `gapMs` apart;
    // true once the list has moved.
    bool flickOver(const QString &widget, int steps, int gapMs)
    {
        program.forgetLog();
        send(QStringLiteral("open-nook"));
        if (!program.logged("opened (nook)"))
            return false;
        const std::optional<QRectF> place = settled(widget);
        const std::optional<QRectF> list = place ? find(views(), QStringLiteral("TodoList")) : std::nullopt;
        if (!place || !list || !pointTo(place->center().toPoint())
            || !xdotool({QStringLiteral("click"), QStringLiteral("--repeat"), QString::number(steps),
                QStringLiteral("--delay"), QString::number(gapMs), QStringLiteral("5")}))
            return false;
        return waitUntil(
            [&] {
                const std::optional<QRectF> now = find(views(), QStringLiteral("TodoList"));
                return now && now->top() < list->top() - 1000;
            },
            RunningProgram::kWaitMs);
    }

    // What has the keyboard: the control's class, its place on the screen and its help text.
    struct Focused
    {
        QString name;
        QRectF place;
        QString help;
    };
    std::optional<Focused> focused()
    {
        program.forgetLog();
        send(QStringLiteral("focus"));
        if (!program.logged("focus: "))
            return std::nullopt;
        static const QRegularExpression line(
            QStringLiteral(R"(focus: (\S+) \{\{([-\d.]+), ([-\d.]+)\}, \{([-\d.]+), ([-\d.]+)\}\} ?([^\n]*)\n)"));
        const QRegularExpressionMatch read = line.match(QString::fromUtf8(program.log()));
        if (!read.hasMatch())
            return std::nullopt;
        return Focused {read.captured(1),
            QRectF(read.captured(2).toDouble(), read.captured(3).toDouble(), read.captured(4).toDouble(),
                read.captured(5).toDouble()),
            read.captured(6)};
    }

    // The agenda's event whose Join capsule has the keyboard, or -1.
    static int joinOf(const std::optional<Focused> &focus)
    {
        static const QLatin1String link("https://meet.google.com/join-");
        return focus && focus->help.startsWith(link) ? focus->help.mid(link.size()).toInt() : -1;
    }

    // One Tab; the control that has the keyboard once it is no longer `from`.
    std::optional<Focused> tab(const std::optional<Focused> &from)
    {
        std::optional<Focused> now;
        if (!xdotool({QStringLiteral("key"), QStringLiteral("Tab")}))
            return std::nullopt;
        waitUntil(
            [&] {
                now = focused();
                return now && (!from || now->help != from->help || now->place != from->place);
            },
            RunningProgram::kWaitMs);
        return now;
    }

    // The agenda of the opened Nook turned `steps` wheel steps down, then the keyboard given to
    // the Nook and Tab pressed until a Join capsule of the agenda has it (from the header, the
    // first Join made may be out of sight), then `count` times more: true when each Tab gave it
    // the next Join of the agenda (a Join every `joinEvery` events), each in view as it had the
    // keyboard.
    bool tabThroughJoins(int steps, int count, int joinEvery)
    {
        program.forgetLog();
        send(QStringLiteral("open-nook"));
        if (!program.logged("opened (nook)"))
            return false;
        const std::optional<QRectF> calendar = settled(QStringLiteral("CalendarWidget"));
        std::optional<QRectF> agenda;
        waitUntil(
            [&] { return (agenda = find(views(), QStringLiteral("EventList"))).has_value(); }, RunningProgram::kWaitMs);
        if (!calendar || !agenda || !pointTo(QPoint(int(calendar->center().x()), int(calendar->bottom()) - 10))
            || !xdotool({QStringLiteral("click"), QStringLiteral("--repeat"), QString::number(steps),
                QStringLiteral("--delay"), QStringLiteral("30"), QStringLiteral("5")})
            || !waitUntil(
                [&] {
                    const std::optional<QRectF> now = find(views(), QStringLiteral("EventList"));
                    return now && now->top() < agenda->top() - 10 * steps;
                },
                RunningProgram::kWaitMs))
            return false;
        std::optional<QRectF> month;
        for (const Placed &view : calendar ? views() : QList<Placed>()) {
            if (view.name == QLatin1String("StyledButton") && calendar->contains(view.rect) && view.rect.width() > 0
                && (!month || view.rect.top() < month->top()))
                month = view.rect;
        }
        // The month's title (back to today, as it is) takes a click but not the keyboard.
        if (!calendar || !month || !::clickIntoPanel(xvfb, month->center().toPoint()))
            return false;
        std::optional<Focused> focus;
        for (int step = 0; step < 60 && joinOf(focus) < 0; ++step)
            focus = tab(focus);
        int join = joinOf(focus);
        EXPECT_GE(join, 0) << "Tab never reached a Join";
        for (int step = 0; join >= 0 && step <= count; ++step) {
            EXPECT_TRUE(calendar->contains(focus->place))
                << "the Join of event " << join << " has the keyboard out of sight";
            if (step == count)
                return true;
            focus = tab(focus);
            EXPECT_EQ(joinOf(focus), join + joinEvery) << "after the Join of event " << join << " Tab went to "
                                                       << (focus ? focus->name.toStdString() : "nothing");
            join = joinOf(focus) == join + joinEvery ? join + joinEvery : -1;
        }
        return false;
    }

    // The stocks options in the settings window's Widgets page (the widget is the Desk's only
    // one), and `symbols` typed into their "Symbols" field with Return; true once stored.
    bool storeSymbolsInSettings(const QStringList &symbols)
    {
        send(QStringLiteral("settings-pane-widgets"));
        if (!waitUntil([&] { return !settingsWindow().isEmpty(); }, RunningProgram::kWaitMs))
            return false;
        const QString window = settingsWindow();
        std::optional<QPoint> origin;
        if (!waitUntil([&] { return (origin = clientOrigin(window)) && origin->x() >= 0; }))
            return false;
        QList<TreeNode> tree
            = settingsTree([](const QList<TreeNode> &nodes) { return nth(nodes, "DeskRow").has_value(); });
        const std::optional<QRectF> deskRow = nth(tree, QStringLiteral("DeskRow"));
        if (!deskRow || !clickAt(*origin + QPoint(int(deskRow->left() + 60), int(deskRow->center().y()))))
            return false;
        // The field, scrolled into view if the page is taller than the window: the page's first
        // line field (the sidebar's search field comes before it).
        std::optional<QRectF> field;
        const bool shown = waitUntil(
            [&] {
                tree
                    = settingsTree([](const QList<TreeNode> &nodes) { return nth(nodes, "QLineEdit", 1).has_value(); });
                field = nth(tree, QStringLiteral("QLineEdit"), 1);
                if (field && field->top() > 40 && field->bottom() < 600)
                    return true;
                xdotool({QStringLiteral("mousemove"), QString::number(origin->x() + 600),
                    QString::number(origin->y() + 300), QStringLiteral("click"), QStringLiteral("5")});
                return false;
            },
            RunningProgram::kWaitMs);
        if (!shown || !clickAt(*origin + field->center().toPoint()))
            return false;
        const QString typed = symbols.join(QStringLiteral(", "));
        return xdotool({QStringLiteral("key"), QStringLiteral("ctrl+a")}) && xdotool({QStringLiteral("type"), typed})
            && xdotool({QStringLiteral("key"), QStringLiteral("Return")})
            && ListFill::fileHolds(preferencesPath(), '"' + symbols.last().toUtf8() + '"', RunningProgram::kWaitMs);
    }

    FakeHttpServer quotes;
    // BlueZ on a system bus of the test's own, for the case that pairs devices.
    std::unique_ptr<PrivateBus> systemBus;
    std::unique_ptr<BluezMock> bluez;
    QProcessEnvironment environment;

private:
    ClipboardOwner m_xclip {xvfb};
    FileDragSource m_source;
};

// The case's name, for the test's name and its listing.
void PrintTo(const ListCase &list, std::ostream *out)
{
    *out << list.name;
}

// The note one character short of its limit, and that character typed into it.
ListCase noteCase(const char *name, ListFill::NoteShape shape)
{
    return {name,
        [shape](ListCostProgram &) {
            return ListFill::onlyShown("showNotes") + ListFill::note(int(StoredKeys::kNote.maxCharacters) - 1, shape);
        },
        [](ListCostProgram &t) {
            if (!t.typeInto(QStringLiteral("NotesWidget"), 30, QStringLiteral("b")))
                return false;
            t.send(QStringLiteral("close")); // stores the note at once
            return waitUntil([&] { return t.storedNote().contains(u'b'); }, RunningProgram::kWaitMs)
                && t.storedNote().size() == StoredKeys::kNote.maxCharacters;
        }};
}

const ListCase kCases[] = {
    {"ClipboardOfLongLetters",
        [](ListCostProgram &) { return ListFill::onlyShown("showClipboard") + ListFill::clipboardHistory(1000, 7990); },
        [](ListCostProgram &t) { return t.copy("one short copy") && t.storedHolds("one short copy"); }, false, "nook",
        true},
    {"ClipboardOfLongEmoji",
        [](ListCostProgram &) {
            return ListFill::onlyShown("showClipboard")
                + ListFill::clipboardHistory(260, 7990, QStringLiteral("\U0001F600"));
        },
        [](ListCostProgram &t) { return t.copy("one short copy") && t.storedHolds("one short copy"); }, false, "nook",
        true},
    // A setting changed beside a full history: the file of megabytes is written off the main thread.
    {"SettingChangedBesideALongClipboardHistory",
        [](ListCostProgram &) { return ListFill::onlyShown("showClipboard") + ListFill::clipboardHistory(1000, 7990); },
        [](ListCostProgram &t) {
            t.send(QStringLiteral("glass-on"));
            if (!t.storedHolds("\"liquidGlass\":true"))
                return false;
            t.send(QStringLiteral("glass-off"));
            return t.storedHolds("\"liquidGlass\":false") && t.storedHolds("\"clipboardHistory\":");
        }},
    {"StockSymbols",
        [](ListCostProgram &t) {
            t.quotes.setDefault(HttpResponse::json(afterHoursChart("AAPL", 189.5, 190.12)));
            return ListFill::onlyShown("showStocks") + ",\"stocksServiceURL\":\"" + t.quotes.baseUrl().toUtf8() + "\""
                + ListFill::stockSymbols(50000);
        },
        [](ListCostProgram &t) {
            return ListFill::addStockSymbolFirst(t.preferencesPath(), QStringLiteral("ADDED"))
                && t.reports(QStringLiteral("stocks-status"), "symbols=ADDED,");
        },
        true},
    // At its limit once the one character is typed: forty pages of short lines, the same words
    // as one paragraph (which the editor lays out whole), one word (no line can break).
    noteCase("NoteAtItsLimit", ListFill::NoteShape::Lines),
    noteCase("NoteOfOneParagraph", ListFill::NoteShape::OneParagraph),
    noteCase("NoteOfOneWord", ListFill::NoteShape::OneWord),
    // The stored list holds at most 100,000 values, eleven a task: some 9,000 tasks fill it.
    {"ToDos", [](ListCostProgram &) { return ListFill::onlyShown("showTodo") + ListFill::todoItems(9000); },
        [](ListCostProgram &t) {
            return t.typeInto(QStringLiteral("TodoWidget"), 12, QStringLiteral("one more to-do"))
                && t.xdotool({QStringLiteral("key"), QStringLiteral("Return")}) && t.storedHolds("one more to-do");
        }},
    // Fifty symbols typed into the settings' "Symbols" field: a holdings row each.
    {"StockSymbolsTypedIntoSettings",
        [](ListCostProgram &t) {
            t.quotes.setDefault(HttpResponse::json(afterHoursChart("AAPL", 189.5, 190.12)));
            return ListFill::onlyShown("showStocks") + ",\"stocksServiceURL\":\"" + t.quotes.baseUrl().toUtf8() + "\"";
        },
        [](ListCostProgram &t) {
            QStringList symbols;
            for (int i = 0; i < 50; ++i)
                symbols << QStringLiteral("T%1").arg(i);
            return t.storeSymbolsInSettings(symbols);
        }},
    // A note of one word at its limit: five letters typed are refused, and a letter typed after
    // a deletion is taken (so the five were read, and refused).
    {"KeysIntoAFullNoteOfOneWord",
        [](ListCostProgram &) {
            return ListFill::onlyShown("showNotes")
                + ListFill::note(int(StoredKeys::kNote.maxCharacters), ListFill::NoteShape::OneWord);
        },
        [](ListCostProgram &t) {
            if (!t.typeInto(QStringLiteral("NotesWidget"), 30, QStringLiteral("bbbbb"))
                || !t.xdotool({QStringLiteral("key"), QStringLiteral("ctrl+End"), QStringLiteral("BackSpace")})
                || !t.xdotool({QStringLiteral("type"), QStringLiteral("c")}))
                return false;
            t.send(QStringLiteral("close")); // stores the note at once
            return waitUntil([&] { return t.storedNote().contains(u'c'); }, RunningProgram::kWaitMs)
                && !t.storedNote().contains(u'b') && t.storedNote().size() == StoredKeys::kNote.maxCharacters;
        }},
    // Five letters typed at once into a note of one long word: each reshapes the whole word, and
    // what the editor draws and where its cursor stands take that word's glyphs as they are.
    {"LettersTypedIntoANoteOfOneLongWord",
        [](ListCostProgram &) {
            return ListFill::onlyShown("showNotes")
                + ListFill::note(int(StoredKeys::kNote.maxCharacters) - 5, ListFill::NoteShape::OneWord);
        },
        [](ListCostProgram &t) {
            if (!t.typeInto(QStringLiteral("NotesWidget"), 30, QStringLiteral("bcdef")))
                return false;
            t.send(QStringLiteral("close")); // stores the note at once
            return waitUntil([&] { return t.storedNote().contains(u'f'); }, RunningProgram::kWaitMs)
                && t.storedNote().startsWith(QLatin1String("bcdefa"))
                && t.storedNote().size() == StoredKeys::kNote.maxCharacters;
        }},
    // A fast flick of the wheel over a long to-do list: 300 steps in 1.5 s.
    {"ToDosFlickedByTheWheel",
        [](ListCostProgram &) { return ListFill::onlyShown("showTodo") + ListFill::todoItems(9000); },
        [](ListCostProgram &t) { return t.flickOver(QStringLiteral("TodoWidget"), 300, 5); }},
    {"TrayFiles",
        [](ListCostProgram &t) {
            ListFill::trayFiles(t.home() + QStringLiteral("/data"), 10000);
            return ListFill::onlyShown();
        },
        [](ListCostProgram &t) { return t.dropOnNotch(QStringLiteral("one more file.txt")); }, false, "tray"},
    {"BluetoothDevices",
        [](ListCostProgram &t) {
            t.systemBus = std::make_unique<PrivateBus>();
            t.bluez = std::make_unique<BluezMock>(*t.systemBus);
            EXPECT_TRUE(t.bluez->addPairedDevices(10000, QStringLiteral("10:00:00:00"), QStringLiteral("Headphones")));
            t.environment.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), t.systemBus->address());
            return ListFill::onlyShown("showBluetooth");
        },
        [](ListCostProgram &t) {
            t.bluez->setConnected(
                t.bluez->addPairedDevice(QStringLiteral("20:00:00:00:00:01"), QStringLiteral("Added Speaker")), true);
            return t.reports(QStringLiteral("bluetooth-status"), "Added Speaker connected=yes");
        }},
    // Tab from Join to Join through a long agenda, well past the rows made when it opened.
    {"JoinsOfALongAgendaTabbedThrough",
        [](ListCostProgram &t) {
            EXPECT_TRUE(writeEventsToday(t.calendarFile(), 10000, 7));
            return ListFill::onlyShown("showCalendar") + ",\"calendarShowPastEvents\":true";
        },
        [](ListCostProgram &t) { return t.tabThroughJoins(30, 12, 7); }},
    {"CalendarEvents",
        [](ListCostProgram &t) {
            EXPECT_TRUE(writeEventsToday(t.calendarFile(), 10000));
            return ListFill::onlyShown("showCalendar") + ",\"calendarShowPastEvents\":true";
        },
        [](ListCostProgram &t) { return t.addEvent(); }},
};

} // namespace

TEST_P(ListCostProgram, EveryAnswerComesPromptlyThroughStartOpenCloseAndAnAddition)
{
    const ListCase &list = GetParam();
    AnswerWatch watch(xvfb.display(), bus.address());
    watch.setPhase(QStringLiteral("starting"));
    ASSERT_NO_FATAL_FAILURE(start(list.preferences(*this), environment));
    watch.watchWorkOf(program.processId());
    ASSERT_TRUE(program.logged("Quillbeam: started\n")) << program.log().toStdString();
    ASSERT_TRUE(watch.waitForFreshAnswer()) << watch.longestText().toStdString();
    // What any start costs a loaded machine is not the list's: unless the list is read as the
    // program starts, the watch counts from here on.
    // (How long the answer waits then is what the loaded machine's start of any program costs.)
    if (list.startCounts) {
        EXPECT_GE(watch.longestWorkMs(), 0) << "the main thread's work was never measured";
        EXPECT_LE(watch.longestWorkMs(), DebugAnswer::kPromptMs) << watch.longestWorkText().toStdString();
    }
    watch.reset();
    watch.setPhase(QStringLiteral("showing the started program"));

    for (int round = 0; round < 2; ++round) {
        watch.setPhase(QStringLiteral("opening the %1").arg(QLatin1String(list.tab)));
        program.forgetLog();
        send(QStringLiteral("open-%1").arg(QLatin1String(list.tab)));
        ASSERT_TRUE(program.logged(QByteArray("opened (") + list.tab + ")")) << program.log().toStdString();
        ASSERT_TRUE(watch.waitForFreshAnswer()) << watch.longestText().toStdString();
        watch.setPhase(QStringLiteral("closing the %1").arg(QLatin1String(list.tab)));
        send(QStringLiteral("close"));
        ASSERT_TRUE(program.logged("closed")) << program.log().toStdString();
        ASSERT_TRUE(watch.waitForFreshAnswer()) << watch.longestText().toStdString();
    }

    watch.setPhase(QStringLiteral("adding one item"));
    ASSERT_TRUE(list.addOne(*this)) << program.log().toStdString();
    ASSERT_TRUE(watch.waitForFreshAnswer()) << watch.longestText().toStdString();

    if (list.restart) {
        // Before the second start's own cost is set aside.
        DebugAnswer::expectPromptWork(watch);
        watch.setPhase(QStringLiteral("ending"));
        ASSERT_TRUE(program.terminate());
        watch.setPhase(QStringLiteral("starting again"));
        const qsizetype asked = quotes.requests().size();
        program.forgetLog();
        ASSERT_NO_FATAL_FAILURE(restartKeepingPreferences());
        watch.watchWorkOf(program.processId());
        ASSERT_TRUE(program.logged("Quillbeam: started\n")) << program.log().toStdString();
        ASSERT_TRUE(watch.waitForFreshAnswer()) << watch.longestText().toStdString();
        watch.reset();
        // The watchlist read at every turn of the ticker held up every start here.
        watch.setPhase(QStringLiteral("quoting after the second start"));
        ASSERT_TRUE(quotes.waitForRequests(int(asked) + 1, RunningProgram::kWaitMs));
        ASSERT_TRUE(watch.waitForFreshAnswer()) << watch.longestText().toStdString();
    }
    DebugAnswer::expectPromptWork(watch);
}

INSTANTIATE_TEST_SUITE_P(Lists, ListCostProgram, ::testing::ValuesIn(kCases),
    [](const ::testing::TestParamInfo<ListCase> &info) { return std::string(info.param.name); });
