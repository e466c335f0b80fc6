// The settings window's shell and its General, Appearance and Media pages over the real
// settings store in a temporary home.
#include "ViewTesting.h"
#include "core/Paths.h"
#include "platform/Platform.h"
#include "platform/SleepInhibitor.h"
#include "services/CaffeinateController.h"
#include "services/MediaController.h"
#include "services/Settings.h"
#include "support/FakeHapticEngine.h"
#include "support/FakeLoginItem.h"
#include "support/FakeUserNotifications.h"
#include "support/TestEnvironment.h"
#include "support/VirtualScheduler.h"
#include "views/kit/KitLabel.h"
#include "views/kit/PillSwitch.h"
#include "views/kit/SettingsCard.h"
#include "views/kit/SettingsPage.h"
#include "views/kit/SettingsRow.h"
#include "views/kit/Skin.h"
#include "views/kit/StyledButton.h"
#include "views/settings/AppearancePane.h"
#include "views/settings/GeneralPane.h"
#include "views/settings/MediaPane.h"
#include "views/settings/QuitControl.h"
#include "views/settings/ResetConfirmation.h"
#include "views/settings/SearchField.h"
#include "views/settings/SettingsActions.h"
#include "views/settings/SettingsView.h"
#include "views/settings/SidebarRow.h"
#include "window/SettingsPanelWindow.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

// Gives each test a temporary home, virtual time, a fake login item and a fresh settings store.
// The home and the scheduler are members, so they exist before the constructor's body runs and are
// destroyed after the destructor's body; the shared objects are therefore reset while the time and
// the files they used are still there.
class SettingsWindowTest : public ::testing::Test
{
protected:
    SettingsWindowTest()
    {
        auto item = std::make_unique<FakeLoginItem>();
        // The plain pointer is taken before the move, since ownership passes to the platform. It
        // serves the test until the platform is cleared.
        loginItem = item.get();
        Platform::shared().install<LoginItem>(std::move(item));
        // Dropped only now that the temporary home is in place, so the next use of the store reads
        // from there and not from what an earlier test left loaded.
        Settings::resetSharedForTesting();
    }
    ~SettingsWindowTest() override
    {
        // The pages' controllers were made on this test's virtual time.
        MediaController::resetSharedForTesting();
        CaffeinateController::resetSharedForTesting();
        SettingsActions::resetForTesting();
        Settings::resetSharedForTesting();
        // Cleared last, so the resets above still run with the services the test installed.
        Platform::shared().clear();
    }
    // Asks for the shared store on each call. Some tests reset it midway, and a reference kept
    // from before would then point at the old one.
    Settings &settings() { return Settings::shared(); }

    TemporaryHome home;
    ScopedVirtualScheduler scheduler;
    // Not owned; the platform holds the object.
    FakeLoginItem *loginItem = nullptr;
};

// Sends the release as well as the press, since Qt's buttons act on Space when it is let go.
// sendEvent() delivers before it returns, so the effect can be checked on the next line.
void pressSpace(QWidget &widget)
{
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    QCoreApplication::sendEvent(&widget, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    QCoreApplication::sendEvent(&widget, &release);
}

// Works on its own copy and removes each match; a list without the item comes back unchanged.
QStringList without(QStringList list, const QString &item)
{
    list.removeAll(item);
    return list;
}

} // namespace

TEST(SettingsReadouts, NumbersReadTheSameInEveryLocale)
{
    // Two decimals are written even for a whole number, always with a point.
    EXPECT_EQ(GeneralPane::delayText(0.3), "0.30s");
    EXPECT_EQ(GeneralPane::delayText(0), "0.00s");
    // Zero is told in a word, and a positive value carries its plus sign.
    EXPECT_EQ(GeneralPane::adjustmentText(0), "Measured");
    EXPECT_EQ(GeneralPane::adjustmentText(4), "+4 pt");
    EXPECT_EQ(GeneralPane::adjustmentText(-6), "-6 pt");
    EXPECT_EQ(GeneralPane::deskHeightText(137), "137pt");
    // The fraction is cut off, not rounded: 137.9 would otherwise read 138.
    EXPECT_EQ(GeneralPane::deskHeightText(137.9), "137pt");
}

TEST(SettingsReadouts, TheGesturesFooterFollowsTheFirstRuleThatApplies)
{
    // The first flag, when off, decides alone although the other two are on. The second, when off,
    // decides next, and only with both on does the third choose which way the tracks go.
    EXPECT_EQ(GeneralPane::swipeCaption(false, true, true),
        "Two-finger swipes on the trackpad, while the pointer is over the notch.");
    EXPECT_EQ(
        GeneralPane::swipeCaption(true, false, true), "Sideways swipes are off, so only up and down do anything.");
    EXPECT_EQ(GeneralPane::swipeCaption(true, true, false), "Swipe left for the next track, right for the previous.");
    EXPECT_EQ(GeneralPane::swipeCaption(true, true, true), "Swipe left for the previous track, right for the next.");
}

TEST(SettingsReadouts, ThePeekDurationPickerSnapsToTheNearestStopTiesDown)
{
    // The stops here are 1, 3, 5 and 8. 4 is as far from 3 as from 5 and goes down to 3, and 6.5
    // likewise goes to 5; 2.6 is 0.4 from 3 but 1.6 from 1, so it goes up. 0 and 100 end at the
    // outer stops.
    const std::pair<double, double> cases[] = {{0, 1}, {3, 3}, {4, 3}, {6.5, 5}, {100, 8}, {1.5, 1}, {2.6, 3}};
    for (const auto &[stored, shown] : cases)
        EXPECT_EQ(MediaPane::snap(stored), shown) << stored;
}

TEST_F(SettingsWindowTest, TheSidebarListsGroupsOrSearchResultsOrNoResults)
{
    SettingsView view(SettingsPane::general, SettingsPanelWindow::paneServices());
    // Quit is listed among the titles whatever the query, so it is taken out before the pages are
    // counted.
    const QStringList all = without(view.sidebarTitles(), "Quit");
    EXPECT_EQ(all.size(), 13);
    // At the window's first size every row fits: no scroll bar beside them.
    view.resize(960, 680);
    showOffscreen(view);
    // The page may have scroll areas too. The sidebar's is the one that holds the About row, and
    // the count proves the checks inside the loop really ran, once.
    int sidebarAreas = 0;
    for (QScrollArea *area : view.findChildren<QScrollArea *>()) {
        if (area->isAncestorOf(view.row(SettingsPane::about))) {
            ++sidebarAreas;
            EXPECT_FALSE(area->verticalScrollBar()->isVisible());
            // A bar can also be hidden by policy, so the height the rows ask for is compared with
            // the room they have.
            EXPECT_LE(area->widget()->sizeHint().height(), area->viewport()->height());
        }
    }
    EXPECT_EQ(sidebarAreas, 1);
    // Neither title found contains these words, so the search has to look at more than the titles.
    view.setQuery("screen rec");
    EXPECT_EQ(view.sidebarTitles(), (QStringList {"General", "Advanced", "Quit"}));
    // With no match, the notice takes the place of the page rows while Quit stays.
    view.setQuery("x");
    EXPECT_EQ(view.sidebarTitles(), (QStringList {"No Results", "Quit"}));
    // Centred across the column, as a person reads it.
    view.resize(960, 680);
    showOffscreen(view);
    const QImage shot = renderToPng(view, "settings-sidebar-no-results", Skin::ground());
    QLabel *none = nullptr;
    for (QLabel *label : view.findChildren<QLabel *>()) {
        if (label->text() == "No Results")
            none = label;
    }
    ASSERT_NE(none, nullptr);
    // The label's position is relative to its parent, so it is mapped into the view before being
    // compared with the middle of the column.
    const QRect inView(none->mapTo(&view, QPoint(0, 0)), none->size());
    EXPECT_NEAR(inView.center().x(), SettingsView::kSidebarWidthPt / 2, 2) << "the label spans the column";
    EXPECT_FALSE(shot.isNull());
    // Blanks alone count as no query: the full list returns in its first order.
    view.setQuery("   ");
    EXPECT_FALSE(view.isSearching());
    EXPECT_EQ(without(view.sidebarTitles(), "Quit"), all);

    // Clicking a result keeps the query; the clicked row is drawn selected.
    view.setQuery("win");
    // The view opened on General, so both the page and the selection have to move.
    click(*view.row(SettingsPane::snapping));
    EXPECT_EQ(view.pane(), SettingsPane::snapping);
    EXPECT_EQ(view.query(), "win");
    EXPECT_TRUE(view.row(SettingsPane::snapping)->isSelected());
    EXPECT_FALSE(view.row(SettingsPane::advanced)->isSelected());
    EXPECT_EQ(view.page()->pane().title, "Window Snapping");
}

// A preferences file that cannot be read is moved aside and the factory values take over: the
// window says so above every page, where the old file is kept, as the notification does.
TEST_F(SettingsWindowTest, ASettingsResetIsToldAboveEveryPageWithWhereTheOldFileIsKept)
{
    auto posted = std::make_unique<FakeUserNotifications>();
    // The reference is taken before the move, so the posted notifications can still be read once
    // the platform owns the fake.
    FakeUserNotifications &notifications = *posted;
    Platform::shared().install<UserNotifications>(std::move(posted));
    // ASSERT macros return from the function they stand in, which must return void. In here they
    // leave the lambda, not the test.
    const auto writeFile = [](const QByteArray &bytes) {
        ASSERT_TRUE(Paths::ensureDir(QFileInfo(Paths::preferencesFile()).absolutePath()));
        QFile file(Paths::preferencesFile());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    };
    // Lists the folder afresh on each call. The entries are bare file names, so the folder has to
    // be put in front of them before use.
    const auto keptFiles
        = [] { return QDir(QFileInfo(Paths::preferencesFile()).absolutePath()).entryList({"*.unreadable-*"}); };
    // The JSON is well formed, S0, S1 and so on. The symbols alone reach the limit and the hover
    // delay takes the file over it, so it is refused for its count and not for its syntax.
    QByteArray manySymbols = R"({"hoverDelay": 0.5, "stockSymbols": [)";
    for (int i = 0; i < Defaults::kMaxValues; ++i)
        manySymbols += (i ? ",\"S" : "\"S") + QByteArray::number(i) + '"';
    manySymbols += "]}";
    const struct
    {
        const char *name;
        QByteArray file;
        // Whether loading this file must end in a reset.
        bool reset;
    } cases[] = {
        {"a file that reads", R"({"hoverDelay": 0.5})", false},
        {"a file cut short", R"({"hoverDelay": 0.5,)", true},
        {"a file of too many values", manySymbols, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Copies set aside by the case before would spoil the count of exactly one below.
        for (const QString &kept : keptFiles())
            QFile::remove(QFileInfo(Paths::preferencesFile()).absolutePath() + u'/' + kept);
        notifications.posted.clear();
        writeFile(c.file);
        // The file is written first and the store dropped after it, so the next settings() call
        // loads the new bytes.
        Settings::resetSharedForTesting();
        // Each file holds 0.5 and the factory value is 0.3, so the number tells which was used. A
        // refused file gives up even the values that could be read from it.
        EXPECT_DOUBLE_EQ(settings().hoverDelay(), c.reset ? 0.3 : 0.5);
        for (const SettingsPane pane : {SettingsPane::general, SettingsPane::about}) {
            SettingsView view(pane, SettingsPanelWindow::paneServices());
            // The view is not shown here, and isVisible() is false for each child of an unshown
            // window. isHidden() tells whether the notice itself was hidden.
            EXPECT_EQ(!view.setAsideNotice()->isHidden(), c.reset);
            if (!c.reset)
                continue;
            const QStringList kept = keptFiles();
            // Still one file at the second page: opening another view must not set anything aside
            // again.
            ASSERT_EQ(kept.size(), 1);
            const QString text = view.setAsideNotice()->text();
            EXPECT_TRUE(text.contains(QStringLiteral("settings were reset"))) << text.toStdString();
            EXPECT_TRUE(text.contains(QStringLiteral("factory settings"))) << text.toStdString();
            EXPECT_TRUE(text.contains(QFileInfo(Paths::preferencesFile()).absolutePath() + u'/' + kept.first()))
                << text.toStdString();
        }
        // One reset posts one notification, although two views have been opened on it by now.
        ASSERT_EQ(notifications.posted.size(), c.reset ? 1 : 0);
        if (c.reset)
            EXPECT_EQ(notifications.posted.first().title, QStringLiteral("Quillbeam's settings were reset"));
    }

    // Broken while the window is open: the file goes aside at the next write, and the open
    // window says so at once.
    for (const QString &kept : keptFiles())
        QFile::remove(QFileInfo(Paths::preferencesFile()).absolutePath() + u'/' + kept);
    writeFile(R"({"hoverDelay": 0.5})");
    // The store starts again from a file that reads, so the view opens with its notice hidden and
    // whatever shows it later comes from the write.
    Settings::resetSharedForTesting();
    SettingsView view(SettingsPane::general, SettingsPanelWindow::paneServices());
    ASSERT_TRUE(view.setAsideNotice()->isHidden());
    writeFile("{ broken");
    settings().setHoverDelay(0.4);
    EXPECT_FALSE(view.setAsideNotice()->isHidden());
    EXPECT_TRUE(view.setAsideNotice()->text().contains(QStringLiteral("was replaced")))
        << view.setAsideNotice()->text().toStdString();
    EXPECT_EQ(keptFiles().size(), 1);
}

TEST_F(SettingsWindowTest, QuitEndsTheProgramThroughTheShell)
{
    int quits = 0;
    SettingsActions::Handlers handlers;
    // Counts instead of ending the test program. It refers to a local variable, so it must not be
    // called once the test's body is over; the fixture resets the actions.
    handlers.quit = [&] { ++quits; };
    SettingsActions::set(handlers);
    SettingsView view(SettingsPane::general, SettingsPanelWindow::paneServices());
    click(*view.quitRow());
    EXPECT_EQ(quits, 1);
}

TEST_F(SettingsWindowTest, AFailingLoginItemLeavesTheSwitchOffWithTheReason)
{
    loginItem->failure = QStringLiteral("no autostart folder could be written");
    GeneralPane pane;
    showOffscreen(pane);
    const auto rows = pane.findChildren<SettingsRow *>();
    PillSwitch *login = nullptr;
    for (SettingsRow *row : rows) {
        const auto labels = row->findChildren<QLabel *>();
        for (QLabel *label : labels) {
            // Here the trailing widget is a container: findChild() searches below a widget and
            // does not return the widget itself.
            if (label->text() == "Launch at Login")
                login = row->trailing()->findChild<PillSwitch *>();
        }
    }
    ASSERT_NE(login, nullptr);
    click(*login);
    EXPECT_FALSE(login->isChecked());
    // The stored choice must stay off too, not only the switch that is drawn.
    EXPECT_FALSE(settings().launchAtLogin());
    // One match among the labels is enough. isVisible() also needs the pane to be on screen, hence
    // the showing above.
    bool reasonShown = false;
    for (QLabel *label : pane.findChildren<QLabel *>())
        reasonShown |= label->isVisible() && label->text() == "no autostart folder could be written";
    EXPECT_TRUE(reasonShown);
}

// A switch is drawn as what holds: after a refused flip its knob heads back to off at once,
// and the reason shows beside it.
TEST_F(SettingsWindowTest, RefusedSwitchesAreDrawnOffWithTheReasonBeside)
{
    // Returns no cookie, which is how an inhibitor refuses. With none handed out, there is nothing
    // to release.
    class RefusingInhibitor final : public SleepInhibitor
    {
    public:
        std::optional<Cookie> inhibit(const QString &) override { return std::nullopt; }
        void release(Cookie) override { }
    };
    // Installed before the pane is built, so the pane never meets another inhibitor.
    Platform::shared().install<SleepInhibitor>(std::make_unique<RefusingInhibitor>());
    loginItem->failure = QStringLiteral("no autostart folder could be written");
    const struct
    {
        const char *title;
        QString reason;
    } table[] = {
        {"Launch at Login", QStringLiteral("no autostart folder could be written")},
        {"Keep Computer Awake", QString::fromLatin1(CaffeinateController::kNoInhibitor)},
    };
    GeneralPane pane;
    showOffscreen(pane);
    for (const auto &entry : table) {
        SCOPED_TRACE(entry.title);
        PillSwitch *control = nullptr;
        SettingsRow *found = nullptr;
        for (SettingsRow *row : pane.findChildren<SettingsRow *>()) {
            if (row->title() == QLatin1String(entry.title)) {
                found = row;
                control = row->trailing()->findChild<PillSwitch *>();
            }
        }
        ASSERT_NE(control, nullptr);
        click(*control);
        EXPECT_FALSE(control->isChecked());
        // isChecked() is the switch's state, while this is where its knob is heading, 0 being off.
        // Reading the target avoids waiting for the animation to finish.
        EXPECT_EQ(control->knobTarget(), 0) << "drawn on";
        bool reasonShown = false;
        // Only labels of the row itself are searched, so a reason shown elsewhere on the page does
        // not count. This matters here because the first switch's reason may still be showing when
        // the second is tried.
        for (QLabel *label : found->findChildren<QLabel *>())
            reasonShown |= label->isVisible() && label->text() == entry.reason;
        EXPECT_TRUE(reasonShown);
    }
    EXPECT_FALSE(settings().keepAwakeEnabled());
}

// Tab goes down the search field and the rows, through the page, and reaches Quit last; a key
// on Quit asks first, a click quits at once.
TEST_F(SettingsWindowTest, TheKeyboardReachesQuitLastAndQuitsOnlyAfterAsking)
{
    int quits = 0;
    SettingsActions::Handlers handlers;
    handlers.quit = [&] { ++quits; };
    SettingsActions::set(handlers);
    // Pages with switches, pickers and none of their own (their controllers are this fixture's).
    for (const SettingsPane pane : {SettingsPane::general, SettingsPane::appearance, SettingsPane::media}) {
        SCOPED_TRACE(pane.rawValue().toStdString());
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *view = new SettingsView(pane, SettingsPanelWindow::paneServices(), &window);
        layout->addWidget(view);
        showOffscreen(window);
        settleWidgets();
        QList<QWidget *> stops;
        QWidget *widget = view->searchField()->lineEdit();
        // Qt's focus chain is a ring, so the walk ends when it is back at the search field. The
        // test comes after the step because the start is also the end.
        do {
            // The ring also holds widgets that Tab passes over; these conditions keep the ones it
            // stops at.
            if ((widget->focusPolicy() & Qt::TabFocus) && widget->isVisibleTo(&window) && widget->isEnabled())
                stops << widget;
            widget = widget->nextInFocusChain();
        } while (widget != view->searchField()->lineEdit());
        // The search field, 13 rows and Quit make 15 even on a page with no controls. The field is
        // stop 0, so the rows take 1 to 13, and the page's own controls come between About and
        // Quit.
        ASSERT_GE(stops.size(), 15);
        EXPECT_EQ(stops.at(1), view->row(SettingsPane::general));
        EXPECT_EQ(stops.at(13), view->row(SettingsPane::about));
        EXPECT_EQ(stops.last(), view->quitRow());
        for (QWidget *stop : std::as_const(stops))
            EXPECT_TRUE(stop == stops.first() || stop == view->quitRow() || view->isAncestorOf(stop));
    }

    SettingsView view(SettingsPane::general, SettingsPanelWindow::paneServices());
    showOffscreen(view);
    view.quitRow()->setFocus();
    // The key may only open the question; the count stays at 0 until it is accepted.
    pressSpace(*view.quitRow());
    EXPECT_EQ(quits, 0);
    ResetConfirmation *question = QuitControl::openQuestion(*view.quitRow());
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(question->windowTitle(), QuitControl::kTitle);
    question->reject();
    EXPECT_EQ(quits, 0);
    // A question turned down must not block the next one. It is looked up again for each use,
    // since the earlier pointer belongs to the dismissed dialog.
    pressSpace(*view.quitRow());
    ASSERT_NE(QuitControl::openQuestion(*view.quitRow()), nullptr);
    QuitControl::openQuestion(*view.quitRow())->accept();
    EXPECT_EQ(quits, 1);
    // The click raises the count at once, with no question to accept in between.
    click(*view.quitRow());
    EXPECT_EQ(quits, 2);
}

TEST_F(SettingsWindowTest, ReturnAndEnterAnswerAQuestionWithTheFocusedButton)
{
    const struct
    {
        const char *what;
        // Return and the keypad's Enter are different key codes in Qt, and the keypad's also
        // carries a modifier, so a handler that knows only one of them, or insists on no modifier,
        // fails here.
        int key;
        Qt::KeyboardModifiers modifiers;
        bool onReset;
        QDialog::DialogCode answer;
    } cases[] = {
        {"Return on Cancel", Qt::Key_Return, Qt::NoModifier, false, QDialog::Rejected},
        {"keypad Enter on Cancel", Qt::Key_Enter, Qt::KeypadModifier, false, QDialog::Rejected},
        {"Return on Reset", Qt::Key_Return, Qt::NoModifier, true, QDialog::Accepted},
        {"keypad Enter on Reset", Qt::Key_Enter, Qt::KeypadModifier, true, QDialog::Accepted},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ResetConfirmation question;
        int accepted = 0;
        int rejected = 0;
        QObject::connect(&question, &QDialog::accepted, [&] { ++accepted; });
        QObject::connect(&question, &QDialog::rejected, [&] { ++rejected; });
        // open() returns at once where exec() would wait for an answer, so the test can go on to
        // send the key.
        question.open();
        // A widget has the keyboard focus only while its window is active; without this,
        // setFocus() would just be remembered for later.
        QApplication::setActiveWindow(&question);
        // The cast gives both branches of the choice one type.
        QWidget *focused = c.onReset ? static_cast<QWidget *>(question.resetButton()) : question.cancelButton();
        focused->setFocus(Qt::TabFocusReason);
        // No release follows, so the press alone has to give the answer.
        QKeyEvent press(QEvent::KeyPress, c.key, c.modifiers);
        QCoreApplication::sendEvent(focused, &press);
        EXPECT_EQ(question.result(), c.answer);
        // Counting the signals, and not only reading the result, shows that one press answers once
        // and does not also set off the other answer.
        EXPECT_EQ(accepted, c.answer == QDialog::Accepted ? 1 : 0);
        EXPECT_EQ(rejected, c.answer == QDialog::Rejected ? 1 : 0);
    }
}

TEST_F(SettingsWindowTest, ReturnAndEnterPressTheFocusedRowSwitchOrQuitAsSpaceDoes)
{
    int quits = 0;
    SettingsActions::Handlers handlers;
    handlers.quit = [&] { ++quits; };
    SettingsActions::set(handlers);
    SettingsView view(SettingsPane::general, SettingsPanelWindow::paneServices());
    showOffscreen(view);
    QApplication::setActiveWindow(&view);
    // Sends a press and a release to the widget directly, with the modifiers given, since the
    // keypad's Enter arrives with its own.
    const auto enter = [](QWidget &widget, int key, Qt::KeyboardModifiers modifiers) {
        QKeyEvent press(QEvent::KeyPress, key, modifiers);
        QCoreApplication::sendEvent(&widget, &press);
        QKeyEvent release(QEvent::KeyRelease, key, modifiers);
        QCoreApplication::sendEvent(&widget, &release);
    };

    // Sidebar rows.
    view.row(SettingsPane::about)->setFocus(Qt::TabFocusReason);
    enter(*view.row(SettingsPane::about), Qt::Key_Return, Qt::NoModifier);
    EXPECT_EQ(view.pane(), SettingsPane::about);
    view.row(SettingsPane::appearance)->setFocus(Qt::TabFocusReason);
    enter(*view.row(SettingsPane::appearance), Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(view.pane(), SettingsPane::appearance);
    // With a modifier it is some other key: nothing happens.
    view.row(SettingsPane::media)->setFocus(Qt::TabFocusReason);
    enter(*view.row(SettingsPane::media), Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(view.pane(), SettingsPane::appearance);

    // A switch of the page flips.
    settleWidgets();
    // This is the first switch found on the Appearance page, whichever it is, so only the change
    // of its state is checked and not a fixed value.
    auto *toggle = view.page()->findChild<PillSwitch *>();
    ASSERT_NE(toggle, nullptr);
    const bool was = toggle->isChecked();
    toggle->setFocus(Qt::TabFocusReason);
    enter(*toggle, Qt::Key_Return, Qt::NoModifier);
    EXPECT_NE(toggle->isChecked(), was);

    // Quit, pressed by a key, asks first whichever key it was.
    view.quitRow()->setFocus(Qt::TabFocusReason);
    enter(*view.quitRow(), Qt::Key_Return, Qt::NoModifier);
    EXPECT_EQ(quits, 0);
    ResetConfirmation *question = QuitControl::openQuestion(*view.quitRow());
    ASSERT_NE(question, nullptr);
    question->reject();
    EXPECT_EQ(quits, 0);
}

TEST_F(SettingsWindowTest, TheSearchFieldShowsTheFocusRingLikeEveryOtherStop)
{
    SettingsView view(SettingsPane::general, SettingsPanelWindow::paneServices());
    showOffscreen(view);
    QApplication::setActiveWindow(&view);
    SearchField *search = view.searchField();
    // The expected colour of the ring, worked out from the accent. The comparison allows 30 levels
    // either way, because a thin curved line blends with what is behind it.
    const QColor ring = Skin::accent().lighter(165);
    // Along the well's leading edge, halfway down.
    const auto ringShown = [&] {
        // Drawn at two pixels to the point, so the six pixels scanned below are the first 3 points
        // of the field.
        QImage image(search->size() * 2, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(2);
        // A new QImage holds undefined pixels, so it is filled before the field is drawn over it.
        image.fill(Skin::sidebarGround());
        search->render(&image);
        for (int x = 0; x < 6; ++x) {
            if (near(image.pixelColor(x, image.height() / 2), ring, 30))
                return true;
        }
        return false;
    };
    // The ring is looked for before, during and after the focus, so one that is drawn constantly
    // or stays behind fails.
    view.row(SettingsPane::about)->setFocus(Qt::TabFocusReason);
    EXPECT_FALSE(ringShown());
    // The focus goes to the line edit inside, while the ring has to appear on the field around it.
    // The reason given is that of a keyboard move.
    search->lineEdit()->setFocus(Qt::BacktabFocusReason);
    EXPECT_TRUE(ringShown());
    view.row(SettingsPane::general)->setFocus(Qt::TabFocusReason);
    EXPECT_FALSE(ringShown());
    QImage picture(view.size() * 2, QImage::Format_ARGB32_Premultiplied);
    search->lineEdit()->setFocus(Qt::BacktabFocusReason);
    picture.setDevicePixelRatio(2);
    view.render(&picture);
    // Kept for a person to look at; nothing is compared with it.
    picture.save(picturesDir() + QStringLiteral("/settings-search-focus-ring.png"));
}

TEST_F(SettingsWindowTest, APickersPopUpListTakesTheWindowsDarkLook)
{
    MediaPane pane;
    QComboBox *picker = pane.sourcePicker();
    QWidget *popup = picker->view()->window();
    ASSERT_NE(popup, picker->window()) << "the list is a window of its own";
    // A widget that is a window of its own does not take its parent's palette by default. This
    // attribute makes it do so.
    EXPECT_TRUE(popup->testAttribute(Qt::WA_WindowPropagation));
    // The popup and the list inside it each resolve a palette of their own, so both are checked.
    for (QWidget *shown : {popup, static_cast<QWidget *>(picker->view())}) {
        const QPalette palette = shown->palette();
        EXPECT_EQ(palette.color(QPalette::Base), Skin::well());
        EXPECT_EQ(palette.color(QPalette::Window), Skin::ground());
        EXPECT_EQ(palette.color(QPalette::Text), Skin::label());
        EXPECT_EQ(palette.color(QPalette::Highlight), Skin::accent());
    }
}

TEST_F(SettingsWindowTest, MediaSourceAndDurationPickersStoreExactlyWhatIsPicked)
{
    settings().setPreferredMediaSource(QStringLiteral("auto"));
    // 4 is not a stop and lies midway between 3 and 5, so the picker shows the lower one while the
    // store keeps 4.
    settings().setActivityDuration(4);
    MediaPane pane;
    // An index of -1 is how a combo box says that nothing is selected.
    EXPECT_EQ(pane.sourcePicker()->currentIndex(), -1) << "a stored auto is none of the three";
    EXPECT_EQ(pane.durationPicker()->currentText(), "3 seconds");
    EXPECT_EQ(settings().activityDuration(), 4) << "only the picker snaps";
    // Stands for a choice made by the user. Emitting the signal does not move the picker's own
    // index; it only runs what is connected to it.
    Q_EMIT pane.durationPicker()->activated(pane.durationPicker()->findText("5 seconds"));
    EXPECT_EQ(settings().activityDuration(), 5);
    Q_EMIT pane.sourcePicker()->activated(0);
    // What is stored is a key, not the text that the picker shows.
    EXPECT_EQ(settings().preferredMediaSource(), "system");
}

TEST_F(SettingsWindowTest, HapticFeedbackWithoutHapticHardwareIsOffDimmedAndSaysWhy)
{
    // The pass without hardware has to come first, since an engine installed by the other would
    // stay until the fixture clears the platform.
    for (const bool hardware : {false, true}) {
        if (hardware)
            Platform::shared().install<HapticEngine>(std::make_unique<FakeHapticEngine>());
        // Both passes store the same choice, so a difference in the row can only come from the
        // hardware.
        settings().setHapticFeedback(true);
        GeneralPane pane;
        showOffscreen(pane);
        SettingsRow *haptic = nullptr;
        for (SettingsRow *row : pane.findChildren<SettingsRow *>()) {
            if (row->title() == "Haptic Feedback")
                haptic = row;
        }
        ASSERT_NE(haptic, nullptr);
        // Here the trailing widget is the switch itself, so it is cast and not searched.
        const auto *toggle = qobject_cast<const PillSwitch *>(haptic->trailing());
        ASSERT_NE(toggle, nullptr);
        EXPECT_EQ(haptic->isEnabled(), hardware);
        EXPECT_EQ(toggle->isChecked(), hardware) << "never shown on where it does nothing";
        // Compared with the flag's opposite, so the explanation must be there without hardware and
        // must be gone with it.
        EXPECT_EQ(haptic->subtitle() == "Not available on this system: no haptic hardware.", !hardware)
            << haptic->subtitle().toStdString();
        EXPECT_TRUE(settings().hapticFeedback()) << "the stored choice is kept";
    }
}

TEST_F(SettingsWindowTest, AStoredPlayerThisSystemLacksIsKeptSelectsNothingAndIsExplained)
{
    const QString note = QStringLiteral("The player chosen before is not available on this system. Pick one above.");
    // Uses isHidden() because the pane is not shown in this test, which makes isVisible() false
    // for each label. No label with this text also counts as not shown.
    const auto noteShown = [&note](const MediaPane &pane) {
        for (const KitLabel *label : pane.findChildren<KitLabel *>()) {
            if (label->text() == note)
                return !label->isHidden();
        }
        return false;
    };
    settings().setPreferredMediaSource(QStringLiteral("music"));
    MediaPane pane;
    QStringList choices;
    for (int i = 0; i < pane.sourcePicker()->count(); ++i)
        choices << pane.sourcePicker()->itemText(i);
    EXPECT_EQ(choices, (QStringList {"Now Playing", "Spotify"}));
    // The stored player has no entry, and the picker must not fall back to the first one, which
    // would show a choice nobody made.
    EXPECT_EQ(pane.sourcePicker()->currentIndex(), -1);
    EXPECT_TRUE(noteShown(pane));
    EXPECT_EQ(settings().preferredMediaSource(), "music") << "read back as stored";
    // Index 1 is Spotify in the list checked above. The same pane has to drop its note at once,
    // without being built again.
    Q_EMIT pane.sourcePicker()->activated(1);
    EXPECT_EQ(settings().preferredMediaSource(), "spotify");
    EXPECT_FALSE(noteShown(pane));
}

TEST_F(SettingsWindowTest, PicturesOfTheSidebarAndTheThreePages)
{
    // In force before the views are built, so their pages lay out without scroll areas.
    ScopedRenderMode render;
    const struct
    {
        SettingsPane pane;
        // An empty query leaves the whole sidebar listed. The last two cases open on General, one
        // with the sidebar filtered and one with nothing found.
        const char *query;
        const char *picture;
    } cases[] = {
        {SettingsPane::general, "", "settings-window-general"},
        {SettingsPane::appearance, "", "settings-window-appearance"},
        {SettingsPane::media, "", "settings-window-media"},
        {SettingsPane::general, "key", "settings-window-searching"},
        {SettingsPane::general, "x", "settings-window-no-results"},
    };
    for (const auto &c : cases) {
        SettingsView view(c.pane, SettingsPanelWindow::paneServices());
        // Set before the picture is taken, so the sidebar is already filtered in it.
        view.setQuery(QString::fromLatin1(c.query));
        view.resize(960, 680);
        renderToPng(view, c.picture);
    }
}
