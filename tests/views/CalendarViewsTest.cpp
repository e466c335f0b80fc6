// The calendar tab: its header, day strip (layout, clicks, drags), agenda rows with their
// styling and Join button, the up-next line and the three empty states, drawn at 2×.
#include "NotchViewsFixture.h"
#include "services/CalendarController.h"
#include "support/CalendarFixtures.h"
#include "support/FakeAppLauncher.h"
#include "support/FakeCalendarStore.h"
#include "support/FakeWallClock.h"
#include "support/Wait.h"
#include "views/calendar/CalendarContent.h"
#include "views/calendar/CalendarWidget.h"
#include "views/calendar/DayStrip.h"
#include "views/calendar/EventList.h"
#include "views/calendar/EventRow.h"
#include "views/calendar/JoinButtonStyle.h"
#include "views/kit/Ink.h"
#include "views/kit/LayoutFaults.h"
#include "views/kit/RenderableScrollView.h"
#include "views/kit/StyledButton.h"
#include "views/notch/NookBody.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QKeyEvent>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>

namespace {

// Records the addresses QDesktopServices is asked to open.
class UrlRecorder : public QObject
{
    Q_OBJECT

public:
    UrlRecorder() { QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "open"); }
    ~UrlRecorder() override { QDesktopServices::unsetUrlHandler(QStringLiteral("https")); }

    QList<QUrl> opened;

public Q_SLOTS:
    void open(const QUrl &url) { opened << url; }
};

class CalendarViewsTest : public NotchViewsFixture
{
protected:
    CalendarViewsTest()
    {
        // The controller the fixture made holds the store: both go before the fake comes.
        vm.reset();
        resetSharedControllers();
        auto fake = std::make_unique<FakeCalendarStore>();
        store = fake.get();
        Platform::shared().install<CalendarStore>(std::move(fake));
        remakeViewModel();
    }
    ~CalendarViewsTest() override
    {
        store->release();
        tab.reset();
    }

    static QList<CalendarOccurrence> today()
    {
        CalendarOccurrence birthday = allDay("Anna's birthday", QDate(2026, 12, 14), "home");
        birthday.calendarColour = QColor("tomato");
        birthday.location = QStringLiteral("Garden");
        CalendarOccurrence early = occurrence("Early review", berlin(12, 14, 8), berlin(12, 14, 9));
        CalendarOccurrence standup = occurrence("Standup", berlin(12, 14, 9, 30), berlin(12, 14, 10));
        standup.calendarColour = QColor("#FF9500");
        CalendarOccurrence lunch = occurrence("Lunch", berlin(12, 14, 12, 30), berlin(12, 14, 13, 30));
        lunch.location = QStringLiteral("Canteen");
        CalendarOccurrence call = occurrence("Call with New York", berlin(12, 14, 14), berlin(12, 14, 15));
        call.url = QUrl(QStringLiteral("https://zoom.us/j/5550001"));
        call.location = QStringLiteral("Zoom");
        CalendarOccurrence later = occurrence("Planning", berlin(12, 16, 10), berlin(12, 16, 11));
        return {birthday, early, standup, lunch, call, later};
    }

    // The controller after its access request and first fetch.
    void load(bool grants = true)
    {
        store->grants = grants;
        settings().setCalendarShowPastEvents(true);
        CalendarController &calendar = vm->calendar();
        QCoreApplication::processEvents();
        ASSERT_TRUE(waitUntil([&] { return !calendar.isFetching(); }));
        clock().runDue();
        settleWidgets();
    }

    CalendarWidget &makeTab(QSize size = {340, 260})
    {
        tab = std::make_unique<CalendarWidget>(*vm);
        tab->resize(size);
        showOffscreen(*tab);
        clock().runDue();
        settleWidgets();
        return *tab;
    }

    // A drag on the strip of `dx` points, starting at its centre.
    static void drag(QWidget &strip, qreal dx)
    {
        const QPointF from = QRectF(strip.rect()).center() + QPointF(0, 20);
        const QPointF to = from + QPointF(dx, 3);
        auto send = [&](QEvent::Type type, QPointF at, Qt::MouseButtons buttons) {
            QMouseEvent event(type, at, strip.mapToGlobal(at), Qt::LeftButton, buttons, {});
            QApplication::sendEvent(&strip, &event);
        };
        send(QEvent::MouseButtonPress, from, Qt::LeftButton);
        send(QEvent::MouseMove, (from + to) / 2, Qt::LeftButton);
        send(QEvent::MouseMove, to, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, to, Qt::NoButton);
    }

    ScopedTimeZone zone {"Europe/Berlin"};
    ScopedWallClock wallClock {fixtureNow(), &clock()};
    FakeCalendarStore *store = nullptr;
    std::unique_ptr<CalendarWidget> tab;
};

} // namespace

TEST_F(CalendarViewsTest, TheTabShowsUpNextAndOngoingPastAllDayAndJoinRows)
{
    store->setEvents(today());
    load();
    CalendarWidget &widget = makeTab();
    EXPECT_EQ(widget.upNextText(), QStringLiteral("Standup \u00b7 now"));
    const QList<EventRow *> rows = widget.rows();
    ASSERT_EQ(rows.size(), 5);
    QStringList titles;
    for (EventRow *row : rows)
        titles << row->event().title;
    EXPECT_EQ(titles, (QStringList {"Anna's birthday", "Early review", "Standup", "Lunch", "Call with New York"}));

    // All day: never dimmed, never "now", the location follows.
    EXPECT_EQ(rows[0]->titleColor(), Ink::primary());
    EXPECT_EQ(rows[0]->detailText(), QStringLiteral("\u00b7 Garden"));
    EXPECT_TRUE(rows[1]->isPast());
    EXPECT_EQ(rows[1]->titleColor(), Ink::faint());
    EXPECT_TRUE(rows[2]->isOngoing());
    EXPECT_EQ(rows[2]->timeColor(), Ink::today());
    EXPECT_EQ(rows[2]->detailText(), "now");
    EXPECT_EQ(rows[3]->detailText(), QStringLiteral("\u00b7 Canteen"));
    ASSERT_NE(rows[4]->joinButton(), nullptr);
    EXPECT_EQ(rows[4]->joinButton()->toolTip(), "https://zoom.us/j/5550001");
    EXPECT_EQ(rows[3]->joinButton(), nullptr);
    EXPECT_EQ(widget.monthButton()->label().text, "Dec");
    EXPECT_TRUE(widget.monthButton()->toolTip().isEmpty());

    const QImage picture = renderToPng(widget, "calendar-tab", Qt::black);
    // The Join capsule is green where it is drawn.
    const QRect join = rows[4]->joinButton()->geometry().translated(rows[4]->mapTo(&widget, QPoint()));
    EXPECT_TRUE(near(pixelAt(picture, QPointF(join.left() + 3, join.center().y())), JoinButtonStyle::fill(), 12));
    // The up-next line is in the today colour at the top of the agenda.
    int todayInk = 0;
    for (int x = 12; x < 120; ++x)
        todayInk += near(pixelAt(picture, QPointF(x, CalendarWidget::kHeaderHeight + 6)), Ink::today(), 40) ? 1 : 0;
    EXPECT_GT(todayInk, 3);

    // From 10:00 the standup is past and the countdown names the lunch.
    clock().advance(CalendarWidget::kClockMs * 30);
    settleWidgets();
    EXPECT_EQ(widget.upNextText(), QStringLiteral("Lunch \u00b7 in 2 hr 30 min"));
    EXPECT_TRUE(widget.rows()[2]->isPast());
}

TEST_F(CalendarViewsTest, NineteenDaysCentreTodaysWideCellAndFadeTheEdges)
{
    store->setEvents(today());
    load();
    CalendarWidget &widget = makeTab({322, 150});
    DayStrip &strip = *widget.strip();
    ASSERT_EQ(strip.cells().size(), 19);
    strip.resize(200, 52);
    settleWidgets();
    const QList<DayCell *> cells = strip.cells();
    DayCell *todayCell = cells[9];
    EXPECT_TRUE(todayCell->look().isToday);
    EXPECT_TRUE(todayCell->look().isSelected);
    EXPECT_EQ(todayCell->width(), 36);
    EXPECT_EQ(todayCell->geometry().center().x() + 1, 100); // centre at the strip's middle
    EXPECT_LT(cells[0]->geometry().left(), 0); // the row starts off the strip
    EXPECT_EQ(cells[8]->width(), 28);
    EXPECT_EQ(DayCell::weekdayText(todayCell->look()), "MON");
    EXPECT_EQ(DayCell::weekdayText(cells[10]->look()), "T");
    EXPECT_EQ(todayCell->toolTip(), "5 events");
    EXPECT_EQ(cells[11]->toolTip(), "1 event");
    EXPECT_EQ(cells[10]->toolTip(), "");
    // Weekend numbers in the weekend colour, faded unless selected; today's selected number in
    // the today colour.
    EXPECT_EQ(DayCell::numberColor(cells[8]->look()).rgb(), Ink::weekend().rgb()); // Sunday 13th
    EXPECT_NEAR(DayCell::numberColor(cells[8]->look()).alphaF(), 0.85, 0.01);
    EXPECT_EQ(DayCell::numberColor(todayCell->look()), Ink::today());
    EXPECT_EQ(DayCell::dotColor(cells[10]->look()).alpha(), 0);

    const QImage picture = renderToPng(strip, "day-strip-19-days", Qt::black);
    EXPECT_EQ(picture.size(), QSize(400, 104));
    // The selected number is bright in the middle; the same ink fades towards the edges.
    auto brightest = [&](int x0, int x1) {
        int best = 0;
        for (int x = x0; x < x1; ++x) {
            for (int y = 0; y < picture.height(); ++y)
                best = qMax(best, qGray(picture.pixel(x, y)));
        }
        return best;
    };
    EXPECT_GT(brightest(180, 220), 150);
    EXPECT_LT(brightest(0, 4), brightest(24, 60));
    EXPECT_LT(brightest(396, 400), brightest(340, 376));
}

TEST_F(CalendarViewsTest, TodayIsWholeOrOutOfSightBesideTheCentredSelection)
{
    // Cells 28 wide, 4 apart, the selected one 36; the outer 6 % of the strip fade.
    const struct
    {
        const char *name;
        qreal width;
        int selected;
        int today;
        qreal offset;
    } cases[] = {
        {"today selected, centred", 200, 9, 9, -206},
        {"today clear of the fade, centred", 200, 11, 9, -270},
        {"today half out at the left, brought in", 200, 12, 9, -276},
        {"today half out at the right, brought in", 200, 9, 12, -232},
        {"today out of sight, centred", 200, 15, 9, -398},
        {"no room for both: today out of sight", 60, 10, 9, -316},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(DayStrip::offsetFor({c.width, 4, 28, 36, c.selected, c.today}), c.offset, 0.01);
    }
}

TEST_F(CalendarViewsTest, ANarrowTabKeepsTodayAndTheSelectedDayWholeBeforeTheMonth)
{
    store->setEvents(today());
    load();
    const QDate day(2026, 12, 14);
    for (const int width : {90, 120, 160, 340}) {
        SCOPED_TRACE(width);
        for (const int ahead : {0, 1, 2, 3}) {
            SCOPED_TRACE(ahead);
            CalendarWidget &widget = makeTab({width, 150});
            widget.select(day.addDays(ahead), false);
            clock().advance(1000);
            settleWidgets();
            EXPECT_GE(widget.strip()->width(), DayStrip::leastWidth(36));
            const LayoutFaults::Reading reading = LayoutFaults::read(widget);
            EXPECT_TRUE(reading.faults.isEmpty()) << reading.faults.join(QLatin1Char('\n')).toStdString();
            EXPECT_TRUE(reading.texts.contains(QStringLiteral("%1").arg(day.addDays(ahead).day())))
                << reading.texts.join('|').toStdString();
            if (ahead == 0) {
                EXPECT_TRUE(reading.texts.contains(QStringLiteral("14")));
            }
        }
    }
}

TEST_F(CalendarViewsTest, DragsMoveTheSelectionByRoundedPitchesAndClicksSelectWithAHaptic)
{
    load();
    CalendarWidget &widget = makeTab();
    const QDate today(2026, 12, 14);
    const struct
    {
        qreal dx;
        int days;
    } drags[] = {
        {-15, 0}, // under half a pitch of 32
        {-16, 1}, // exactly half: away from zero
        {-40, 1}, {80, -3}, // 2.5 pitches to the right
        {-600, 9}, // past the last day: the last day
        {-5, 0}, // a move under 12 pt is no drag
    };
    for (const auto &d : drags) {
        widget.select(today, true);
        drag(*widget.strip(), d.dx);
        EXPECT_EQ(today.daysTo(widget.selected()), d.days) << d.dx;
    }
    EXPECT_EQ(DayStrip::dragSteps(-16, 32), 1);
    EXPECT_EQ(DayStrip::dragSteps(16, 32), -1);
    EXPECT_TRUE(haptics->alignmentTapsAtMs.isEmpty()); // drags are silent

    // A click two cells to the right selects that day with a haptic; the month asks back.
    widget.select(today, true);
    settleWidgets();
    DayCell *cell = widget.strip()->cells()[11];
    click(*cell);
    clock().advance(1000);
    settleWidgets();
    EXPECT_EQ(widget.selected(), QDate(2026, 12, 16));
    EXPECT_EQ(haptics->alignmentTapsAtMs.size(), 1);
    EXPECT_EQ(cell->width(), 36);
    EXPECT_NEAR(cell->geometry().center().x() + 1, widget.strip()->width() / 2.0, 1);
    EXPECT_EQ(widget.monthButton()->label().color, Ink::today());
    EXPECT_EQ(widget.monthButton()->toolTip(), "Back to today");
    click(*widget.monthButton());
    EXPECT_EQ(widget.selected(), today);
    EXPECT_EQ(haptics->alignmentTapsAtMs.size(), 2);
    click(*widget.monthButton()); // already today: nothing, no haptic
    EXPECT_EQ(haptics->alignmentTapsAtMs.size(), 2);

    settings().setHapticFeedback(false);
    click(*widget.strip()->cells()[9]);
    EXPECT_EQ(haptics->alignmentTapsAtMs.size(), 2);
}

TEST_F(CalendarViewsTest, TheDaysOfferedFollowTheSettingWithinOneAndTwentyOne)
{
    const QDate today(2026, 12, 14);
    const struct
    {
        int setting, count;
    } cases[] = {{0, 3}, {-4, 3}, {1, 3}, {9, 19}, {21, 43}, {40, 43}};
    for (const auto &c : cases) {
        const QList<QDate> days = CalendarWidget::days(c.setting, today);
        EXPECT_EQ(days.size(), c.count) << c.setting;
        EXPECT_EQ(days[days.size() / 2], today);
    }
}

TEST_F(CalendarViewsTest, EmptyStatesAskForAccessSayLoadingOrNothing)
{
    struct Case
    {
        const char *picture;
        bool grants;
        bool hold;
        QDate day;
        const char *text;
        const char *symbol;
    };
    const Case cases[] = {
        {"calendar-empty-access", false, false, {2026, 12, 14}, "Allow calendar access",
            "calendar.badge.exclamationmark"},
        {"calendar-empty-loading", true, true, {2026, 12, 14}, "Loading\u2026", "calendar"},
        {"calendar-empty-nothing", true, false, {2026, 12, 14}, "Nothing for today", "calendar.badge.checkmark"},
        {nullptr, true, false, {2026, 12, 15}, "Nothing on Dec 15", "calendar.badge.checkmark"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        remakeViewModel();
        store->setEvents({});
        store->grants = c.grants;
        if (c.hold)
            store->hold();
        QCoreApplication::processEvents();
        if (!c.hold) {
            ASSERT_TRUE(waitUntil([&] { return !vm->calendar().isFetching(); }));
        }
        clock().runDue();
        CalendarWidget &widget = makeTab();
        widget.select(c.day, false);
        settleWidgets();
        ASSERT_NE(widget.emptyState(), nullptr);
        EXPECT_TRUE(widget.rows().isEmpty());
        EXPECT_EQ(widget.emptyState()->label().text, QString::fromUtf8(c.text));
        EXPECT_EQ(widget.emptySymbol(), c.symbol);
        EXPECT_EQ(widget.emptyState()->geometry(), QRect(0, 52, 340, 260 - 52));
        if (c.picture) {
            const QImage picture = renderToPng(widget, c.picture, Qt::black);
            int grey = 0; // the text, in the secondary grey, near the agenda's middle
            for (int x = 100; x < 240; ++x) {
                for (int y = 150; y < 185; ++y)
                    grey += near(pixelAt(picture, QPointF(x, y)), Ink::secondary(), 30) ? 1 : 0;
            }
            EXPECT_GT(grey, 10);
        }
        tab.reset();
        store->release();
    }
}

TEST_F(CalendarViewsTest, JoinOpensTheLinkAndTheMenuOpensJoinsAndCopies)
{
    UrlRecorder recorder;
    store->setEvents(today());
    store->application = QStringLiteral("org.gnome.Calendar");
    auto launcher = std::make_unique<FakeAppLauncher>();
    FakeAppLauncher *apps = launcher.get();
    apps->installed = {QStringLiteral("org.gnome.Calendar")};
    Platform::shared().install<AppLauncher>(std::move(launcher));
    load();
    CalendarWidget &widget = makeTab();
    EventRow *call = widget.rows()[4];
    click(*call->joinButton());
    EXPECT_EQ(recorder.opened, QList<QUrl> {QUrl("https://zoom.us/j/5550001")});
    EXPECT_TRUE(apps->opened.isEmpty()); // the row itself did not open
    click(*call, QPointF(40, call->height() / 2.0));
    EXPECT_EQ(apps->opened, QStringList {"org.gnome.Calendar"});
    EXPECT_EQ(call->toolTip(), "Open in Calendar");

    std::unique_ptr<QMenu> menu(call->makeMenu());
    QStringList entries;
    for (QAction *action : menu->actions())
        entries << action->text();
    EXPECT_EQ(entries, (QStringList {"Open in Calendar", "Join Meeting", "Copy Meeting Link"}));
    menu->actions()[2]->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "https://zoom.us/j/5550001");
    std::unique_ptr<QMenu> plain(widget.rows()[3]->makeMenu());
    EXPECT_EQ(plain->actions().size(), 1);

    // Hovering eases the highlight in.
    hover(*call, true);
    clock().advance(EventRow::kHoverMs / 2);
    EXPECT_GT(call->hoverOpacity(), 0.3);
    EXPECT_LT(call->hoverOpacity(), 1);
    clock().advance(EventRow::kHoverMs);
    EXPECT_DOUBLE_EQ(call->hoverOpacity(), 1);
}

TEST_F(CalendarViewsTest, TenThousandEventsMakeRowsOnlyWhereShownAndAChangeUpdatesItsOwnRow)
{
    // Ten thousand meetings today, 8 s apart from just after midnight, every seventh with a
    // meeting link; one of them retitled, and one more before them all.
    const auto day = [](int retitled, bool early) {
        QList<CalendarOccurrence> events;
        if (early)
            events << occurrence(QStringLiteral("Early bird"), berlin(12, 14, 0), berlin(12, 14, 0, 30));
        for (int i = 0; i < 10000; ++i) {
            const QDateTime start = berlin(12, 14, 0).addSecs(30 + 8 * i);
            CalendarOccurrence event
                = occurrence(QStringLiteral("Meeting %1").arg(i, 5, 10, QChar(u'0')), start, start.addSecs(1800));
            if (i == retitled)
                event.title = event.title.value() + QStringLiteral(" (moved)");
            if (i % 7 == 0)
                event.url = QUrl(QStringLiteral("https://zoom.us/j/%1").arg(5550000 + i));
            events << event;
        }
        return events;
    };
    const auto reloadWith = [&](const QList<CalendarOccurrence> &events) {
        store->setEvents(events);
        vm->calendar().reload();
        ASSERT_TRUE(waitUntil([&] { return !vm->calendar().isFetching(); }));
        clock().runDue();
        settleWidgets();
    };
    store->setEvents(day(-1, false));
    load();
    CalendarWidget &widget = makeTab();
    EventList *list = widget.eventList();
    ASSERT_NE(list, nullptr);
    QScrollArea *area = widget.findChild<RenderableScrollView *>()->scrollArea();
    ASSERT_NE(area, nullptr);

    // Where the row of each event goes, worked out from the two row heights.
    const int plain = EventRow::heightFor(false);
    const int withJoin = EventRow::heightFor(true);
    const auto topOf = [&](int index, int before = 0) {
        const int joins = (index + 6) / 7; // meetings 0, 7, 14… before `index`
        return EventList::kPadding + (index + before) * (plain + EventList::kSpacing) + joins * (withJoin - plain);
    };
    EXPECT_EQ(list->height(), topOf(10000) - EventList::kSpacing + EventList::kPadding);

    // The rows made are the events', in order, one after another, at their places, covering
    // what the view shows and not much more.
    const auto expectRowsWhereShown = [&](int before) {
        const QList<EventRow *> rows = widget.rows();
        ASSERT_FALSE(rows.isEmpty());
        const QRect shown(list->mapFrom(area->viewport(), QPoint(0, 0)), area->viewport()->size());
        EXPECT_LE(rows.first()->geometry().top(), qMax(shown.top(), EventList::kPadding));
        EXPECT_GE(rows.last()->geometry().bottom(), shown.bottom());
        EXPECT_LE(rows.size(), 2 * shown.height() / plain + 4);
        for (EventRow *row : rows) {
            const QString title = row->event().title;
            SCOPED_TRACE(title.toStdString());
            if (title == QLatin1String("Early bird")) {
                EXPECT_EQ(row->geometry().top(), EventList::kPadding);
                continue;
            }
            const int index = title.mid(8, 5).toInt();
            EXPECT_EQ(row->geometry().top(), topOf(index, before));
            EXPECT_EQ(row->width(), list->width());
        }
    };
    expectRowsWhereShown(0);
    EXPECT_EQ(widget.rows().first()->event().title, "Meeting 00000");

    // Up next is the first meeting not over at 09:45, and again as the clock moves on.
    ASSERT_TRUE(widget.upNext());
    EXPECT_EQ(widget.upNext()->title, "Meeting 04159");
    clock().advance(CalendarWidget::kClockMs);
    settleWidgets();
    ASSERT_TRUE(widget.upNext());
    EXPECT_EQ(widget.upNext()->title, "Meeting 04163");

    // Scrolled to the middle: the rows there, at their places.
    area->verticalScrollBar()->setValue(topOf(5000));
    settleWidgets();
    expectRowsWhereShown(0);
    const QList<EventRow *> middle = widget.rows();
    const auto titled = [&](const QString &title) {
        return std::any_of(middle.cbegin(), middle.cend(), [&](EventRow *row) { return row->event().title == title; });
    };
    EXPECT_TRUE(titled("Meeting 05000"));

    // One event retitled: its row shows it; every row is the row it was.
    reloadWith(day(5001, false));
    EXPECT_EQ(widget.rows(), middle);
    EXPECT_TRUE(titled("Meeting 05001 (moved)"));

    // One event added before all: the rows in view are rows that were made, each one place
    // further down.
    QHash<EventRow *, int> tops;
    for (EventRow *row : middle)
        tops.insert(row, row->geometry().top());
    reloadWith(day(5001, true));
    EXPECT_EQ(list->height(), topOf(10000, 1) - EventList::kSpacing + EventList::kPadding);
    expectRowsWhereShown(1);
    const QRect shown(list->mapFrom(area->viewport(), QPoint(0, 0)), area->viewport()->size());
    for (EventRow *row : widget.rows()) {
        if (!row->geometry().intersects(shown))
            continue;
        ASSERT_TRUE(tops.contains(row)) << row->event().title.toStdString();
        EXPECT_EQ(row->geometry().top(), tops.value(row) + plain + EventList::kSpacing);
    }

    // Tab walks the Join capsules in order, past the rows made when it started, each brought into
    // view as it takes the keyboard: from the first capsule at the top, and from the capsule made
    // just past the bottom of the middle taking the keyboard from outside the list (as Tab from
    // the header gives it), which had left the list at the next Tab.
    struct Walk
    {
        const char *name;
        int scrolledTo;
        bool lastMade;
    };
    const Walk walks[] = {{"from the top", 0, false}, {"from past the bottom of the middle", topOf(5000), true}};
    // Focus events come only to the active window.
    QApplication::setActiveWindow(widget.window());
    for (const Walk &walk : walks) {
        SCOPED_TRACE(walk.name);
        area->verticalScrollBar()->setValue(walk.scrolledTo);
        settleWidgets();
        QWidget *join = nullptr;
        for (EventRow *row : widget.rows()) {
            if (row->joinButton() && (walk.lastMade || !join))
                join = row->joinButton();
        }
        ASSERT_NE(join, nullptr);
        const auto indexOf = [](const EventRow &row) { return row.event().title.mid(8, 5).toInt(); };
        const int first = indexOf(*qobject_cast<EventRow *>(join->parentWidget()));
        join->setFocus(Qt::TabFocusReason);
        settleWidgets();
        QStringList tabbed;
        for (int step = 0; step < 30; ++step) {
            QWidget *focused = widget.window()->focusWidget();
            auto *row = focused ? qobject_cast<EventRow *>(focused->parentWidget()) : nullptr;
            if (!row)
                break;
            tabbed << row->event().title;
            const QRect inView(focused->mapTo(area->viewport(), QPoint(0, 0)), focused->size());
            EXPECT_TRUE(area->viewport()->rect().contains(inView)) << row->event().title.toStdString();
            QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
            QApplication::sendEvent(focused, &tab);
            settleWidgets();
        }
        ASSERT_EQ(tabbed.size(), 30);
        for (qsizetype i = 0; i < tabbed.size(); ++i)
            EXPECT_EQ(tabbed[i], QStringLiteral("Meeting %1").arg(first + i * 7, 5, 10, QChar(u'0'))) << i;
    }
}

TEST_F(CalendarViewsTest, TheNookBuildsTheTabForTheCalendarSection)
{
    CalendarContent::registerViews();
    QWidget *section = NotchContent::makeSection(*vm, NookSection::calendar);
    ASSERT_NE(section, nullptr);
    EXPECT_NE(qobject_cast<CalendarWidget *>(section), nullptr);
    delete section;
}

#include "CalendarViewsTest.moc"
