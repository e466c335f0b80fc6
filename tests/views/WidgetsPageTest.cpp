// The settings window's Widgets page over the real settings store in a throw-away home: the
// Desk, its widths and order, the widgets not yet added, the to-scale preview with its drag
// to reorder, and pictures of each state.
#include "model/NotchViewModelFixture.h"
#include "services/BluetoothController.h"
#include "services/ClipboardController.h"
#include "services/NotesController.h"
#include "services/TodoController.h"
#include "support/FakeBluetoothBackend.h"
#include "support/FakePasteboard.h"
#include "support/FakeScreenSource.h"
#include "views/ViewTesting.h"
#include "views/kit/FocusRing.h"
#include "views/kit/KitLabel.h"
#include "views/kit/LayoutFaults.h"
#include "views/kit/SettingsCard.h"
#include "views/kit/Skin.h"
#include "views/kit/StyledButton.h"
#include "views/settings/SettingsView.h"
#include "views/settings/widgets/AvailableChip.h"
#include "views/settings/widgets/CellStepper.h"
#include "views/settings/widgets/DeskList.h"
#include "views/settings/widgets/DeskRow.h"
#include "views/settings/widgets/NookPreview.h"
#include "views/settings/widgets/WidgetCustomiser.h"
#include "window/SettingsPanelWindow.h"

#include <QKeyEvent>
#include <QListWidget>
#include <gtest/gtest.h>

namespace {

using S = NookSection;

// In points. page() builds at this width and settle() returns to it, so positions measured before
// and after a change can be compared.
constexpr int kPageWidth = 640;
// The preview's width inside the card: the page less the card's row padding.
constexpr qreal kPreviewWidth = 588;

// Puts the page over fake screens, pasteboard, Bluetooth and haptics. Most tests act through real
// clicks or keys, call settle() where cards or rows were replaced, and then compare the store with
// what the page shows.
class WidgetsPage : public NotchViewModelFixture
{
protected:
    WidgetsPage()
    {
        auto source = std::make_unique<FakeScreenSource>();
        // The raw pointer is taken before ownership moves to the platform. Tests use it to swap
        // screens, and it stays good only while that fake is installed.
        screens = source.get();
        Platform::shared().install<ScreenSource>(std::move(source));
        Platform::shared().install<Pasteboard>(std::make_unique<FakePasteboard>());
        Platform::shared().install<BluetoothBackend>(std::make_unique<FakeBluetoothBackend>());
        // Comes after the fakes are installed, so no shared controller left by an earlier test
        // goes on working beside them.
        resetPageControllers();
    }
    // Dropped again at the end, so no controller carries this test's tasks, notes or copies into
    // the next one.
    ~WidgetsPage() override { resetPageControllers(); }

    static void resetPageControllers()
    {
        TodoController::resetSharedForTesting();
        NotesController::resetSharedForTesting();
        ClipboardController::resetSharedForTesting();
        BluetoothController::resetSharedForTesting();
    }

    // The caller owns the page. Settings that the first layout should show must be stored before
    // this call, while later changes reach the page through the store.
    std::unique_ptr<WidgetCustomiser> page()
    {
        auto made = std::make_unique<WidgetCustomiser>(SettingsPanelWindow::paneServices());
        made->resize(kPageWidth, 900);
        showOffscreen(*made);
        return made;
    }

    // A preview of its own, `width` points wide.
    std::unique_ptr<NookPreview> preview(qreal width = kPreviewWidth)
    {
        auto made = std::make_unique<NookPreview>(*screens);
        made->resize(int(width), 160);
        showOffscreen(*made);
        return made;
    }

    // Settles pending deletions of replaced cards and lays the page out again.
    static void settle(QWidget &widget)
    {
        // Widgets given to deleteLater() go away only when the event loop handles it, and a test
        // runs no loop of its own. Without this the replaced rows and cards would still be found
        // as children and take part in the layout.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        widget.adjustSize();
        // adjustSize() may pick another width, so the page width is set again and only the height
        // follows the content.
        widget.resize(kPageWidth, widget.sizeHint().height());
        settleWidgets();
    }

    static QStringList titles(const QList<S> &sections)
    {
        QStringList list;
        for (S section : sections)
            list << section.title();
        return list;
    }
    // The page has no Desk list at all while the Desk is empty, so that case gives an empty list
    // here.
    static QList<S> deskRows(const WidgetCustomiser &page)
    {
        QList<S> list;
        if (page.deskList()) {
            for (const DeskRow *row : page.deskList()->rows())
                list << row->section();
        }
        return list;
    }
    static QList<S> chipSections(const WidgetCustomiser &page)
    {
        QList<S> list;
        for (const AvailableChip *chip : page.chips())
            list << chip->section();
        return list;
    }
    // Needs at least one widget in the Desk, as the list is used unchecked. Gives null for a
    // section that is not in the Desk. Look the row up again after settle(), since rows can be
    // replaced.
    static DeskRow *rowOf(const WidgetCustomiser &page, S section)
    {
        for (DeskRow *row : page.deskList()->rows()) {
            if (row->section() == section)
                return row;
        }
        return nullptr;
    }
    // The fake haptics note a time for each tap, so the number of times is the number of taps so
    // far in the test.
    int taps() const { return int(haptics->alignmentTapsAtMs.size()); }

    // Sends one raw event at a point in the widget's own coordinates. A move names no button as
    // its cause and tells only which are held in `buttons`, as Qt does. A release passes NoButton
    // there, because the button is already up.
    static void mouse(QWidget &widget, QEvent::Type type, QPointF at, Qt::MouseButtons buttons)
    {
        QMouseEvent event(
            type, at, widget.mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, {});
        QApplication::sendEvent(&widget, &event);
    }

    FakeScreenSource *screens = nullptr;
};

} // namespace

// --- the page ---

TEST_F(WidgetsPage, AtFactorySettingsTheDeskChipsAndOptionsShowTheDefaults)
{
    auto shown = page();
    EXPECT_EQ(deskRows(*shown), (QList<S> {S::music, S::calendar, S::mirror, S::todo}));
    EXPECT_EQ(titles(deskRows(*shown)), (QStringList {"Media Player", "Calendar", "Mirror", "To-dos"}));
    // The chips are the offered widgets that are not in the Desk, so the four rows above and these
    // eight make up the whole offer.
    EXPECT_EQ(chipSections(*shown),
        (QList<S> {S::shortcuts, S::notes, S::timer, S::sports, S::stocks, S::clipboard, S::weather, S::bluetooth}));
    EXPECT_TRUE(shown->addCard()->isVisible());
    // Nothing was chosen yet, so the first Desk widget is selected. As it is already in the Desk,
    // the button for adding it stays hidden.
    EXPECT_EQ(shown->selection(), S::music);
    EXPECT_FALSE(shown->addToDeskButton()->isVisible());
    EXPECT_EQ(shown->deskCard()->footer(), "The width is in cells. One cell is 46pt of panel.");
    EXPECT_EQ(shown->chips().first()->toolTip(), "Add Shortcuts to the Desk");
    EXPECT_EQ(rowOf(*shown, S::calendar)->removeButton()->toolTip(), "Remove Calendar from the Desk");
    EXPECT_TRUE(rowOf(*shown, S::music)->isSelected());
    EXPECT_FALSE(rowOf(*shown, S::calendar)->isSelected());
}

TEST_F(WidgetsPage, AiAndMeetingsNeverAppearWhateverTheirSwitches)
{
    settings().setShowAI(true);
    settings().setShowMeeting(true);
    // The two are switched on and also put at the front of the order, the strongest case for
    // showing them. The to-do list must still come first in the Desk.
    settings().setWidgetOrder({"ai", "meeting", "todo"});
    auto shown = page();
    for (S section : deskRows(*shown) + chipSections(*shown))
        EXPECT_TRUE(section.isOffered()) << section.rawValue().toStdString();
    EXPECT_EQ(deskRows(*shown).first(), S::todo);
    // The stored order names only three widgets, yet no offered one may be lost: rows and chips
    // together still add up to the full offer.
    EXPECT_EQ(deskRows(*shown).size() + chipSections(*shown).size(), NookSection::offered().size());
}

// Empties the Desk row by row, then fills it again chip by chip, and checks the page at both ends.
TEST_F(WidgetsPage, RemovingEveryWidgetShowsTheEmptyDeskAndAddingEveryOneDropsTheAddCard)
{
    auto shown = page();
    ScopedRenderMode render; // rows drawn as a still stack from here on
    // The list itself disappears with its last row, which ends the loop. settle() is needed in
    // each round, because the next first row has to come from the rebuilt list.
    while (shown->deskList()) {
        click(*shown->deskList()->rows().first()->removeButton());
        settle(*shown);
    }
    EXPECT_TRUE(WidgetCustomiser::inDesk().isEmpty());
    EXPECT_NE(shown->deskCard()->findChild<QWidget *>("emptyDesk"), nullptr);
    EXPECT_EQ(shown->deskCard()->footer(), QString());
    EXPECT_EQ(shown->deskCard()->findChildren<KitLabel *>().size(), 3) << "title and the empty state's two lines";
    // The selected music widget was removed: still selected, now with "Add to Desk".
    EXPECT_EQ(shown->selection(), S::music);
    EXPECT_TRUE(shown->addToDeskButton()->isVisible());
    // One tap for each of the four factory widgets removed.
    EXPECT_EQ(taps(), 4);
    renderToPng(*shown, "settings-widgets-empty", Skin::ground());

    // A removed widget comes back in its old place.
    const QStringList order = settings().widgetOrder();
    // The last chip is Bluetooth. Adding it moves the selection away from the removed music
    // widget.
    click(*shown->chips().last());
    EXPECT_EQ(shown->selection(), S::bluetooth) << "a chip selects what it added";
    settle(*shown);
    while (!shown->chips().isEmpty()) {
        click(*shown->chips().last());
        settle(*shown);
    }
    // Removing and adding only switch widgets on and off. The chips were added from last to first,
    // so appending each one to the order would have changed it.
    EXPECT_EQ(settings().widgetOrder(), order);
    EXPECT_FALSE(shown->addCard()->isVisible());
    EXPECT_EQ(WidgetCustomiser::inDesk(), NookSection::offered());
    renderToPng(*shown, "settings-widgets-all", Skin::ground());
}

TEST_F(WidgetsPage, AddToDeskSwitchesTheSelectedWidgetOnWithoutTouchingTheOrder)
{
    auto shown = page();
    // The timer is not in the factory Desk, so selecting it brings up the button that adds it.
    shown->setSelection(S::timer);
    settle(*shown);
    ASSERT_TRUE(shown->addToDeskButton()->isVisible());
    const QStringList order = settings().widgetOrder();
    click(*shown->addToDeskButton());
    EXPECT_TRUE(settings().showTimer());
    EXPECT_EQ(settings().widgetOrder(), order);
    // The button goes at once, before settle(). The rows are read only after it.
    EXPECT_FALSE(shown->addToDeskButton()->isVisible());
    settle(*shown);
    // The timer lands behind the to-dos because its stored place is there, not because it was
    // added last.
    EXPECT_EQ(deskRows(*shown), (QList<S> {S::music, S::calendar, S::mirror, S::todo, S::timer}));
    EXPECT_EQ(taps(), 1);
}

// The upper bound differs by section, 10 cells for music and 12 for the calendar, and the mirror
// may not go below 2.
TEST_F(WidgetsPage, StepperBoundsFollowEachSectionsRange)
{
    // Music starts above its own maximum, the calendar two below its maximum and the mirror at its
    // minimum.
    settings().setWidgetCells({{"music", 12}, {"calendar", 10}, {"mirror", 2}});
    auto shown = page();
    CellStepper *music = rowOf(*shown, S::music)->stepper();
    EXPECT_EQ(music->value(), 12) << "shown as stored";
    EXPECT_FALSE(music->plusButton()->isEnabled());
    click(*music->minusButton());
    // One step down from 12 asks for 11, which is still above the music maximum, so the store
    // keeps 10.
    EXPECT_EQ(settings().cells(S::music), 10) << "11, clamped by the store";
    EXPECT_EQ(music->value(), 10);
    EXPECT_FALSE(music->plusButton()->isEnabled());

    CellStepper *mirror = rowOf(*shown, S::mirror)->stepper();
    EXPECT_FALSE(mirror->minusButton()->isEnabled());
    // The button is disabled, so this click must neither change the width nor tap.
    click(*mirror->minusButton());
    EXPECT_EQ(settings().cells(S::mirror), 2);
    click(*mirror->plusButton());
    EXPECT_EQ(settings().cells(S::mirror), 3);

    CellStepper *calendar = rowOf(*shown, S::calendar)->stepper();
    EXPECT_TRUE(calendar->plusButton()->isEnabled());
    click(*calendar->plusButton());
    click(*calendar->plusButton());
    EXPECT_EQ(settings().cells(S::calendar), 12);
    EXPECT_FALSE(calendar->plusButton()->isEnabled());
    EXPECT_EQ(calendar->accessibleDescription(), "12 cells");
    // Music once, the mirror once and the calendar twice. The click on the mirror's disabled minus
    // button adds none.
    EXPECT_EQ(taps(), 4);

    settings().setHapticFeedback(false);
    click(*calendar->minusButton());
    EXPECT_EQ(taps(), 4) << "silent while haptic feedback is off";
}

// The Desk shows only enabled widgets while the stored order holds all of them. A move therefore
// has to be merged into the longer list without shifting the disabled ones.
TEST_F(WidgetsPage, MovingDeskRowsMergesIntoTheStoredOrder)
{
    auto shown = page();
    QListWidget *list = shown->deskList()->list();
    ASSERT_NE(list, nullptr);
    // Exactly as tall as its four rows, so the list has no need to scroll inside the page.
    EXPECT_EQ(list->height(), 4 * DeskRow::kHeightPt);
    EXPECT_EQ(list->dragDropMode(), QAbstractItemView::InternalMove);
    // Music dragged below the mirror, as the list reports it: rows 0…0 to land before row 3.
    ASSERT_TRUE(list->model()->moveRows(QModelIndex(), 0, 1, QModelIndex(), 3));
    EXPECT_EQ(settings().widgetOrder(),
        (QStringList {"calendar", "mirror", "shortcuts", "music", "todo", "notes", "timer", "sports", "stocks",
            "clipboard", "weather", "bluetooth"}));
    EXPECT_EQ(taps(), 1);
    settle(*shown);
    EXPECT_EQ(deskRows(*shown), (QList<S> {S::calendar, S::mirror, S::music, S::todo}));

    // Two rows at once, moved to the end.
    shown->moveDesk({0, 1}, 4);
    // The target counts places before the move, so 4 means behind the last row. Calendar and
    // mirror leave the front together and keep their order.
    EXPECT_EQ(WidgetCustomiser::inDesk(), (QList<S> {S::music, S::todo, S::calendar, S::mirror}));
    EXPECT_EQ(settings().widgetOrder().indexOf("shortcuts"), 2) << "a disabled widget keeps its slot";
}

TEST_F(WidgetsPage, ClickingARowSelectsItAndAnEmptySelectionIsIgnored)
{
    auto shown = page();
    QListWidget *list = shown->deskList()->list();
    // Selecting through the list, as a click on the row does, must reach the page, the preview and
    // the row alike.
    list->setCurrentRow(1);
    EXPECT_EQ(shown->selection(), S::calendar);
    EXPECT_EQ(shown->preview()->selection(), S::calendar);
    EXPECT_TRUE(rowOf(*shown, S::calendar)->isSelected());
    // The page always has a selected widget, so a list that loses its selection has to get the row
    // back and leave the page on the calendar.
    list->clearSelection();
    EXPECT_EQ(shown->selection(), S::calendar);
    EXPECT_EQ(list->selectedItems().size(), 1);
}

namespace {

// Sends the press and the release, because a Qt button acts on Space only when the key comes up.
// The events go straight to the widget, whether or not it has the focus.
void pressKey(QWidget &widget, int key, const QString &text = QString())
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(&widget, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(&widget, &release);
}

// The light accent of the keyboard focus ring shows somewhere in `rect` (in points).
bool showsRing(const QImage &picture, const QRectF &rect)
{
    // The colour is derived from the accent, so a change to how the ring is drawn has to be
    // repeated here or the keyboard tests fail. The match allows a difference of 24.
    const QColor ring = Skin::accent().lighter(165);
    // Half-point steps, so a line one point wide cannot fall between two samples.
    for (qreal y = rect.top(); y <= rect.bottom(); y += 0.5) {
        for (qreal x = rect.left(); x <= rect.right(); x += 0.5) {
            if (near(pixelAt(picture, QPointF(x, y)), ring, 24))
                return true;
        }
    }
    return false;
}

// Draws the widget into an image of kPictureScale pixels to the point. The ratio has to be set
// before render(), so that the widget draws in points and fills the larger image.
QImage picture(QWidget &widget)
{
    QImage image(widget.size() * kPictureScale, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(kPictureScale);
    // A new QImage holds undefined pixels, so it is filled first. Where the widget paints nothing,
    // the window's ground shows.
    image.fill(Skin::ground());
    widget.render(&image);
    return image;
}

} // namespace

TEST_F(WidgetsPage, TheTabOrderFollowsThePageFromThePreviewDownToTheOptions)
{
    auto shown = page();
    settle(*shown);
    QList<QWidget *> stops;
    // Hidden and disabled widgets can be in the chain, but Tab passes over them, so they are left
    // out before the order is checked.
    for (QWidget *stop : SettingsView::focusStops(shown.get())) {
        if (stop->isVisibleTo(shown.get()) && stop->isEnabled())
            stops << stop;
    }
    // Asserted, because the lines below take stops by index.
    ASSERT_GE(stops.size(), 12);
    EXPECT_EQ(stops.first(), shown->preview());
    EXPECT_EQ(stops.at(1), shown->deskList()->rows().first()) << "the Desk rows come next, each a stop";
    const auto top = [&](QWidget *w) { return w->mapTo(shown.get(), QPoint(0, 0)).y(); };
    for (qsizetype i = 1; i < stops.size(); ++i) {
        SCOPED_TRACE(i);
        const QRect before(stops.at(i - 1)->mapTo(shown.get(), QPoint(0, 0)), stops.at(i - 1)->size());
        // A stop may sit beside the one before it or lower, but not wholly above it. If the last
        // one began at 100, this one has to end at 101 or below, so buttons in one row pass in
        // either order.
        EXPECT_GE(top(stops.at(i)) + stops.at(i)->height(), before.top() + 1)
            << stops.at(i)->metaObject()->className() << " above " << stops.at(i - 1)->metaObject()->className();
    }
    // Every chip, then the options the page holds for AI and meetings, in that order.
    const qsizetype firstChip = stops.indexOf(shown->chips().first());
    const qsizetype more = stops.indexOf(shown->moreButton(S::ai));
    ASSERT_GE(firstChip, 0);
    ASSERT_GE(more, 0);
    // The chips take consecutive places. With eight chips the first button behind them is eight
    // places after the first chip, and nothing may stand between.
    EXPECT_EQ(more, firstChip + shown->chips().size());
}

TEST_F(WidgetsPage, DeskRowsPreviewTilesAndChipsAreChosenByKeyboardAndShowTheirRing)
{
    auto shown = page();
    settle(*shown);
    // Qt gives keyboard focus only within the active window. Without this hasFocus() and
    // focusWidget() would not follow the calls below.
    QApplication::setActiveWindow(shown.get());

    // A Desk row: Space selects it, as a click does.
    DeskRow *calendar = rowOf(*shown, S::calendar);
    // The reason matters: focus that came by Tab shows the ring, while a click must not leave one.
    calendar->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(calendar->hasFocus());
    EXPECT_TRUE(
        showsRing(picture(*shown), QRectF(calendar->mapTo(shown.get(), QPoint(0, 0)), QSizeF(calendar->size()))));
    pressKey(*calendar, Qt::Key_Space, QStringLiteral(" "));
    EXPECT_EQ(shown->selection(), S::calendar);
    EXPECT_EQ(shown->preview()->selection(), S::calendar);
    // Tab goes on to the row's own controls and selects nothing on the way.
    QKeyEvent onward(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
    QApplication::sendEvent(calendar, &onward);
    EXPECT_EQ(shown->selection(), S::calendar);
    // The focus has to be on a control inside the row now, not on the next row.
    EXPECT_TRUE(calendar->isAncestorOf(QApplication::focusWidget()))
        << QApplication::focusWidget()->metaObject()->className();

    // The preview: each tile is a stop; Return selects the one with the ring.
    NookPreview *preview = shown->preview();
    preview->setFocus(Qt::TabFocusReason);
    // Coming in by Tab starts at the first tile, as the preview keeps track of a focused tile of
    // its own.
    EXPECT_EQ(preview->focusedTile(), S::music);
    QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
    QApplication::sendEvent(preview, &tab);
    EXPECT_TRUE(preview->hasFocus()) << "Tab walks the tiles before it leaves";
    EXPECT_EQ(preview->focusedTile(), S::calendar);
    // The arrow keys walk the tiles as Tab does, from the calendar on to the mirror.
    pressKey(*preview, Qt::Key_Right);
    EXPECT_EQ(preview->focusedTile(), S::mirror);
    // A tile's rectangle is in the preview's coordinates and has to be moved into the page's
    // before it is looked up in the page's picture.
    EXPECT_TRUE(
        showsRing(picture(*shown), preview->tileRect(S::mirror).translated(preview->mapTo(shown.get(), QPoint(0, 0)))));
    pressKey(*preview, Qt::Key_Return);
    EXPECT_EQ(shown->selection(), S::mirror);
    EXPECT_EQ(preview->focusedTile(), S::mirror) << "the keyboard stays on the tile it chose";
    // Coming back from below.
    rowOf(*shown, S::music)->setFocus(Qt::TabFocusReason);
    // The backward reason is what tells the preview to start at its last tile.
    preview->setFocus(Qt::BacktabFocusReason);
    EXPECT_EQ(preview->focusedTile(), S::todo) << "Shift+Tab comes in at the last tile";

    // A chip shows its ring, and Space on it keeps the keyboard where it was: on the chip that
    // took its place, never thrown to the end of the window.
    AvailableChip *notes = shown->chips().at(1);
    ASSERT_EQ(notes->section(), S::notes);
    notes->setFocus(Qt::TabFocusReason);
    EXPECT_TRUE(showsRing(picture(*shown), QRectF(notes->mapTo(shown.get(), QPoint(0, 0)), QSizeF(notes->size()))));
    // Adding notes takes its chip away and the timer's chip moves up to place 1. The pointer
    // `notes` is not used after this, and the chip is looked up again through the focus.
    pressKey(*notes, Qt::Key_Space, QStringLiteral(" "));
    EXPECT_TRUE(settings().isEnabled(S::notes));
    EXPECT_EQ(shown->selection(), S::notes);
    auto *focused = qobject_cast<AvailableChip *>(QApplication::focusWidget());
    ASSERT_NE(focused, nullptr);
    EXPECT_EQ(focused, shown->chips().at(1));
    EXPECT_EQ(focused->section(), S::timer);

    // With the last chip added the keyboard lands on its row in the Desk.
    for (S section : chipSections(*shown)) {
        // The others are switched on in the store directly, so that one chip is left.
        // chipSections() returned a list of its own, which stays whole while the page replaces its
        // chips.
        if (section != S::bluetooth)
            settings().setEnabled(true, section);
    }
    settle(*shown);
    ASSERT_EQ(shown->chips().size(), 1);
    shown->chips().first()->setFocus(Qt::TabFocusReason);
    pressKey(*shown->chips().first(), Qt::Key_Space, QStringLiteral(" "));
    // No chip is left to take the focus, so it follows the widget to its new row.
    EXPECT_EQ(QApplication::focusWidget(), rowOf(*shown, S::bluetooth));
}

// Focus and choice are separate here: Tab moves only the focus, Return makes the choice, and Alt
// with an arrow changes the order while both stay with the row.
TEST_F(WidgetsPage, ARowReachedByTabIsNotChosenReturnChoosesItAndAltWithAnArrowMovesIt)
{
    auto shown = page();
    settle(*shown);
    QApplication::setActiveWindow(shown.get());
    // Tab reaches each row, and its controls, without choosing it: the choice stays.
    for (DeskRow *row : shown->deskList()->rows()) {
        row->setFocus(Qt::TabFocusReason);
        // The controls inside a row could also pull the selection along when they get the focus,
        // so each row is tried twice.
        row->removeButton()->setFocus(Qt::TabFocusReason);
        EXPECT_EQ(shown->selection(), S::music) << row->section().rawValue().toStdString();
    }
    EXPECT_TRUE(rowOf(*shown, S::music)->isSelected());

    DeskRow *mirror = rowOf(*shown, S::mirror);
    mirror->setFocus(Qt::TabFocusReason);
    pressKey(*mirror, Qt::Key_Return);
    EXPECT_EQ(shown->selection(), S::mirror);

    // Alt+Up and Alt+Down move the row a place; the keyboard stays on it, the choice too.
    const struct
    {
        int key;
        QList<S> desk;
    } moves[] = {
        {Qt::Key_Up, {S::music, S::mirror, S::calendar, S::todo}},
        {Qt::Key_Down, {S::music, S::calendar, S::mirror, S::todo}},
        {Qt::Key_Down, {S::music, S::calendar, S::todo, S::mirror}},
        {Qt::Key_Down, {S::music, S::calendar, S::todo, S::mirror}}, // the last stays last
    };
    for (const auto &move : moves) {
        // Looked up anew in each round, since the move may have replaced the rows. It also proves
        // that the focus went along with the mirror.
        auto *focused = qobject_cast<DeskRow *>(QApplication::focusWidget());
        ASSERT_NE(focused, nullptr);
        ASSERT_EQ(focused->section(), S::mirror);
        sendKey(*focused, move.key, Qt::AltModifier, 0);
        settle(*shown);
        // The store and the rows are compared separately, so a move that reaches only one of them
        // fails.
        EXPECT_EQ(WidgetCustomiser::inDesk(), move.desk);
        EXPECT_EQ(deskRows(*shown), move.desk);
    }
    auto *focused = qobject_cast<DeskRow *>(QApplication::focusWidget());
    ASSERT_NE(focused, nullptr);
    EXPECT_EQ(focused->section(), S::mirror);
    EXPECT_TRUE(focused->isSelected());
    EXPECT_EQ(shown->selection(), S::mirror);
}

TEST_F(WidgetsPage, RemovingTheChosenWidgetWithThePointerMovesNoRingAndNoFocus)
{
    auto shown = page();
    settle(*shown);
    QApplication::setActiveWindow(shown.get());
    // The keyboard was on the row before the pointer took over.
    DeskRow *music = rowOf(*shown, S::music);
    // Starts with a ring on the row, so that there is one to take away when the pointer is used.
    music->setFocus(Qt::TabFocusReason);
    click(*music->removeButton());
    settle(*shown);
    EXPECT_FALSE(settings().isEnabled(S::music));
    EXPECT_EQ(shown->selection(), S::music);
    EXPECT_TRUE(shown->addToDeskButton()->isVisible());
    QWidget *focused = QApplication::focusWidget();
    // No focus at all is fine, and so is focus outside the page. What may not happen is that it
    // jumps to another control on the page when the row goes.
    EXPECT_TRUE(!focused || !shown->isAncestorOf(focused)) << focused->metaObject()->className();
    // The click has to count as the last input. If the keyboard still did, a later focus change
    // could bring the ring back.
    EXPECT_FALSE(FocusRing::keyboardUsedLast());
    for (QAbstractButton *button : shown->findChildren<QAbstractButton *>())
        EXPECT_FALSE(FocusRing::isShown(*button)) << button->accessibleName().toStdString();
}

TEST_F(WidgetsPage, InANarrowPageEveryRowKeepsItsStepperAndRemoveButtonAndCutsItsTitle)
{
    auto shown = page();
    settle(*shown);
    // Narrower than the page of the narrowest window at twice the scale (about 430 points).
    constexpr int kNarrowPt = 400;
    // Only the width shrinks, from 640 to 400. The rows are already laid out and have to give way.
    shown->resize(kNarrowPt, shown->height());
    settleWidgets();
    // All positions are mapped to the page, because a widget's own geometry is relative to its
    // parent.
    const QRect card(shown->deskCard()->mapTo(shown.get(), QPoint()), shown->deskCard()->size());
    EXPECT_LE(card.right(), kNarrowPt) << "the page is no wider than it is given";
    for (DeskRow *row : shown->deskList()->rows()) {
        SCOPED_TRACE(row->section().rawValue().toStdString());
        const QRect box(row->mapTo(shown.get(), QPoint()), row->size());
        EXPECT_LE(box.right(), card.right()) << "the row is cut off by its card";
        // Both are cast to QWidget, as a braced list in a loop needs one common type.
        for (QWidget *control : {static_cast<QWidget *>(row->stepper()), static_cast<QWidget *>(row->removeButton())}) {
            const QRect inRow(control->mapTo(row, QPoint()), control->size());
            EXPECT_TRUE(row->rect().contains(inRow)) << control->metaObject()->className();
            // Lying inside the row is not enough: a control could still be cut off by something
            // around the row, and then its visible region would be empty.
            EXPECT_FALSE(control->visibleRegion().isEmpty()) << control->metaObject()->className();
        }
        const QRect title(row->titleLabel()->mapTo(row, QPoint()), row->titleLabel()->size());
        // The title has to end where the stepper begins, or before it. It gives up width so that
        // the controls do not have to.
        EXPECT_LE(title.right(), row->stepper()->mapTo(row, QPoint()).x()) << "the title runs under the stepper";
    }
    const QImage shot = picture(*shown);
    shot.save(picturesDir() + QStringLiteral("/settings-widgets-desk-narrow.png"));
}

TEST_F(WidgetsPage, AClickOnAChipLeavesNoRingBehind)
{
    auto shown = page();
    QApplication::setActiveWindow(shown.get());
    AvailableChip *chip = shown->chips().first();
    // The chip takes focus by Tab but not by a click, so the pointer cannot start a ring on it.
    EXPECT_EQ(chip->focusPolicy(), Qt::TabFocus);
    click(*chip);
    // The chip is read before any settle(), which would carry out pending deletions, and this chip
    // may be among them.
    EXPECT_TRUE(settings().isEnabled(chip->section()));
    EXPECT_FALSE(qobject_cast<AvailableChip *>(QApplication::focusWidget()));
}

TEST_F(WidgetsPage, UnderTheRenderFlagTheDeskIsAStillStack)
{
    // Set before the page is built, so that its first Desk is already the still stack.
    ScopedRenderMode render;
    auto shown = page();
    // There is no list widget to scroll or drag in this mode, but rows() still gives the rows.
    EXPECT_EQ(shown->deskList()->list(), nullptr);
    for (const DeskRow *row : shown->deskList()->rows())
        EXPECT_EQ(row->height(), DeskRow::kHeightPt);
    // Four rows, with the padding once above and once below them.
    EXPECT_EQ(shown->deskList()->height(), 4 * DeskRow::kHeightPt + 2 * DeskList::kPaddingVPt);
    settle(*shown);
    renderToPng(*shown, "settings-widgets-factory", Skin::ground());
}

// --- the preview ---

TEST_F(WidgetsPage, PreviewReadoutsUnderTheRenderFlag)
{
    ScopedRenderMode render;
    auto shown = preview();
    // The share in the text is of a 1470 pt display: 1125 / 1470 is 0.765, shown as 77%.
    EXPECT_EQ(shown->fit(), (NookLayout::Fit {1125, NookLayout::Clamp::none}));
    EXPECT_EQ(shown->readout(), "1125pt wide, 77% of the display. Click a widget to change it, or drag to rearrange.");
    EXPECT_EQ(shown->readoutColour(), Skin::secondaryLabel());

    // All sections are switched off, the ones that are not offered included, so nothing at all is
    // left to measure.
    for (S section : NookSection::allCases())
        settings().setEnabled(false, section);
    // The panel is at its smallest width, but with no widget there is nothing to stretch, so the
    // clamp is none. 516 / 1470 gives 35%.
    EXPECT_EQ(shown->fit(), (NookLayout::Fit {516, NookLayout::Clamp::none}));
    EXPECT_EQ(shown->readout(), "516pt wide, 35% of the display. Click a widget to change it, or drag to rearrange.");
    renderToPng(*shown, "settings-widgets-preview-empty", Skin::card());

    for (S section : NookSection::offered())
        settings().setEnabled(true, section);
    // With every offered widget on, the panel would be wider than allowed. It stops at 1390 pt and
    // the widgets are scaled below 1 to fit.
    EXPECT_EQ(shown->fit().clamp, NookLayout::Clamp::tooWide);
    EXPECT_EQ(shown->readout(),
        "Capped at 1390pt, the display's limit. Every widget is squeezed to fit; remove one, or narrow one, to stop "
        "that.");
    EXPECT_EQ(shown->readoutColour(), QColor::fromRgbF(1.0, 0.72, 0.32));
    EXPECT_LT(shown->widgetScale(), 1);
    renderToPng(*shown, "settings-widgets-preview-capped", Skin::card());
}

TEST_F(WidgetsPage, ThePreviewMeasuresTheFirstScreenWithAHousingElseThePrimary)
{
    // The first screen is the primary, index 0, but only the second has a housing, given by its
    // last argument. The housing wins, so the width is 1512 and not 1440.
    screens->setScreens({FakeScreenSource::screen(1, QRect(0, 0, 1440, 900)),
                            FakeScreenSource::screen(2, QRect(1440, 0, 1512, 982), 32)},
        0);
    NookPreview::Display display = NookPreview::display(*screens);
    EXPECT_EQ(display.width, 1512);

    // Linux screens report no housing: the primary, with its drawn 200 pt notch.
    screens->setScreens(
        {FakeScreenSource::screen(1, QRect(0, 0, 1440, 900)), FakeScreenSource::screen(2, QRect(1440, 0, 1470, 956))},
        1);
    display = NookPreview::display(*screens);
    EXPECT_EQ(display.width, 1470);
    EXPECT_EQ(display.notchWidth, 200);
    settings().setNotchWidthAdjustment(10);
    // The user's adjustment is added to the drawn notch: 200 + 10 = 210.
    EXPECT_EQ(NookPreview::display(*screens).notchWidth, 210);

    // Mirror alone beside a 200 pt notch: stretched to the narrowest panel.
    settings().setNotchWidthAdjustment(0);
    // Switches off the rest of the factory Desk, so the mirror stands alone.
    for (S section : {S::music, S::calendar, S::todo})
        settings().setEnabled(false, section);
    auto shown = preview();
    EXPECT_EQ(shown->fit(), (NookLayout::Fit {516, NookLayout::Clamp::tooNarrow}));
    // The mirror asks for 138 pt, three cells of 46. The 516 pt panel leaves 516 - 28 = 488 for
    // it, so it is drawn about 3.54 times as wide.
    EXPECT_DOUBLE_EQ(shown->widgetScale(), (516.0 - 28) / 138);
    EXPECT_EQ(shown->readout(),
        "516pt wide. The widgets are stretched to fill the panel's smallest size. Add one, or widen one, to fill it "
        "for real.");

    screens->setScreens({});
    EXPECT_EQ(NookPreview::display(*screens).width, NookLayout::kStandInDisplayWidthPt);
}

// One drag from press to release, with moves just short of the swap point and just past it. The
// order is stored at the swap, not at the drop.
TEST_F(WidgetsPage, DraggingATilePastItsNeighbourSwapsAndCommitsOnce)
{
    ScopedRenderMode render;
    auto shown = preview();
    const qreal s = shown->scale();
    // 588 / 1470 = 0.4, so a point of panel is drawn 0.4 points wide.
    ASSERT_DOUBLE_EQ(s, kPreviewWidth / 1470);
    const QRectF music = shown->tileRect(S::music);
    const QRectF calendar = shown->tileRect(S::calendar);
    ASSERT_FALSE(music.isEmpty());
    // Music is eight cells wide: 8 × 46 = 368 pt of panel, drawn as 147.2.
    EXPECT_NEAR(music.width(), s * 368, 1e-9);
    EXPECT_NEAR(calendar.left() - music.right(), NookLayout::gap(s), 1e-9);
    // How far music moves when it changes places with the calendar: the gap and the calendar's
    // seven cells, both at the preview's scale.
    const qreal step = NookLayout::gap(s) + NookLayout::drawnWidth(7, s, 1);

    const QPointF start = music.center();
    mouse(*shown, QEvent::MouseButtonPress, start, Qt::LeftButton);
    // Three points are less than a drag needs, so the press can still turn into a plain click.
    mouse(*shown, QEvent::MouseMove, start + QPointF(3, 0), Qt::LeftButton);
    EXPECT_FALSE(shown->dragging()) << "a drag starts after 5 pt";
    // Leftwards from the first tile: never a swap.
    mouse(*shown, QEvent::MouseMove, start - QPointF(step, 0), Qt::LeftButton);
    EXPECT_EQ(shown->dragging(), S::music);
    EXPECT_EQ(shown->readout(), "Drop to place it");
    // A swap needs 0.6 of the step. This is a hundredth of a point short of it, so neither the
    // order nor the taps may change.
    mouse(*shown, QEvent::MouseMove, start + QPointF(0.6 * step - 0.01, 0), Qt::LeftButton);
    EXPECT_EQ(settings().widgetOrder().first(), "music");
    EXPECT_EQ(taps(), 0);
    renderToPng(*shown, "settings-widgets-preview-drag", Skin::card());

    mouse(*shown, QEvent::MouseMove, start + QPointF(0.6 * step + 0.01, 0), Qt::LeftButton);
    EXPECT_EQ(WidgetCustomiser::inDesk(), (QList<S> {S::calendar, S::music, S::mirror, S::todo}));
    // Music and calendar trade places 0 and 1 in the stored order, and the disabled shortcuts
    // widget stays at 2.
    EXPECT_EQ(settings().widgetOrder().mid(0, 3), (QStringList {"calendar", "music", "shortcuts"}));
    EXPECT_EQ(taps(), 1);
    // The swap moves the tile's slot one step to the right, while the pointer has gone only 0.6 of
    // it. Taking a whole step off the drag offset draws the tile 0.4 of a step left of its new
    // slot, which is where the pointer holds it.
    EXPECT_NEAR(shown->slotCompensation(), -step, 1e-9) << "the tile stays under the pointer";
    // Moving on within the new slot swaps nothing more.
    mouse(*shown, QEvent::MouseMove, start + QPointF(0.6 * step + 4, 0), Qt::LeftButton);
    EXPECT_EQ(taps(), 1);

    mouse(*shown, QEvent::MouseButtonRelease, start + QPointF(0.6 * step + 4, 0), Qt::NoButton);
    // The drop clears the drag, its offset and the compensation together. Anything left over would
    // draw the tile beside its slot.
    EXPECT_FALSE(shown->dragging());
    EXPECT_EQ(shown->dragTranslation(), 0);
    EXPECT_EQ(shown->slotCompensation(), 0);
    EXPECT_EQ(shown->selection(), S::music);
    EXPECT_NE(shown->readout(), "Drop to place it");
}

TEST_F(WidgetsPage, TheLastTileNeverSwapsRightwardsAndAClickSelectsATile)
{
    ScopedRenderMode render;
    auto shown = preview();
    const QRectF todo = shown->tileRect(S::todo);
    mouse(*shown, QEvent::MouseButtonPress, todo.center(), Qt::LeftButton);
    // Far beyond the tile's own width, but there is no neighbour on the right to swap with, so the
    // order stays and nothing taps.
    mouse(*shown, QEvent::MouseMove, todo.center() + QPointF(400, 0), Qt::LeftButton);
    mouse(*shown, QEvent::MouseButtonRelease, todo.center() + QPointF(400, 0), Qt::NoButton);
    EXPECT_EQ(WidgetCustomiser::inDesk().last(), S::todo);
    EXPECT_EQ(taps(), 0);

    QList<S> chosen;
    QObject::connect(shown.get(), &NookPreview::selectionChanged, [&](S section) { chosen << section; });
    click(*shown, shown->tileRect(S::mirror).center());
    EXPECT_EQ(shown->selection(), S::mirror);
    // The list holds every signal sent, so this also checks that one click reports the choice
    // exactly once.
    EXPECT_EQ(chosen, QList<S> {S::mirror});

    // A move with no button held is hovering. It marks the tile under the pointer and starts no
    // drag.
    mouse(*shown, QEvent::MouseMove, shown->tileRect(S::calendar).center(), Qt::NoButton);
    EXPECT_EQ(shown->hovering(), S::calendar);
    // A point near the preview's corner lies on no tile, so the hover has to be cleared and not
    // left on the calendar.
    mouse(*shown, QEvent::MouseMove, QPointF(2, 2), Qt::NoButton);
    EXPECT_FALSE(shown->hovering());
}

TEST_F(WidgetsPage, APreviewClickOnThePageSelectsTheWidgetEverywhere)
{
    auto shown = page();
    NookPreview *preview = shown->preview();
    click(*preview, preview->tileRect(S::todo).center());
    EXPECT_EQ(shown->selection(), S::todo);
    EXPECT_TRUE(rowOf(*shown, S::todo)->isSelected());
    // The options card is filled anew for the chosen widget. Without settling, labels of the old
    // content could still be found first.
    settle(*shown);
    const QList<KitLabel *> labels = shown->optionsCard()->findChildren<KitLabel *>();
    ASSERT_FALSE(labels.isEmpty());
    // The first label in the card is the chosen widget's title, which shows that the options
    // followed the click.
    EXPECT_EQ(labels.first()->text(), "To-dos");
}

TEST_F(WidgetsPage, ADraggedDeskRowShowsTheRowOnItsCard)
{
    auto shown = page();
    settle(*shown);
    const DeskRow *row = shown->deskList()->rows().first();
    const QImage picture = shown->deskList()->dragPicture(0).toImage();
    ASSERT_FALSE(picture.isNull());
    // The picture is measured in pixels and the row in points, so the row's size is multiplied by
    // the picture's ratio.
    EXPECT_EQ(picture.size(), row->size() * picture.devicePixelRatio());
    // The card's colour where the row draws nothing, never the black of an empty bar.
    EXPECT_EQ(picture.pixelColor(1, 1).rgb(), Skin::card().rgb());
    // The title's light text is drawn.
    const QRect title = QRect(row->titleLabel()->mapTo(row, QPoint()), row->titleLabel()->size());
    const qreal ratio = picture.devicePixelRatio();
    bool text = false;
    // The title's rectangle is turned from points into pixels. Both loops stop at the first light
    // pixel, since one is enough to prove that the text was drawn.
    for (int y = int(title.top() * ratio); y < int(title.bottom() * ratio) && !text; ++y) {
        for (int x = int(title.left() * ratio); x < int(title.right() * ratio) && !text; ++x)
            text = picture.pixelColor(x, y).lightnessF() > 0.6;
    }
    EXPECT_TRUE(text) << "the row's title is in the picture";
    picture.save(picturesDir() + QStringLiteral("/desk-row-drag.png"));
}

// Narrower than its title needs, a Desk row gives up the end of the title ("…") and keeps its
// stepper and remove button whole; wide enough, the title shows whole.
TEST_F(WidgetsPage, ANarrowDeskRowElidesItsTitleAndKeepsItsControls)
{
    struct Case
    {
        int width;
        bool elided;
    };
    // At 400 points the title fits, and at 200 it has to be cut. The row stands alone here, so no
    // card or list has a say in its width.
    for (const Case &at : {Case {400, false}, Case {200, true}}) {
        SCOPED_TRACE(at.width);
        DeskRow row(S::music);
        row.resize(at.width, DeskRow::kHeightPt);
        showOffscreen(row);
        // Reads the row as it is drawn: its layout faults, which must be none at either width, and
        // the texts it shows.
        const LayoutFaults::Reading reading = LayoutFaults::read(row);
        EXPECT_TRUE(reading.faults.isEmpty()) << reading.faults.join(QLatin1Char('\n')).toStdString();
        // The title as drawn (the icon's glyph is a text of its own).
        const QString whole = S(S::music).title();
        QString title;
        for (const QString &text : reading.texts) {
            // An elided title has lost its end, so it is recognised by its first letter, the M of
            // "Media Player".
            if (text.startsWith(whole.left(1)))
                title = text;
        }
        if (at.elided) {
            // Ending in the ellipsis is not enough: more than two characters means that at least
            // two letters of the title stand before it.
            EXPECT_TRUE(title.endsWith(QChar(0x2026)) && title.size() > 2) << title.toStdString();
        } else {
            EXPECT_EQ(title, whole);
        }
        // The rectangle around both controls together. If it lies inside the row, neither of them
        // is cut off.
        const QRect controls = row.findChild<CellStepper *>()->geometry() | row.removeButton()->geometry();
        EXPECT_TRUE(row.rect().contains(controls));
    }
}
