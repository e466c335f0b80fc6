// The Widgets page's option sections of the everyday widgets (music, mirror, to-do, notes,
// clipboard, Bluetooth) over the real settings store and their controllers, the frame's
// helpers, and a picture of each section.
#include "views/settings/widgets/WidgetOptions.h"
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

TEST(WidgetOptionsHelpers, SplitCutsTrimsAndDropsEmptyPieces)
{
    const std::pair<QString, QStringList> cases[] = {
        {" a , b,,\t ,c ", {"a", "b", "c"}},
        {"", {}},
        {",,,", {}},
        {"Lakers, Lakers", {"Lakers", "Lakers"}},
        {"a\u00a0,\u2003b", {"a", "b"}}, // Unicode space separators
        {"a\n, b", {"a\n", "b"}}, // line breaks are kept
        {"New York Knicks", {"New York Knicks"}},
    };
    for (const auto &[text, expected] : cases)
        EXPECT_EQ(WidgetOptions::split(text), expected) << text.toStdString();
}

TEST(WidgetOptionsHelpers, SummariesOfTasksAndCopies)
{
    EXPECT_EQ(WidgetOptions::todoSummary(3, 0, 0), "3 open");
    EXPECT_EQ(WidgetOptions::todoSummary(2, 1, 4), "2 open \u00b7 1 overdue \u00b7 4 done");
    EXPECT_EQ(WidgetOptions::todoSummary(0, 0, 2), "0 open \u00b7 2 done");
    EXPECT_EQ(WidgetOptions::todoSummary(0, 0, 0), "0 open");
    EXPECT_EQ(WidgetOptions::clipboardSummary(0, 0), "0 copies");
    EXPECT_EQ(WidgetOptions::clipboardSummary(3, 3), "3 copies \u00b7 3 pinned");
    EXPECT_EQ(WidgetOptions::clipboardSummary(7, 1), "7 copies \u00b7 1 pinned");
}

TEST(WidgetOptionsHelpers, EveryWidgetHasASection)
{
    for (S section : NookSection::allCases())
        EXPECT_TRUE(WidgetOptions::hasSection(section)) << section.rawValue().toStdString();
}

TEST_F(WidgetOptionsTest, MusicOffersFourSourcesAndItsHelpFollowsTheBridge)
{
    ScopedRenderMode render;
    settings().setPreferredMediaSource(QStringLiteral("spotify"));
    auto card = section(S::music);
    auto *picker = card->findChild<QComboBox *>();
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->width(), WidgetOptions::kPickerWidthPt);
    ASSERT_EQ(picker->count(), 4);
    EXPECT_EQ(picker->currentText(), "Spotify only");
    EXPECT_EQ(picker->itemData(1).toString(), "auto");
    picker->activated(0);
    EXPECT_EQ(settings().preferredMediaSource(), "system");
    EXPECT_EQ(picker->currentText(), "Any app");
    // Whether the bridge runs depends on the test machine: the text follows it either way.
    EXPECT_EQ(helpText(*card), WidgetOptions::musicHelp(SystemTunewire::shared().isAvailable()));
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
    shape->activated(1);
    EXPECT_EQ(settings().mirrorShape(), "square");
    renderToPng(*mirror->window(), "settings-widgets-options-mirror", Skin::ground());

    auto todo = section(S::todo);
    auto *archive = todo->findChild<QComboBox *>();
    EXPECT_EQ(archive->currentText(), "1 day");
    archive->activated(3);
    EXPECT_EQ(settings().todoArchiveHours(), 168);
    settings().setTodoArchiveHours(5);
    EXPECT_EQ(archive->currentIndex(), -1) << "a stored value that is no entry selects nothing";
}

TEST_F(WidgetOptionsTest, TasksSummaryAndClearCompleted)
{
    ScopedRenderMode render;
    auto card = section(S::todo);
    EXPECT_TRUE(texts(*card).contains("0 open"));
    QPushButton *clear = button(*card, "Clear Completed");
    ASSERT_NE(clear, nullptr);
    EXPECT_FALSE(clear->isEnabled());

    const QDateTime yesterday = QDateTime::currentDateTime().addDays(-1);
    TodoController::shared().setItems({task("a", false), task("b", false, yesterday), task("c", true), task("d", true),
        task("e", true), task("f", true)});
    EXPECT_TRUE(texts(*card).contains("2 open \u00b7 1 overdue \u00b7 4 done"));
    EXPECT_TRUE(clear->isEnabled());
    renderToPng(*card->window(), "settings-widgets-options-todo", Skin::ground());
    clear->click();
    EXPECT_EQ(TodoController::shared().items().size(), 2);
    EXPECT_FALSE(clear->isEnabled());
}

TEST_F(WidgetOptionsTest, NoteButtonsNeedANoteEvenOfSpaces)
{
    ScopedRenderMode render;
    auto card = section(S::notes);
    QPushButton *copy = button(*card, "Copy");
    QPushButton *clear = button(*card, "Clear Note");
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
    EXPECT_EQ(NotesController::shared().text(), QString());
    EXPECT_FALSE(copy->isEnabled());
}

TEST_F(WidgetOptionsTest, ClipboardKeepLastStepsByFiveWithinItsBounds)
{
    ScopedRenderMode render;
    auto card = section(S::clipboard);
    auto *stepper = card->findChild<ValueStepper *>();
    ASSERT_NE(stepper, nullptr);
    EXPECT_EQ(settings().clipboardHistoryLimit(), 30);
    click(*stepper->plusButton());
    EXPECT_EQ(settings().clipboardHistoryLimit(), 35);
    click(*stepper->minusButton());
    click(*stepper->minusButton());
    EXPECT_EQ(settings().clipboardHistoryLimit(), 25);
    EXPECT_EQ(card->findChild<RowValue *>()->text(), "25");

    settings().setClipboardHistoryLimit(100);
    EXPECT_FALSE(stepper->plusButton()->isEnabled());
    settings().setClipboardHistoryLimit(5);
    EXPECT_FALSE(stepper->minusButton()->isEnabled());
    click(*stepper->minusButton());
    EXPECT_EQ(settings().clipboardHistoryLimit(), 5);
}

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
    history.togglePin(history.entries().at(1));
    EXPECT_TRUE(texts(*card).contains("2 copies \u00b7 2 pinned"));
    EXPECT_FALSE(clear->isEnabled());
    EXPECT_TRUE(clearAll->isEnabled());

    history.record(QStringLiteral("three"));
    history.record(QStringLiteral("four"));
    EXPECT_TRUE(clear->isEnabled());
    renderToPng(*card->window(), "settings-widgets-options-clipboard", Skin::ground());
    clear->click();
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
    BluetoothPairedDevice headphones = keyboard;
    headphones.address = QStringLiteral("AA:BB:CC:DD:EE:02");
    headphones.name = QStringLiteral("Headphones");
    bluetooth->snapshot.devices = {keyboard, headphones};
    auto card = section(S::bluetooth);
    const int reads = bluetooth->reads;
    click(*button(*card, "Refresh"));
    EXPECT_GT(bluetooth->reads, reads);
    EXPECT_TRUE(texts(*card).contains("2"));
    EXPECT_TRUE(helpText(*card).startsWith("Lists devices already paired in Settings"));
    renderToPng(*card->window(), "settings-widgets-options-bluetooth", Skin::ground());
}
