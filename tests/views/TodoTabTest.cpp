// The to-do tab and its rows: adding, the counter, the row's looks and actions, the due
// presets, and the render form; pictures of each state.
#include "WidgetTabsFixture.h"

#include "views/kit/KitLabel.h"
#include "views/kit/LayoutFaults.h"
#include "views/kit/RenderableScrollView.h"
#include "views/kit/StyledButton.h"
#include "views/widgets/TodoRow.h"
#include "views/widgets/TodoWidget.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>

namespace {

constexpr QSize kTab {230, 117}; // five cells of the default Nook

// The tests change the shared to-do list and look at the rows a tab makes from it. Rows are found
// by title and menu actions by their text, because positions shift with the sort order and the
// menu's entries depend on the task.
class TodoTabTest : public WidgetTabsFixture
{
protected:
    TodoController &todos() { return TodoController::shared(); }

    // The result is dereferenced unchecked, so the text must yield a task. Due words at its end
    // are taken off the title and set the date. What comes back is a copy and does not show later
    // changes to the list.
    TodoItem add(const char *text) { return *todos().add(QString::fromUtf8(text)); }

    // Flattens a menu to one string per action so that a whole menu can be compared at once. A
    // separator counts as an entry of its own, and a submenu is folded into its parent's string,
    // as in "Due ▸ Today|Tomorrow".
    static QStringList menuEntries(QMenu &menu)
    {
        QStringList entries;
        for (QAction *action : menu.actions()) {
            if (action->isSeparator())
                entries << QStringLiteral("—");
            else if (action->menu())
                entries << action->text() + QStringLiteral(" ▸ ") + menuEntries(*action->menu()).join(QLatin1Char('|'));
            else
                entries << action->text();
        }
        return entries;
    }
    // Walks a path of entry texts, one menu level per part: "Due/Today" finds "Due" here, then
    // looks for "Today" in its submenu. The first entry with a matching text decides, so a missing
    // submenu ends in null. Entry texts containing a slash cannot be reached. Callers trigger the
    // result directly, so a wrong path would crash the test.
    static QAction *entry(QMenu &menu, const QString &path)
    {
        const QStringList parts = path.split(QLatin1Char('/'));
        for (QAction *action : menu.actions()) {
            if (action->text() != parts.first())
                continue;
            if (parts.size() == 1)
                return action;
            return action->menu() ? entry(*action->menu(), parts.mid(1).join(QLatin1Char('/'))) : nullptr;
        }
        return nullptr;
    }
    // Searches only the rows the tab holds now. In a long list a task far from the view may have
    // no row, and the result is then null.
    TodoRow *rowTitled(TodoWidget &tab, const QString &title)
    {
        for (TodoRow *row : tab.rows()) {
            if (row->item().title == title)
                return row;
        }
        return nullptr;
    }
};

} // namespace

TEST_F(TodoTabTest, ALongListMakesRowsOnlyNearWhatIsShownWhereverItIsScrolled)
{
    for (int i = 0; i < 500; ++i)
        (void)todos().add(QStringLiteral("task %1").arg(i));
    auto tab = make<TodoWidget>(kTab);
    const auto *scroll = tab->findChild<RenderableScrollView *>();
    ASSERT_TRUE(scroll && scroll->scrollArea());
    QScrollBar *bar = scroll->scrollArea()->verticalScrollBar();
    const QWidget *viewport = scroll->scrollArea()->viewport();
    // A copy of the display order, taken before scrolling. Row i of the list must show task i of
    // this copy.
    const QList<TodoItem> sorted = todos().sorted();
    // The distance from one row's top to the next. Dividing a row's top by it gives the task's
    // index in the sorted list.
    const int pitch = TodoRow::rowHeight() + int(TodoWidget::kRowSpacing);

    // The third task's edit goes on wherever the list is scrolled.
    TodoRow *edited = rowTitled(*tab, QStringLiteral("task 2"));
    ASSERT_TRUE(edited);
    std::unique_ptr<QMenu> menu(edited->makeContextMenu());
    entry(*menu, QStringLiteral("Rename…"))->trigger();
    ASSERT_TRUE(edited->editor());
    // The text is only typed, not confirmed, so the edit is still open while the list scrolls away
    // from it.
    edited->editor()->setText(QStringLiteral("task 2, renamed far below"));

    // A page at a time to the end: the rows are the tasks in and near the view, in order and
    // each in its place (and the edited one), and every task has its row when shown.
    QSet<QUuid> shown;
    // The bound only stops a list that fails to reach its end from looping for ever; the normal
    // way out is the break at the bar's maximum, which is checked after the loop.
    for (int turn = 0; turn < 1000; ++turn) {
        // Rows are made and dropped as the list scrolls, so the widgets must settle before they
        // are read.
        settleWidgets();
        SCOPED_TRACE(bar->value());
        QList<TodoRow *> rows = tab->rows();
        // The edited row, when kept above the rest.
        if (rows.size() > 1 && rows.first() == edited && rows[1]->geometry().top() != edited->geometry().top() + pitch)
            rows.removeFirst();
        ASSERT_FALSE(rows.isEmpty());
        EXPECT_LT(rows.size(), 20) << "only the rows near the view are made";
        const int first = rows.first()->geometry().top() / pitch;
        for (qsizetype i = 0; i < rows.size(); ++i) {
            // An assertion that ends the test, since one shifted row would make each following
            // comparison fail as well.
            ASSERT_EQ(rows[i]->item().id, sorted.at(first + i).id) << i;
            EXPECT_EQ(rows[i]->geometry().top(), (first + i) * pitch);
            EXPECT_TRUE(rows[i]->isVisibleTo(tab.get()));
            // The visible strip in the list's own coordinates: it starts at the scroll value and
            // is as high as the viewport. A width of one is enough because only the vertical
            // overlap matters.
            if (rows[i]->geometry().intersects(QRect(0, bar->value(), 1, viewport->height())))
                shown.insert(rows[i]->item().id);
        }
        // No gap may show at either edge. The first row starts at or above the view's top, and the
        // last reaches the lowest visible pixel unless the list ends there. At scroll value 100
        // with a viewport 90 high, that pixel is 100 + 90 - 1 = 189.
        EXPECT_LE(rows.first()->geometry().top(), bar->value());
        EXPECT_TRUE(rows.last()->geometry().bottom() >= bar->value() + viewport->height() - 1
            || rows.last()->item().id == sorted.last().id);
        if (bar->value() == bar->maximum())
            break;
        // The bar limits the value to its maximum, so the last step may be shorter than a page and
        // the loop still meets its end condition.
        bar->setValue(bar->value() + bar->pageStep());
    }
    EXPECT_EQ(bar->value(), bar->maximum());
    EXPECT_EQ(shown.size(), sorted.size());

    // The same row object must have outlived the scrolling, because its editor holds the unsaved
    // text.
    EXPECT_TRUE(tab->rows().contains(edited));
    ASSERT_TRUE(edited->editor());
    // Sent by hand, as no real focus change happens here. It stores the title typed before the
    // scrolling and closes the edit.
    Q_EMIT edited->editor()->editingFinished();
    EXPECT_EQ(todos().sorted().at(2).title, "task 2, renamed far below");
    EXPECT_FALSE(tab->editing());
}

TEST_F(TodoTabTest, TheFieldAddsTasksWithTheirDueWordsAndKeepsTheFocus)
{
    auto tab = make<TodoWidget>(kTab);
    ASSERT_TRUE(tab->field());
    EXPECT_EQ(tab->field()->placeholderText(), QStringLiteral("New task…"));
    EXPECT_EQ(tab->field()->toolTip(),
        QStringLiteral("Enter to add. End with \"tomorrow\", \"friday\" or \"next week\" to set a due date."));

    // Blank text adds no task, yet the field is emptied and keeps the focus, ready for the next
    // entry.
    tab->field()->setText(QStringLiteral("   "));
    tab->submit();
    EXPECT_TRUE(todos().items().isEmpty());
    EXPECT_EQ(tab->field()->text(), QString());
    EXPECT_EQ(tab->window()->focusWidget(), tab->field());

    tab->field()->setText(QStringLiteral("buy milk tomorrow"));
    tab->submit();
    ASSERT_EQ(todos().items().size(), 1);
    EXPECT_EQ(todos().items().first().title, "buy milk");
    // The fixture's day is 14 December 2026, so "tomorrow" is the 15th, at 09:00. The word itself
    // is removed from the title.
    EXPECT_EQ(todos().items().first().dueDate, local(2026, 12, 15, 9));
    EXPECT_EQ(tab->field()->text(), QString());
    EXPECT_EQ(tab->window()->focusWidget(), tab->field());
    ASSERT_EQ(tab->rows().size(), 1);
    EXPECT_EQ(tab->rows().first()->badge()->text(), "Tomorrow");
}

TEST_F(TodoTabTest, TheCounterIsTheClearButtonWhileAnythingIsDoneElseTheOpenCount)
{
    auto tab = make<TodoWidget>(kTab);
    EXPECT_FALSE(tab->clearButton()->isVisible());
    EXPECT_FALSE(tab->openCount()->isVisible());

    const TodoItem late = add("pay rent");
    add("call back tomorrow");
    EXPECT_TRUE(tab->openCount()->isVisible());
    EXPECT_EQ(tab->openCount()->text(), "2");
    EXPECT_EQ(tab->openCount()->palette().color(QPalette::WindowText), Ink::faint());
    EXPECT_EQ(tab->openCount()->toolTip(), "2 open");

    // 10:00 on the fixture's own day has already passed, so the count of two stays but takes the
    // overdue colour, and the help names the one late task.
    todos().setDue(late, local(2026, 12, 14, 10, 0));
    EXPECT_EQ(tab->openCount()->palette().color(QPalette::WindowText), Ink::overdue());
    EXPECT_EQ(tab->openCount()->toolTip(), "2 open · 1 overdue");

    // One finished task is enough to put the clear button in the count's place, although another
    // task is still open.
    todos().toggleDone(late);
    EXPECT_TRUE(tab->clearButton()->isVisible());
    EXPECT_FALSE(tab->openCount()->isVisible());
    EXPECT_EQ(tab->clearButton()->toolTip(), "Clear 1 completed");

    // All done, then cleared: the empty state comes back.
    todos().toggleDone(todos().items().last());
    click(*tab->clearButton());
    EXPECT_TRUE(todos().items().isEmpty());
    EXPECT_TRUE(tab->rows().isEmpty());
    EXPECT_FALSE(tab->clearButton()->isVisible());
}

TEST_F(TodoTabTest, RowsShowTheTaskStateInTheirColoursAndHelp)
{
    const QDateTime now = wallClock->now();
    // The tab exists before the tasks do, so its rows have to follow each change made to the list
    // below.
    auto tab = make<TodoWidget>(kTab);
    todos().setDue(add("overdue"), now.addSecs(-60));
    // Due later on the same day: this counts as today and not as overdue, in contrast to the task
    // due a minute ago.
    todos().setDue(add("bank call"), local(2026, 12, 14, 18));
    const TodoItem done = add("done with a date");
    // The date lies ahead, so the missing badge checked below comes from the task being done and
    // not from a lack of a date.
    todos().setDue(done, now.addDays(2));
    todos().toggleDone(done);
    todos().toggleFavorite(add("starred"));

    TodoRow *overdue = rowTitled(*tab, "overdue");
    ASSERT_TRUE(overdue);
    EXPECT_EQ(overdue->checkButton()->label().color, Ink::overdue());
    EXPECT_EQ(overdue->badge()->palette().color(QPalette::WindowText), Ink::overdue());
    EXPECT_EQ(overdue->badge()->toolTip(), "Overdue");
    TodoRow *today = rowTitled(*tab, "bank call");
    EXPECT_EQ(today->badge()->text(), "Today");
    EXPECT_EQ(today->badge()->palette().color(QPalette::WindowText), Ink::today());
    EXPECT_EQ(today->badge()->toolTip(), "Due Today");
    // Being due today colours the badge but leaves the check mark faint; only the overdue row's
    // check takes the warning colour.
    EXPECT_EQ(today->checkButton()->label().color, Ink::faint());
    TodoRow *doneRow = rowTitled(*tab, "done with a date");
    EXPECT_FALSE(doneRow->badge()->isVisible());
    EXPECT_EQ(doneRow->checkButton()->label().symbol, "checkmark.circle.fill");
    EXPECT_EQ(doneRow->checkButton()->label().color, Ink::accent());

    // The star: always on a favourite, on others only under the pointer.
    TodoRow *starred = rowTitled(*tab, "starred");
    EXPECT_TRUE(starred->starButton()->isVisible());
    EXPECT_EQ(starred->starButton()->label().color, TodoRow::favouriteColor());
    EXPECT_EQ(starred->starButton()->toolTip(), "Unfavourite");
    EXPECT_FALSE(today->starButton()->isVisible());
    hover(*today, true);
    EXPECT_TRUE(today->starButton()->isVisible());
    EXPECT_EQ(today->starButton()->toolTip(), "Favourite");
    hover(*today, false);
    EXPECT_FALSE(today->starButton()->isVisible());

    // Display order: the favourite, then by due date, the done task last.
    QStringList order;
    for (TodoRow *row : tab->rows())
        order << row->item().title;
    // "starred" leads without any due date, and the done task comes last in spite of having one.
    EXPECT_EQ(order, QStringList({"starred", "overdue", "bank call", "done with a date"}));
}

TEST_F(TodoTabTest, EditingARowRenamesOnReturnOrWhenTheEditMovesAway)
{
    auto tab = make<TodoWidget>(kTab);
    add("first");
    add("second");
    TodoRow *first = rowTitled(*tab, "first");
    QMouseEvent doubleClick(QEvent::MouseButtonDblClick, QPointF(40, 10), first->mapToGlobal(QPointF(40, 10)),
        Qt::LeftButton, Qt::LeftButton, {});
    // Delivered straight to the row, so no child widget under the point takes the double click
    // first.
    QApplication::sendEvent(first, &doubleClick);
    ASSERT_TRUE(first->editor());
    EXPECT_EQ(first->editor()->text(), "first");
    EXPECT_FALSE(first->badge()->isVisible());
    EXPECT_FALSE(first->starButton()->isVisible());

    // A blank title keeps the old one and still ends editing.
    first->editor()->setText(QStringLiteral("  "));
    Q_EMIT first->editor()->editingFinished();
    EXPECT_FALSE(tab->editing());
    EXPECT_FALSE(first->editor());
    EXPECT_EQ(todos().items().first().title, "first");

    // Beginning another edit keeps what was typed in the first.
    std::unique_ptr<QMenu> menu(first->makeContextMenu());
    entry(*menu, QStringLiteral("Rename…"))->trigger();
    first->editor()->setText(QStringLiteral("first, renamed"));
    std::unique_ptr<QMenu> other(rowTitled(*tab, "second")->makeContextMenu());
    // Only one row is edited at a time. Opening the second edit has to store the first one's text
    // before it moves on; otherwise the typed title would be lost.
    entry(*other, QStringLiteral("Rename…"))->trigger();
    EXPECT_EQ(todos().items().first().title, "first, renamed");
    ASSERT_TRUE(tab->editing());
    EXPECT_EQ(*tab->editing(), todos().items().last().id);
    TodoRow *second = rowTitled(*tab, "second");
    ASSERT_TRUE(second->editor());
    second->editor()->setText(QStringLiteral("second, renamed"));
    // A real Return key makes the line edit send both signals, in this order. The editor is
    // fetched again for the second, so handling the first must leave it in place, and the pair
    // must rename just as one signal would.
    Q_EMIT second->editor()->returnPressed();
    Q_EMIT second->editor()->editingFinished();
    EXPECT_EQ(todos().items().last().title, "second, renamed");
    EXPECT_FALSE(tab->editing());
}

TEST_F(TodoTabTest, TheContextMenuOffersTheRowsActionsAndDuePresets)
{
    auto tab = make<TodoWidget>(kTab);
    const TodoItem item = add("water plants");
    TodoRow *row = tab->rows().first();
    std::unique_ptr<QMenu> menu(row->makeContextMenu());
    EXPECT_EQ(menuEntries(*menu),
        QStringList({"Rename…", "Mark as done", "Favourite", "—", "Due ▸ Today|Tomorrow|Next Week", "—", "Delete"}));

    entry(*menu, QStringLiteral("Due/Today"))->trigger();
    // "Today" means the last minute of the day, so choosing it does not make the task overdue at
    // once.
    EXPECT_EQ(todos().items().first().dueDate, local(2026, 12, 14, 23, 59));
    EXPECT_EQ(todos().overdueCount(), 0);
    // The entries are settled when the menu is made. A new menu is needed to see "Clear Due Date",
    // which is offered only for a task that has a date.
    menu.reset(tab->rows().first()->makeContextMenu());
    // Index 4, since the separator after the first three entries is counted too.
    EXPECT_EQ(menuEntries(*menu).at(4), "Due ▸ Today|Tomorrow|Next Week|—|Clear Due Date");
    entry(*menu, QStringLiteral("Due/Next Week"))->trigger();
    // Seven days after the 14th, at 09:00.
    EXPECT_EQ(todos().items().first().dueDate, local(2026, 12, 21, 9));
    entry(*menu, QStringLiteral("Due/Clear Due Date"))->trigger();
    EXPECT_FALSE(todos().items().first().dueDate);
    entry(*menu, QStringLiteral("Mark as done"))->trigger();
    EXPECT_TRUE(todos().items().first().done);
    entry(*menu, QStringLiteral("Delete"))->trigger();
    EXPECT_TRUE(todos().items().isEmpty());
    (void)item;

    // "Next Week" keeps 09:00 local across the change of clocks.
    EXPECT_EQ(TodoRow::duePreset(7, 9, 0, local(2026, 3, 25, 22)), QDateTime(QDate(2026, 4, 1), QTime(7, 0), Qt::UTC));
    // The clocks go back in the night before 25 October, so 09:00 local is 08:00 UTC, where the
    // day before it was 07:00. Adding a fixed 24 hours would be an hour out. In spring it is the
    // reverse: 1 April is already on summer time, and 09:00 is 07:00 UTC. The time of day passed
    // in does not matter.
    EXPECT_EQ(
        TodoRow::duePreset(1, 9, 0, local(2026, 10, 24, 12)), QDateTime(QDate(2026, 10, 25), QTime(8, 0), Qt::UTC));
}

TEST_F(TodoTabTest, PicturesOfTheListTheCounterAndTheEmptyTab)
{
    const ScopedRenderMode render;
    const QDateTime now = wallClock->now();
    {
        auto tab = make<TodoWidget>(kTab);
        EXPECT_FALSE(tab->field());
        const QImage empty = renderToPng(*tab, QStringLiteral("todo-tab-empty"), Qt::black);
        // The field's grey, the placeholder, and the empty note's symbol and texts.
        EXPECT_TRUE(near(pixelAt(empty, {kTab.width() - 4.0, 12}), QColor::fromRgbF(0.06, 0.06, 0.06), 3));
        EXPECT_TRUE(holds(empty, QRectF(30, 4, 60, 16), Ink::faint(), 40));
        EXPECT_TRUE(holds(empty, QRectF(80, 40, 70, 70), Ink::secondary(), 30));
    }

    // One task for each look: overdue, due today, favourite and done. Sorted, they become cabin,
    // passport, Mom and milk, which are the rows 0 to 3 used below.
    todos().setDue(add("Renew passport"), now.addSecs(-3600));
    todos().setDue(add("Call Mom"), local(2026, 12, 14, 18));
    todos().toggleFavorite(add("Book the cabin friday"));
    const TodoItem done = add("Buy milk");
    todos().toggleDone(done);
    auto tab = make<TodoWidget>(kTab);
    // The render form has no scroll area, unlike the interactive list; its rows are laid out
    // directly.
    EXPECT_FALSE(tab->findChild<QScrollArea *>());
    const QImage list = renderToPng(*tab, QStringLiteral("todo-tab-list"), Qt::black);
    const QList<TodoRow *> rows = tab->rows();
    ASSERT_EQ(rows.size(), 4);
    // Rows 3 points apart under the field.
    EXPECT_EQ(rows[0]->geometry().top() + tab->rows()[0]->parentWidget()->mapTo(tab.get(), QPoint()).y(),
        int(tab->fieldRect().bottom() + TodoWidget::kSpacing));
    // `QRect::bottom()` is the last pixel inside the row, hence the extra 1 to get the free space
    // between the two.
    EXPECT_EQ(rows[1]->geometry().top() - rows[0]->geometry().bottom() - 1, int(TodoWidget::kRowSpacing));
    // Part geometries are relative to their row while the picture shows the whole tab, so each
    // rectangle is moved by the row's place in it.
    auto inTab = [&](TodoRow *row, QRectF rect) { return rect.translated(row->mapTo(tab.get(), QPoint())); };
    // The favourite's star, the overdue check and badge, today's badge, the done check.
    EXPECT_TRUE(holds(list, inTab(rows[0], rows[0]->starButton()->geometry()), TodoRow::favouriteColor()));
    EXPECT_TRUE(holds(list, inTab(rows[1], rows[1]->checkButton()->geometry()), Ink::overdue()));
    EXPECT_TRUE(holds(list, inTab(rows[1], rows[1]->badge()->geometry()), Ink::overdue()));
    EXPECT_TRUE(holds(list, inTab(rows[2], rows[2]->badge()->geometry()), Ink::today()));
    EXPECT_TRUE(holds(list, inTab(rows[3], rows[3]->checkButton()->geometry()), Ink::accent()));
    // The done title is grey and struck through: a grey line across the middle of its text.
    const QRectF doneTitle = inTab(rows[3], rows[3]->titleRect());
    EXPECT_FALSE(holds(list, doneTitle, Qt::white, 30));
    int struck = 0;
    // Samples every half point over 38 points of width, leaving out 4 points at the top and
    // bottom. An unbroken line gives up to 38 / 0.5 = 76 hits in a single row of samples, so more
    // than 60 are expected.
    for (qreal x = doneTitle.left() + 2; x < doneTitle.left() + 40; x += 0.5) {
        for (qreal y = doneTitle.top() + 4; y < doneTitle.bottom() - 4; y += 0.5)
            struck += near(pixelAt(list, {x, y}), Ink::faint(), 30) ? 1 : 0;
    }
    EXPECT_GT(struck, 60);
    // The counter is the clear button while a task is done.
    EXPECT_TRUE(tab->clearButton()->isVisible());

    // The same tab is drawn again: with the done task gone the count of three returns, in the
    // overdue colour because of the passport.
    todos().clearCompleted();
    const QImage counter = renderToPng(*tab, QStringLiteral("todo-tab-counter"), Qt::black);
    ASSERT_TRUE(tab->openCount()->isVisible());
    EXPECT_EQ(tab->openCount()->text(), "3");
    EXPECT_TRUE(holds(counter, tab->openCount()->geometry(), Ink::overdue()));
}

TEST_F(TodoTabTest, UnderTheRenderFlagAnEditedRowStillShowsItsTitleWithoutBadgeOrStar)
{
    const ScopedRenderMode render;
    // Both a favourite and dated, so star and badge would show if the row were not being edited.
    todos().toggleFavorite(add("Call Mom tomorrow"));
    auto tab = make<TodoWidget>(kTab);
    TodoRow *row = tab->rows().first();
    std::unique_ptr<QMenu> menu(row->makeContextMenu());
    menu->actions().first()->trigger(); // "Rename…"
    EXPECT_TRUE(row->isEditing());
    // The row counts as edited but makes no line edit in render mode, so the title has to be
    // painted as usual or the row would look empty.
    EXPECT_FALSE(row->editor());
    EXPECT_FALSE(row->badge()->isVisible());
    EXPECT_FALSE(row->starButton()->isVisible());
    const QImage picture = renderToPng(*tab, QStringLiteral("todo-tab-editing-render"), Qt::black);
    EXPECT_TRUE(holds(picture, row->titleRect().translated(row->mapTo(tab.get(), QPoint())), Qt::white, 30));
}

TEST_F(TodoTabTest, ANarrowTabLaysItsRowsOutAtItsWidthGivingUpTheStarThenTheBadgeBeforeTheTitle)
{
    const QDateTime now = wallClock->now();
    const QString title = QStringLiteral("Call the plumber about the leaking kitchen tap before the weekend");
    const TodoItem item = add("Call the plumber about the leaking kitchen tap before the weekend");
    todos().toggleFavorite(item);
    // With a star and a future date the row has a reason to show both parts, so one that is
    // missing was given up for lack of width.
    todos().setDue(item, now.addDays(1));
    const struct
    {
        int width;
        bool star;
        // The star goes first, between 230 and 135, then the badge by 100. At 50 only the check
        // and the title are left.
        bool badge;
    } cases[] = {{230, true, true}, {135, false, true}, {100, false, false}, {50, false, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.width);
        auto tab = make<TodoWidget>(QSize(c.width, kTab.height()));
        ASSERT_EQ(tab->rows().size(), 1);
        TodoRow *row = tab->rows().first();
        // The row is as wide as the list that shows it, and everything it draws lies inside it.
        EXPECT_EQ(row->width(), tab->width());
        EXPECT_EQ(row->starButton()->isVisible(), c.star);
        EXPECT_EQ(row->badge()->isVisible(), c.badge);
        // Hidden parts are skipped because they take no space in the row. The casts give the list
        // one common element type.
        for (const QWidget *part : {static_cast<QWidget *>(row->checkButton()), static_cast<QWidget *>(row->badge()),
                 static_cast<QWidget *>(row->starButton())}) {
            if (part->isVisible()) {
                EXPECT_TRUE(row->rect().contains(part->geometry())) << part->metaObject()->className();
            }
        }
        EXPECT_LE(row->titleRect().right(), row->width());
        const QStringList faults = LayoutFaults::of(*tab);
        EXPECT_TRUE(faults.isEmpty()) << faults.join(QLatin1Char('\n')).toStdString();
        // The title ends with "…", its beginning shown.
        const QStringList shown = LayoutFaults::read(*tab).texts;
        // Looks through the texts the tab shows for one that ends in the ellipsis and, without it,
        // is a beginning of the full title: "Call the plumber…" would count, as "Call the plumber"
        // starts the title.
        const bool cut = std::any_of(shown.cbegin(), shown.cend(),
            [&](const QString &text) { return text.endsWith(QChar(0x2026)) && title.startsWith(text.chopped(1)); });
        EXPECT_TRUE(cut) << shown.join(QLatin1String(" | ")).toStdString();
    }
}
