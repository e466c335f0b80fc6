// The Widgets page's option sections of the everyday widgets (music, mirror, to-do, notes,
// clipboard, Bluetooth) over the real settings store and their controllers, the frame's
// helpers, and a picture of each section.
#include "views/settings/widgets/WidgetOptions.h"
#include "BoundControl.h"
#include "WidgetOptionsFixture.h"
#include "services/BluetoothController.h"
#include "services/ClipboardController.h"
#include "services/NotesController.h"
#include "services/SystemTunewire.h"
#include "services/TodoController.h"
#include "support/FakeBluetoothBackend.h"
#include "support/FakePasteboard.h"
#include "views/ViewTesting.h"
#include "views/kit/KitLabel.h"
#include "views/kit/RowValue.h"
#include "views/kit/SettingsCard.h"
#include "views/kit/Skin.h"
#include "views/kit/StyledButton.h"
#include "views/kit/ValueStepper.h"

#include <QComboBox>
#include <QPushButton>
#include <QUuid>
#include <gtest/gtest.h>

namespace {

using S = NookSection;

} // namespace

// Pieces are cut at commas only, so a name with inner spaces stays whole. Order and duplicates are
// kept, because the result is compared as a list.
TEST(WidgetOptionsHelpers, SplitCutsTrimsAndDropsEmptyPieces)
{
    // The first row traced: cutting at the commas gives " a ", " b", "", a tab with a space, and
    // "c ". Trimming empties the fourth piece, it goes out together with the third, and a, b, c
    // remain. The row "a\n, b" means that trimming with QString::trimmed() would not do, as that
    // strips line breaks too.
    const std::pair<QString, QStringList> cases[] = {
        {" a , b,,\t ,c ", {"a", "b", "c"}},
        {"", {}},
        {",,,", {}},
        {"Lakers, Lakers", {"Lakers", "Lakers"}},
        {"a\u00a0,\u2003b", {"a", "b"}}, // Unicode space separators
        {"a\n, b", {"a\n", "b"}}, // line breaks are kept
        {"New York Knicks", {"New York Knicks"}},
    };
    // The input is printed with a failure, since the rows have no names of their own.
    for (const auto &[text, expected] : cases)
        EXPECT_EQ(WidgetOptions::split(text), expected) << text.toStdString();
}

// The open count stands even at zero, while the overdue, done and pinned counts are named only
// when they are above zero.
TEST(WidgetOptionsHelpers, SummariesOfTasksAndCopies)
{
    EXPECT_EQ(WidgetOptions::todoSummary(3, 0, 0), "3 open");
    // The arguments are open, overdue and done. The parts are joined by a middle dot, so (2, 1, 4)
    // gives three parts with two dots.
    EXPECT_EQ(WidgetOptions::todoSummary(2, 1, 4), "2 open \u00b7 1 overdue \u00b7 4 done");
    // A zero in the middle leaves no gap or doubled dot: the done part follows the open part
    // directly.
    EXPECT_EQ(WidgetOptions::todoSummary(0, 0, 2), "0 open \u00b7 2 done");
    EXPECT_EQ(WidgetOptions::todoSummary(0, 0, 0), "0 open");
    EXPECT_EQ(WidgetOptions::clipboardSummary(0, 0), "0 copies");
    // The first number is the total with the pinned copies in it, so three copies that are all
    // pinned read 3 and 3, not 0 and 3.
    EXPECT_EQ(WidgetOptions::clipboardSummary(3, 3), "3 copies \u00b7 3 pinned");
    EXPECT_EQ(WidgetOptions::clipboardSummary(7, 1), "7 copies \u00b7 1 pinned");
}

TEST(WidgetOptionsHelpers, EveryWidgetHasASection)
{
    // The loop runs over allCases() and not offered(), so sections that the Widgets page does not
    // list, such as AI and meetings, need options as well.
    for (S section : NookSection::allCases())
        EXPECT_TRUE(WidgetOptions::hasSection(section)) << section.rawValue().toStdString();
}

// The picker is driven from both sides: the store is changed under it, then an entry is chosen in
// it. After each step both the store and the shown text are read.
TEST_F(WidgetOptionsTest, MusicOffersThreeSourcesAndItsHelpFollowsTheBridge)
{
    ScopedRenderMode render;
    // Stored before the section is built, so the picker has to cope with a value outside its three
    // entries from the start.
    settings().setPreferredMediaSource(QStringLiteral("music"));
    auto card = section(S::music);
    auto *picker = card->findChild<QComboBox *>();
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->width(), WidgetOptions::kPickerWidthPt);
    ASSERT_EQ(picker->count(), 3);
    EXPECT_EQ(picker->currentIndex(), -1) << "a stored player this system lacks selects nothing";
    // Showing an unknown value must not write to the store. A picker that fell back to its first
    // entry and saved it would lose the user's choice here.
    EXPECT_EQ(settings().preferredMediaSource(), "music");
    settings().setPreferredMediaSource(QStringLiteral("spotify"));
    EXPECT_EQ(picker->currentText(), "Spotify only");
    // Each entry carries its stored key as item data beside the text the user reads, so the
    // wording can change without touching saved settings.
    EXPECT_EQ(picker->itemData(1).toString(), "auto");
    // QComboBox emits activated only for a choice by the user, so the test emits it by hand. The
    // signal does not move the index: the picker still stands on "Spotify only", and it reaches
    // "Any app" below only by following the store.
    picker->activated(0);
    EXPECT_EQ(settings().preferredMediaSource(), "system");
    EXPECT_EQ(picker->currentText(), "Any app");
    // Whether the bridge runs depends on the test machine: the text follows it either way.
    EXPECT_EQ(helpText(*card), WidgetOptions::musicHelp(SystemTunewire::shared().isAvailable()));
    // Both texts are checked directly as well, since one machine can show only one of them in the
    // card.
    EXPECT_EQ(
        WidgetOptions::musicHelp(false), "The system's Now Playing information isn't available. Spotify still works.");
    EXPECT_EQ(WidgetOptions::musicHelp(true),
        "Any app uses the system's Now Playing information, so browsers and other players appear too.");
    renderToPng(*card->window(), "settings-widgets-options-music", Skin::ground());
}

TEST_F(WidgetOptionsTest, MirrorAndToDoPickersStoreTheChosenValue)
{
    ScopedRenderMode render;
    auto mirror = section(S::mirror);
    auto *shape = mirror->findChild<QComboBox *>();
    EXPECT_EQ(shape->currentText(), "Circle");
    // Emitting the signal for entry 1 stands for the user's choice, and what counts is the value
    // that reaches the store.
    shape->activated(1);
    EXPECT_EQ(settings().mirrorShape(), "square");
    renderToPng(*mirror->window(), "settings-widgets-options-mirror", Skin::ground());

    auto todo = section(S::todo);
    auto *archive = todo->findChild<QComboBox *>();
    EXPECT_EQ(archive->currentText(), "1 day");
    archive->activated(3);
    // The archive time is stored in hours: the fourth entry, index 3, is a week, 7 × 24 = 168.
    EXPECT_EQ(settings().todoArchiveHours(), 168);
    settings().setTodoArchiveHours(5);
    EXPECT_EQ(archive->currentIndex(), -1) << "a stored value that is no entry selects nothing";
}

// One card stays open for the whole test, so the summary and the button have to follow the
// controller without the section being built again.
TEST_F(WidgetOptionsTest, TasksSummaryAndClearCompleted)
{
    ScopedRenderMode render;
    auto card = section(S::todo);
    EXPECT_TRUE(texts(*card).contains("0 open"));
    QPushButton *clear = button(*card, "Clear Completed");
    ASSERT_NE(clear, nullptr);
    EXPECT_FALSE(clear->isEnabled());

    // A due date in the past is what makes an open task overdue. Task "b" is the only one that
    // gets it.
    const QDateTime yesterday = QDateTime::currentDateTime().addDays(-1);
    // Six tasks: two open, one of them overdue, and four done. The overdue task counts among the
    // open ones too, so the summary reads 2, 1 and 4 although there are only six.
    TodoController::shared().setItems({task("a", false), task("b", false, yesterday), task("c", true), task("d", true),
        task("e", true), task("f", true)});
    EXPECT_TRUE(texts(*card).contains("2 open \u00b7 1 overdue \u00b7 4 done"));
    EXPECT_TRUE(clear->isEnabled());
    renderToPng(*card->window(), "settings-widgets-options-todo", Skin::ground());
    clear->click();
    // Only the four done tasks go. The overdue one is still open and has to survive with "a".
    EXPECT_EQ(TodoController::shared().items().size(), 2);
    EXPECT_FALSE(clear->isEnabled());
}

// The buttons ask whether the text is empty, not whether it holds anything visible. A trimmed
// check would leave both disabled at the single space.
TEST_F(WidgetOptionsTest, NoteButtonsNeedANoteEvenOfSpaces)
{
    ScopedRenderMode render;
    auto card = section(S::notes);
    QPushButton *copy = button(*card, "Copy");
    QPushButton *clear = button(*card, "Clear Note");
    // Both pointers are used right after this, so the test stops here if either title is not
    // found.
    ASSERT_TRUE(copy && clear);
    EXPECT_FALSE(copy->isEnabled());
    EXPECT_FALSE(clear->isEnabled());
    EXPECT_TRUE(texts(*card).contains("Empty"));
    NotesController::shared().setText(QStringLiteral(" "));
    EXPECT_TRUE(copy->isEnabled());
    EXPECT_TRUE(clear->isEnabled());
    NotesController::shared().setText(QStringLiteral("call the plumber"));
    renderToPng(*card->window(), "settings-widgets-options-notes", Skin::ground());
    clear->click();
    // Qt treats a null and an empty string as equal, so the comparison holds for either kind of
    // cleared note.
    EXPECT_EQ(NotesController::shared().text(), QString());
    EXPECT_FALSE(copy->isEnabled());
}

// Covers the step of five, the change written at each click, and the two ends, 5 and 100, where a
// button goes dead.
TEST_F(WidgetOptionsTest, ClipboardKeepLastStepsByFiveWithinItsBounds)
{
    ScopedRenderMode render;
    auto card = section(S::clipboard);
    auto *stepper = card->findChild<ValueStepper *>();
    ASSERT_NE(stepper, nullptr);
    EXPECT_EQ(settings().clipboardHistoryLimit(), 30);
    click(*stepper->plusButton());
    EXPECT_EQ(settings().clipboardHistoryLimit(), 35);
    // From 35 two clicks down give 30 and then 25, so the second click has to start from the value
    // the first one stored.
    click(*stepper->minusButton());
    click(*stepper->minusButton());
    EXPECT_EQ(settings().clipboardHistoryLimit(), 25);
    EXPECT_EQ(card->findChild<RowValue *>()->text(), "25");

    // The limit is set from outside, not by clicking, so the buttons must follow the store as well
    // as their own clicks.
    settings().setClipboardHistoryLimit(100);
    EXPECT_FALSE(stepper->plusButton()->isEnabled());
    settings().setClipboardHistoryLimit(5);
    EXPECT_FALSE(stepper->minusButton()->isEnabled());
    // The click goes to a disabled button and must change nothing: the limit stays at 5 and does
    // not drop to 0.
    click(*stepper->minusButton());
    EXPECT_EQ(settings().clipboardHistoryLimit(), 5);
}

// "Clear" removes unpinned entries and "Clear All" removes the pinned ones too, so each button is
// enabled by a condition of its own.
TEST_F(WidgetOptionsTest, ClipboardButtonsFollowPinnedAndUnpinnedEntries)
{
    ScopedRenderMode render;
    auto card = section(S::clipboard);
    QPushButton *clear = button(*card, "Clear");
    QPushButton *clearAll = button(*card, "Clear All");
    ASSERT_TRUE(clear && clearAll);
    EXPECT_TRUE(texts(*card).contains("0 copies"));
    EXPECT_FALSE(clear->isEnabled());
    EXPECT_FALSE(clearAll->isEnabled());

    ClipboardController &history = ClipboardController::shared();
    history.record(QStringLiteral("one"));
    history.record(QStringLiteral("two"));
    history.togglePin(history.entries().at(0));
    // The entries are read again after the first pin. Toggling the same entry twice would unpin
    // it, and the summary below would name no pinned copies.
    history.togglePin(history.entries().at(1));
    EXPECT_TRUE(texts(*card).contains("2 copies \u00b7 2 pinned"));
    // Two copies exist, but both are pinned, so "Clear" has nothing it may remove while "Clear
    // All" does.
    EXPECT_FALSE(clear->isEnabled());
    EXPECT_TRUE(clearAll->isEnabled());

    history.record(QStringLiteral("three"));
    history.record(QStringLiteral("four"));
    EXPECT_TRUE(clear->isEnabled());
    renderToPng(*card->window(), "settings-widgets-options-clipboard", Skin::ground());
    clear->click();
    // Of four entries the two unpinned ones, "three" and "four", are gone. The pinned pair stays
    // until "Clear All".
    EXPECT_EQ(history.entries().size(), 2);
    clearAll->click();
    EXPECT_TRUE(history.entries().isEmpty());
    EXPECT_FALSE(clearAll->isEnabled());
}

TEST_F(WidgetOptionsTest, BluetoothCountsPairedDevicesAndRefreshes)
{
    ScopedRenderMode render;
    BluetoothPairedDevice keyboard;
    keyboard.address = QStringLiteral("AA:BB:CC:DD:EE:01");
    keyboard.name = QStringLiteral("Keyboard");
    keyboard.isConnected = true;
    // Copied from the keyboard, so it is connected too. The address and name are then replaced to
    // make it a second device.
    BluetoothPairedDevice headphones = keyboard;
    headphones.address = QStringLiteral("AA:BB:CC:DD:EE:02");
    headphones.name = QStringLiteral("Headphones");
    // The devices are in the backend before the section is built, so they are there for whichever
    // read comes first.
    bluetooth->snapshot.devices = {keyboard, headphones};
    auto card = section(S::bluetooth);
    // Counted after the section is built, so reads made while building do not pass for the
    // refresh. The check asks only for more reads, not for an exact number.
    const int reads = bluetooth->reads;
    click(*button(*card, "Refresh"));
    EXPECT_GT(bluetooth->reads, reads);
    EXPECT_TRUE(texts(*card).contains("2"));
    EXPECT_TRUE(helpText(*card).startsWith("Lists devices already paired in Settings"));
    renderToPng(*card->window(), "settings-widgets-options-bluetooth", Skin::ground());
}

TEST_F(WidgetOptionsTest, EveryBoundControlOfTheWidgetOptionsShowsAnOptionChangedFromOutside)
{
    using Set = std::function<void(Settings &, const QVariant &)>;
    // Each row names a control by its section and title and gives two different values. A control
    // that ignores the store can match at most one of them, so the pair catches it whatever the
    // default is.
    const struct
    {
        S section;
        const char *title;
        Set set;
        QVariant first, second; // stored in turn; the control shows each
        QVariant shownFirst = {}, shownSecond = {}; // what it shows, where that is not the value itself
    } cases[] = {
        {S::music, "Now playing from", [](Settings &s, const QVariant &v) { s.setPreferredMediaSource(v.toString()); },
            QStringLiteral("spotify"), QStringLiteral("auto")},
        {S::mirror, "Shape", [](Settings &s, const QVariant &v) { s.setMirrorShape(v.toString()); },
            QStringLiteral("square"), QStringLiteral("circle")},
        {S::todo, "Keep completed for", [](Settings &s, const QVariant &v) { s.setTodoArchiveHours(v.toDouble()); },
            168.0, 1.0},
        {S::clipboard, "Keep last", [](Settings &s, const QVariant &v) { s.setClipboardHistoryLimit(v.toInt()); }, 35.0,
            10.0},
        {S::calendar, "Days either side", [](Settings &s, const QVariant &v) { s.setCalendarDaysShown(v.toInt()); },
            15.0, 4.0},
        {S::calendar, "Show today's past events",
            [](Settings &s, const QVariant &v) { s.setCalendarShowPastEvents(v.toBool()); }, true, false},
        {S::calendar, "Show all-day events",
            [](Settings &s, const QVariant &v) { s.setCalendarShowAllDay(v.toBool()); }, false, true},
        {S::timer, "Play a sound when it finishes", [](Settings &s, const QVariant &v) { s.setTimerSound(v.toBool()); },
            false, true},
        {S::timer, "Countdown on the closed notch",
            [](Settings &s, const QVariant &v) { s.setTimerLiveActivity(v.toBool()); }, false, true},
        {S::timer, "Presets",
            [](Settings &s, const QVariant &v) {
                // The store takes a list of whole numbers while the table holds variants, so the
                // minutes are converted one by one.
                QList<qint64> minutes;
                for (const QVariant &m : v.toList())
                    minutes << m.toLongLong();
                s.setTimerPresets(minutes);
            },
            QVariantList {2, 4}, QVariantList {1, 5, 10}, QStringLiteral("2, 4"), QStringLiteral("1, 5, 10")},
        {S::weather, "Units", [](Settings &s, const QVariant &v) { s.setWeatherUseFahrenheit(v.toBool()); }, true,
            false},
        {S::sports, "Favourite teams",
            [](Settings &s, const QVariant &v) { s.setSportsFavouriteTeams(v.toStringList()); },
            QStringList {"LAL", "BOS"}, QStringList {}, QStringLiteral("LAL, BOS"), QString()},
        {S::sports, "Live score on the closed notch",
            [](Settings &s, const QVariant &v) { s.setSportsLiveActivity(v.toBool()); }, false, true},
        {S::stocks, "Symbols", [](Settings &s, const QVariant &v) { s.setStockSymbols(v.toStringList()); },
            QStringList {"NVDA"}, QStringList {"AAPL", "MSFT"}, QStringLiteral("NVDA"), QStringLiteral("AAPL, MSFT")},
        {S::stocks, "Ticker on the closed notch",
            [](Settings &s, const QVariant &v) { s.setStocksLiveActivity(v.toBool()); }, true, false},
    };
    // A new card is built for each row and both values are stored while it is open, so the control
    // has to update in place.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.title);
        auto card = section(c.section);
        // A title that is not in the section ends the whole test here, and the later rows are not
        // run.
        ASSERT_NE(rowTitled(*card, QString::fromUtf8(c.title)), nullptr);
        c.set(settings(), c.first);
        // A default QVariant is invalid and means that the control shows the stored value itself.
        // The presets {2, 4} appear as the text "2, 4" instead. An empty team list expects
        // QString(), which makes a valid variant, so it is compared as empty text and not as the
        // list.
        EXPECT_EQ(shownBy(*card, QString::fromUtf8(c.title)), c.shownFirst.isValid() ? c.shownFirst : c.first);
        c.set(settings(), c.second);
        EXPECT_EQ(shownBy(*card, QString::fromUtf8(c.title)), c.shownSecond.isValid() ? c.shownSecond : c.second);
    }
}
