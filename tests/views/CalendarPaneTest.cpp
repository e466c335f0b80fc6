// The Calendar and Shortcuts pages of the settings window: the calendar switches over a fake
// store, the fixture folder through the real store, the stepper's range, the permission row's
// answer where there is no settings page, and pictures of each card.
#include "views/settings/CalendarPane.h"
#include "SettingsViewPicture.h"
#include "ViewTesting.h"
#include "platform/CalendarStoreLinux.h"
#include "platform/Platform.h"
#include "services/CalendarController.h"
#include "services/PermissionCenter.h"
#include "services/Settings.h"
#include "support/CalendarFixtures.h"
#include "support/FakeCalendarStore.h"
#include "support/FakePermissionPages.h"
#include "support/FakeWallClock.h"
#include "support/VirtualScheduler.h"
#include "support/Wait.h"
#include "views/kit/KitLabel.h"
#include "views/kit/PillSwitch.h"
#include "views/kit/RowValue.h"
#include "views/kit/SettingsCard.h"
#include "views/kit/SettingsRow.h"
#include "views/kit/StyledButton.h"
#include "views/kit/ValueStepper.h"
#include "views/settings/PermissionLine.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

// Generous: the store is read on another thread, and the machine may be busy.
constexpr int kWaitMs = 20000;

// Gives each test a fresh set of shared services over a temporary home, a fixed time zone and a
// controlled clock. A test first installs a store through fakeCalendars or folderCalendars, which
// wait for the first fetch, and then makes its pane. Clicks on the pane are checked against what
// Settings has stored and what the switches read back.
class CalendarPaneTest : public ::testing::Test
{
protected:
    // The members are built before this body runs, so the temporary home and the clock are in
    // place when the services are next created. The resets drop instances left by an earlier test.
    CalendarPaneTest()
    {
        Settings::resetSharedForTesting();
        CalendarController::resetSharedForTesting();
        auto fakePages = std::make_unique<FakePermissionPages>();
        pages = fakePages.get();
        Platform::shared().install<PermissionPages>(std::move(fakePages));
    }
    // The store is released while its pointer is still good. The shared services go next, and the
    // platform is cleared last because it owns the store and the permission pages they may be
    // using.
    ~CalendarPaneTest() override
    {
        // Null in the tests that read a real folder, which have no fake to release.
        if (store)
            store->release();
        CalendarController::resetSharedForTesting();
        PermissionCenter::resetSharedForTesting();
        Settings::resetSharedForTesting();
        Platform::shared().clear();
    }

    // Calendars A, B and C (and any others given), fetched before the page is made.
    void fakeCalendars(QList<CalendarInfo> extra = {})
    {
        auto fake = std::make_unique<FakeCalendarStore>();
        // Taken before the move below; the platform owns the fake from then on, and the pointer
        // lasts until the platform is cleared.
        store = fake.get();
        QList<CalendarInfo> calendars {{"A", "A", QColor(Qt::red)}, {"B", "B", {}}, {"C", "C", {}}};
        calendars << extra;
        // The calendars must be in the fake before loaded() asks for the controller, or the first
        // fetch could find none.
        store->setCalendars(calendars);
        Platform::shared().install<CalendarStore>(std::move(fake));
        loaded();
    }
    // The real store over a calendar folder of the test's home.
    void folderCalendars(bool withFixtures)
    {
        const QString folder = home.file("data/quillbeam/calendars");
        QDir().mkpath(folder);
        if (withFixtures)
            copyFixtureCalendars(folder);
        CalendarStoreLinux::Options options;
        options.folder = folder;
        // The cache is kept inside the temporary home too, so a test neither reads nor leaves
        // anything in the user's own folders.
        options.cacheFolder = home.file("cache/quillbeam/calendars");
        Platform::shared().install<CalendarStore>(std::make_unique<CalendarStoreLinux>(options));
        loaded();
    }
    // Asks for the controller, so the store has to be installed by now. A failed ASSERT returns
    // from this function but not from its caller, so the test goes on with the failure recorded.
    static void loaded()
    {
        CalendarController &c = CalendarController::shared();
        // Both conditions are needed: not fetching is also true of a controller that has yet to
        // start, and a finished load may be followed by another fetch.
        ASSERT_TRUE(waitUntil([&] { return c.hasLoaded() && !c.isFetching(); }, kWaitMs));
    }

    Settings &settings() { return Settings::shared(); }

    // The order of these members matters. The zone is set before fixtureNow() is called, and the
    // scheduler exists before the clock that takes its address; destruction runs the other way
    // round.
    ScopedTimeZone zone {"Europe/Berlin"};
    TemporaryHome home;
    ScopedVirtualScheduler scheduler;
    ScopedWallClock clock {fixtureNow(), &*scheduler};
    // Not owned. It stays null unless the test uses a fake store.
    FakeCalendarStore *store = nullptr;
    FakePermissionPages *pages = nullptr;
};

// Reads the switches in the fixed order A, B, C. All three must be on the page, since a missing
// switch is not checked for.
QList<bool> switches(const CalendarPane &pane)
{
    QList<bool> on;
    for (const char *id : {"A", "B", "C"})
        on << pane.calendarSwitch(QString::fromLatin1(id))->isChecked();
    return on;
}

// Returns the first button with exactly this text, or null if there is none; one test relies on
// the null to show that a button was not made at all.
StyledButton *button(QWidget &root, const QString &title)
{
    for (StyledButton *candidate : root.findChildren<StyledButton *>()) {
        if (candidate->label().text == title)
            return candidate;
    }
    return nullptr;
}

} // namespace

TEST_F(CalendarPaneTest, FactoryOptionsShowEveryCalendar)
{
    fakeCalendars();
    CalendarPane pane;
    EXPECT_TRUE(settings().showCalendar());
    EXPECT_EQ(settings().calendarDaysShown(), 9);
    EXPECT_FALSE(settings().calendarShowPastEvents());
    EXPECT_TRUE(settings().calendarShowAllDay());
    EXPECT_EQ(switches(pane), (QList<bool> {true, true, true}));
    // The pane itself is not shown, so isVisible() would be false for every card. isVisibleTo()
    // tells whether the card would appear along with the pane.
    EXPECT_TRUE(pane.calendarsCard()->isVisibleTo(&pane));
    EXPECT_FALSE(pane.permissionCard()->isVisibleTo(&pane));
}

TEST_F(CalendarPaneTest, TheSwitchesStoreTheSelectionInTheOrderTheyWereTurned)
{
    fakeCalendars();
    CalendarPane pane;
    // The steps build on each other in one pane. Turning B on again appends it, so A, C becomes A,
    // C, B, and removing A then leaves C, B.
    const struct Step
    {
        const char *calendar;
        bool on;
        QStringList stored;
        // What A, B and C read after the step. It can differ from the click: in the last step B is
        // turned off, yet reads on because the list is empty.
        QList<bool> read;
    } steps[] = {
        // The first switch off while nothing is selected picks the others explicitly.
        {"B", false, {"A", "C"}, {true, false, true}},
        {"B", true, {"A", "C", "B"}, {true, true, true}},
        {"A", false, {"C", "B"}, {false, true, true}},
        {"C", false, {"B"}, {false, true, false}},
        // The last one off empties the list, which shows every calendar again.
        {"B", false, {}, {true, true, true}},
    };
    for (const Step &step : steps) {
        PillSwitch *control = pane.calendarSwitch(QString::fromLatin1(step.calendar));
        ASSERT_NE(control, nullptr) << step.calendar;
        click(*control);
        EXPECT_EQ(settings().selectedCalendars(), step.stored) << step.calendar << " " << step.on;
        EXPECT_EQ(switches(pane), step.read) << step.calendar << " " << step.on;
    }
}

TEST_F(CalendarPaneTest, SelectAllListsEveryCalendarAndDeselectAllEmptiesTheList)
{
    fakeCalendars();
    CalendarPane pane;
    click(*pane.calendarSwitch("B"));
    click(*button(pane, "Select All"));
    // After B was turned off the list was A, C. Turning B on by its switch would give A, C, B, so
    // this order shows that the button writes the list anew in the page's order.
    EXPECT_EQ(settings().selectedCalendars(), (QStringList {"A", "B", "C"}));
    EXPECT_EQ(switches(pane), (QList<bool> {true, true, true}));
    click(*pane.calendarSwitch("A"));
    click(*button(pane, "Deselect All"));
    // The list held B and C just before. Emptied, it means no restriction, so the switches below
    // all read on rather than off.
    EXPECT_TRUE(settings().selectedCalendars().isEmpty());
    EXPECT_EQ(switches(pane), (QList<bool> {true, true, true}));
}

TEST_F(CalendarPaneTest, AStoredSelectionOfAnotherCalendarReadsOffAndKeepsItsOrder)
{
    fakeCalendars();
    // Stored before the pane is made. As the list is not empty, A and B read off, and the unknown
    // entry must survive the click on A, which goes to the end.
    settings().setSelectedCalendars({"gone", "C"});
    CalendarPane pane;
    EXPECT_EQ(switches(pane), (QList<bool> {false, false, true}));
    click(*pane.calendarSwitch("A"));
    EXPECT_EQ(settings().selectedCalendars(), (QStringList {"gone", "C", "A"}));
}

TEST_F(CalendarPaneTest, ATitleWithMarkupIsShownAsWritten)
{
    const QString title = QStringLiteral("<b>Team</b> &amp; <img src=x>");
    fakeCalendars({{"D", title, {}}});
    CalendarPane pane;
    // Without this flag the test would pass if no label had the title, because the check inside
    // the loop would not run.
    bool found = false;
    for (KitLabel *label : pane.calendarsCard()->findChildren<KitLabel *>()) {
        if (label->text() == title) {
            found = true;
            // Comparing the text is not enough, since a label returns its source string however it
            // is drawn. Automatic detection would take this title for rich text.
            EXPECT_EQ(label->textFormat(), Qt::PlainText);
        }
    }
    EXPECT_TRUE(found);
}

TEST_F(CalendarPaneTest, ACalendarShownOnlyInPartSaysSoUnderItsName)
{
    fakeCalendars({{"D", "Big", {}, CalendarStoreLinux::kCutNote}});
    CalendarPane pane;
    QStringList texts;
    for (KitLabel *label : pane.calendarsCard()->findChildren<KitLabel *>())
        texts << label->text();
    EXPECT_TRUE(texts.contains("Big"));
    // Exactly one, so the note stands under D and is not repeated for A, B and C, which have none.
    EXPECT_EQ(texts.count(CalendarStoreLinux::kCutNote), 1);
    EXPECT_NE(pane.calendarSwitch("D"), nullptr);
    ScopedRenderMode render;
    renderSettingsView(SettingsPane::calendar, "settings-calendar-note");
}

TEST_F(CalendarPaneTest, TheDaysStepperStopsAtThreeAndTwentyOne)
{
    fakeCalendars();
    CalendarPane pane;
    auto *stepper = pane.findChild<ValueStepper *>();
    ASSERT_NE(stepper, nullptr);
    RowValue *days = nullptr;
    // The label is recognised by the factory value 9, so it has to be found before the first
    // press. The same pointer is then followed as its text changes.
    for (RowValue *value : pane.findChildren<RowValue *>())
        days = value->text() == QStringLiteral("9") ? value : days;
    ASSERT_NE(days, nullptr);

    // The presses add up from row to row, starting at 9. One press gives 10; of the next twenty,
    // eleven reach 21 and nine change nothing; seventeen down give 4; of the last five, one
    // reaches 3 and the rest have no effect.
    const struct
    {
        bool plus;
        int presses;
        qint64 stored;
        bool minusEnabled;
        bool plusEnabled;
    } cases[] = {
        {true, 1, 10, true, true},
        {true, 20, 21, true, false},
        {false, 17, 4, true, true},
        {false, 5, 3, false, true},
    };
    for (const auto &c : cases) {
        for (int i = 0; i < c.presses; ++i)
            click(c.plus ? *stepper->plusButton() : *stepper->minusButton());
        EXPECT_EQ(settings().calendarDaysShown(), c.stored);
        EXPECT_EQ(days->text(), QString::number(c.stored));
        EXPECT_EQ(stepper->minusButton()->isEnabled(), c.minusEnabled) << c.stored;
        EXPECT_EQ(stepper->plusButton()->isEnabled(), c.plusEnabled) << c.stored;
    }
}

TEST_F(CalendarPaneTest, TheWidgetSwitchLeavesTheOtherRowsEnabled)
{
    fakeCalendars();
    CalendarPane pane;
    const QList<PillSwitch *> controls = pane.findChildren<PillSwitch *>();
    // The first switch in the page's child order is the one for the widget, as the check on
    // showCalendar() confirms.
    click(*controls.first());
    EXPECT_FALSE(settings().showCalendar());
    for (PillSwitch *control : controls)
        EXPECT_TRUE(control->isEnabled());
}

TEST_F(CalendarPaneTest, TheFixtureFolderListsItsCalendars)
{
    folderCalendars(true);
    CalendarPane pane;
    ASSERT_TRUE(pane.calendarsCard());
    EXPECT_NE(pane.calendarSwitch("home.ics"), nullptr);
    EXPECT_NE(pane.calendarSwitch("work.ics"), nullptr);
    EXPECT_FALSE(pane.permissionCard()->isVisibleTo(&pane));
    click(*pane.calendarSwitch("work.ics"));
    // Turning one calendar off lists all the others, so this also shows that the folder yields
    // just these two, each known by its file name.
    EXPECT_EQ(settings().selectedCalendars(), QStringList {"home.ics"});
}

TEST_F(CalendarPaneTest, WithNoCalendarFileThePageSaysWhereCalendarsComeFromAndAsksForNothing)
{
    folderCalendars(false);
    // One store and controller serve both rounds. Each round makes its own pane after the folder
    // has been put in the state to test.
    for (const bool folderExists : {true, false}) {
        SCOPED_TRACE(folderExists ? "an empty folder" : "no folder");
        if (!folderExists)
            QDir(home.file("data/quillbeam/calendars")).removeRecursively();
        CalendarPane pane;
        // With no calendars the card is not made at all, so it is compared with null; the other
        // cards exist and are merely shown or hidden.
        EXPECT_EQ(pane.calendarsCard(), nullptr);
        EXPECT_TRUE(pane.emptyCard()->isVisibleTo(&pane));
        EXPECT_FALSE(pane.permissionCard()->isVisibleTo(&pane));
        EXPECT_EQ(button(pane, "Open Privacy Settings"), nullptr);
    }
    EXPECT_EQ(CalendarPane::emptyText(),
        "Calendars come from iCalendar (.ics) files in ~/data/quillbeam/calendars, and from the https or webcal "
        "subscriptions listed one per line in its subscriptions.txt.");
}

TEST_F(CalendarPaneTest, AnUnreadableFolderShowsThePermissionAsTheCentreSeesItWithNothingToPress)
{
    folderCalendars(false);
    const QString folder = home.file("data/quillbeam/calendars");
    // Write permission alone takes away reading and listing. It is set after the first load and
    // before the pane is made.
    ASSERT_TRUE(QFile::setPermissions(folder, QFileDevice::WriteOwner));
    CalendarPane pane;
    const bool readable = QFileInfo(folder).isReadable(); // root reads anything
    // Restored before any check can end the test, the skip below included, so that the temporary
    // home can be cleaned up.
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    if (readable)
        GTEST_SKIP() << "this user reads any folder";
    EXPECT_FALSE(pane.emptyCard()->isVisibleTo(&pane));
    ASSERT_TRUE(pane.permissionCard()->isVisibleTo(&pane));
    PermissionCenter::shared().refresh();
    EXPECT_EQ(pane.access()->action(), QString()) << "the calendar permission has no settings page to open";
    EXPECT_TRUE(pane.access()->row()->subtitle().contains("can't be read"));
}

TEST_F(CalendarPaneTest, CalendarsAppearingSwitchTheCards)
{
    // Installed by hand because fakeCalendars() would put in A, B and C, and this test has to
    // start from an empty store.
    auto fake = std::make_unique<FakeCalendarStore>();
    store = fake.get();
    Platform::shared().install<CalendarStore>(std::move(fake));
    loaded();
    CalendarPane pane;
    EXPECT_EQ(pane.calendarsCard(), nullptr);
    store->setCalendars({{"A", "A", {}}});
    // The test asks for the reload itself after changing the fake. The result comes from another
    // thread, so the card is waited for on the pane that already exists.
    CalendarController::shared().reload();
    ASSERT_TRUE(waitUntil([&] { return pane.calendarsCard() != nullptr; }, kWaitMs));
    EXPECT_FALSE(pane.permissionCard()->isVisibleTo(&pane));
    EXPECT_NE(pane.calendarSwitch("A"), nullptr);
}

TEST_F(CalendarPaneTest, PicturesOfBothCalendarCardsAndShortcuts)
{
    folderCalendars(true);
    {
        ScopedRenderMode render;
        // A stored selection of one calendar gives the picture one switch that is on and one that
        // is off.
        settings().setSelectedCalendars({"work.ics"});
        renderSettingsView(SettingsPane::calendar, "settings-calendar-listed");
        renderSettingsView(SettingsPane::shortcuts, "settings-shortcuts");
    }
    QFile::remove(home.file("data/quillbeam/calendars/home.ics"));
    QFile::remove(home.file("data/quillbeam/calendars/work.ics"));
    CalendarController::shared().reload();
    // Waits for the empty result itself, not just for a fetch to end, so the last picture cannot
    // be taken with the old calendars.
    ASSERT_TRUE(waitUntil([] { return CalendarController::shared().available().isEmpty(); }, kWaitMs));
    ScopedRenderMode render;
    renderSettingsView(SettingsPane::calendar, "settings-calendar-empty");
}
