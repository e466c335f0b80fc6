/*
 * Checks the settings and welcome windows reached through SideWindows, then the edit menu's key
 * report and its actions on a text field. A saved window frame passes from one SideWindows object
 * to the next through Defaults::standard(), as text under the key that frameKey gives. Expected
 * settings sizes go through fitted(), so they also hold on a screen smaller than the window's
 * minimum. The edit menu tests need no fixture and drive the actions of a freshly built menu bar.
 */
#include "window/SideWindows.h"
#include "core/Defaults.h"
#include "services/Settings.h"
#include "support/TestEnvironment.h"
#include "views/settings/SettingsView.h"
#include "views/settings/widgets/WidgetCustomiser.h"
#include "window/EditMenu.h"
#include "window/SettingsPanelWindow.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QWindow>
#include <functional>
#include <gtest/gtest.h>

namespace {

// GoogleTest builds a new fixture for each test, so the shared settings are reset on both sides of
// a test and no test starts with those of the one before.
class SideWindowsTest : public ::testing::Test
{
protected:
    SideWindowsTest() { Settings::resetSharedForTesting(); }
    ~SideWindowsTest() override { Settings::resetSharedForTesting(); }

    // As a member it is built before the constructor's body and destroyed after the destructor's
    // body, so both resets run while the home exists.
    TemporaryHome m_home;
};

// Fitted to the screen below the closed notch, never below the window's own minimum unless the
// screen is smaller (the test screen is narrower): the minimum is then the screen's, and its
// pages scroll.
QSize fitted(QSize size)
{
    const QSize available = SettingsPanelWindow::usableArea(*QGuiApplication::primaryScreen()).size();
    const QSize minimum
        = QSize(SettingsPanelWindow::kMinimumWidthPt, SettingsPanelWindow::kMinimumHeightPt).boundedTo(available);
    // The cap comes first and the raise second. The minimum is already capped to the same area, so
    // raising to it cannot push the size off the screen: with 800 available and a minimum of 900,
    // the minimum becomes 800, and widths of 700 and 1200 both give 800.
    return size.boundedTo(available).expandedTo(minimum);
}

} // namespace

TEST_F(SideWindowsTest, TheSettingsWindowIsBuiltOnceAndShowsTheAskedPage)
{
    SideWindows windows;
    windows.showSettings(std::nullopt);
    QWidget *window = windows.settingsWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->size(), fitted(QSize(SideWindows::kSettingsWidthPt, SideWindows::kSettingsHeightPt)));
    EXPECT_EQ(windows.settingsPane(), SettingsPane::general);

    windows.showSettings(SettingsPane::widgets);
    EXPECT_EQ(windows.settingsWindow(), window);
    EXPECT_EQ(windows.settingsPane(), SettingsPane::widgets);

    // Closed on a page and asked for again without one: it reopens on that page.
    window->close();
    // Taken after the close, so the comparison below shows that reopening keeps the view instead
    // of building another.
    SettingsView *content = windows.settingsWindow()->view();
    windows.showSettings(std::nullopt);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(windows.settingsPane(), SettingsPane::widgets);
    EXPECT_EQ(windows.settingsWindow()->view(), content);
}

TEST_F(SideWindowsTest, TheSettingsWindowComesBackAfterEveryKindOfClosingEveryTime)
{
    const struct
    {
        const char *name;
        std::function<void(QWidget &)> close;
    } kinds[] = {
        // What a window manager or another client's WM_DELETE_WINDOW delivers.
        {"a spontaneous close",
            [](QWidget &window) {
                QCloseEvent event;
                // Sent to the QWindow behind the widget, so the close arrives from Qt's window
                // layer and not through a call of QWidget::close().
                QCoreApplication::sendEvent(window.windowHandle(), &event);
            }},
        {"a close", [](QWidget &window) { window.close(); }},
        // Its native window gone under it while Qt still thinks it shown.
        {"a destroyed native window", [](QWidget &window) { window.windowHandle()->destroy(); }},
    };
    // One object serves all kinds, so whatever state one kind of closing leaves behind is there
    // when the next begins.
    SideWindows windows;
    for (const auto &kind : kinds) {
        SCOPED_TRACE(kind.name);
        // Rounds 1 and 2 reopen the window after the very kind of closing under test; round 0 only
        // opens it for the first such closing.
        for (int round = 0; round < 3; ++round) {
            windows.showSettings(std::nullopt);
            QWidget *window = windows.settingsWindow();
            ASSERT_NE(window, nullptr);
            // Exposure is reported through events, so they must be processed before isExposed() is
            // asked.
            QApplication::processEvents();
            ASSERT_TRUE(window->isVisible());
            ASSERT_TRUE(window->windowHandle()->isExposed());
            kind.close(*window);
            QApplication::processEvents();
            EXPECT_FALSE(window->windowHandle()->isExposed()) << round;
        }
        // The third closing has had no reopening yet; this one checks it, and the close below
        // leaves the window hidden for the next kind.
        windows.showSettings(std::nullopt);
        QApplication::processEvents();
        EXPECT_TRUE(windows.settingsWindow()->isVisible());
        EXPECT_TRUE(windows.settingsWindow()->windowHandle()->isExposed()) << "on screen again";
        windows.settingsWindow()->close();
    }
}

TEST_F(SideWindowsTest, AWidgetOpensTheWidgetsPageWithItsOptionsSelected)
{
    SideWindows windows;
    windows.showSettings(SettingsPane::general);
    // A widget without a page, or on another page, still lands on the Widgets page.
    for (const std::optional<SettingsPane> pane :
        {std::optional<SettingsPane>(), std::optional<SettingsPane>(SettingsPane::about)}) {
        windows.showSettings(pane, NookSection::ai);
        EXPECT_EQ(windows.settingsPane(), SettingsPane::widgets);
        auto *page = windows.settingsWindow()->findChild<WidgetCustomiser *>();
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->selection(), NookSection::ai);
        // Leaves the Widgets page, so the second pass cannot succeed merely because that page was
        // still showing.
        windows.showSettings(SettingsPane::general);
    }
    windows.settingsWindow()->close();
}

TEST_F(SideWindowsTest, TheFirstSettingsWindowOfARunTakesTheSavedSize)
{
    const QSize saved = QGuiApplication::primaryScreen()->availableGeometry().size() - QSize(40, 30);
    {
        // This object is gone before the later one is built, so the size can reach the later one
        // only through the stored frame.
        SideWindows earlier;
        earlier.showSettings(std::nullopt);
        earlier.settingsWindow()->resize(saved);
        earlier.settingsWindow()->close();
    }
    const QString key = SideWindows::frameKey(QString::fromLatin1(SideWindows::kSettingsFrameName));
    // The key is spelled out because frames are stored under it: with another key, a frame saved
    // by an earlier run would no longer be found.
    EXPECT_EQ(key, "NSWindow Frame QuillbeamSettings960");
    ASSERT_TRUE(Defaults::standard().stringValue(key).has_value());

    SideWindows later;
    later.showSettings(SettingsPane::about);
    // The saved size was taken from the whole available geometry, not from the area below the
    // notch, so it may still have to be cut to fit.
    EXPECT_EQ(later.settingsWindow()->size(), fitted(saved));
}

TEST_F(SideWindowsTest, ASavedFrameIsFittedToTheScreenAndCentredWithItsTopLeftOnIt)
{
    // The screen's free area below the closed notch, which stays above every window.
    const QRect screen = SettingsPanelWindow::usableArea(*QGuiApplication::primaryScreen());
    EXPECT_GE(screen.top(), QGuiApplication::primaryScreen()->geometry().top() + 24);
    const int w = screen.width();
    const int h = screen.height();
    struct Case
    {
        QRect saved; // where and how large the window was when it was saved
        // The size after capping to the screen only; fitted() raises it to the minimum where it is
        // compared.
        QSize expected;
    };
    const Case cases[] = {
        {{10, 10, w - 100, h - 100}, {w - 100, h - 100}}, // fits: kept as saved
        {{0, 0, w + 500, h + 300}, {w, h}}, // saved on a larger screen
        {{-4000, 0, w * 3, h / 2}, {w, h / 2}}, // too wide, saved far to the left
        {{0, 9000, w / 2, h * 4}, {w / 2, h}}, // too tall, saved far below
    };
    const QString name = QString::fromLatin1(SideWindows::kSettingsFrameName);
    for (const Case &c : cases) {
        const QString text = QStringLiteral("%1 %2 %3 %4")
                                 .arg(c.saved.x())
                                 .arg(c.saved.y())
                                 .arg(c.saved.width())
                                 .arg(c.saved.height());
        // Stored as "x y width height" before the window exists. With a usable area of 800 by 776,
        // the third case is "-4000 0 2400 388" and expects 800 by 388 before the minimum is
        // applied.
        ASSERT_TRUE(Defaults::standard().setValue(SideWindows::frameKey(name), text));
        SideWindows windows;
        windows.showSettings(std::nullopt);
        const QWidget *window = windows.settingsWindow();
        EXPECT_EQ(window->size(), fitted(c.expected)) << text.toStdString();
        // Centred; the window frame (drawn by the desktop around the window) starts on the screen.
        EXPECT_TRUE(screen.contains(window->frameGeometry().topLeft())) << text.toStdString();
        // Centred whenever it fits (the test screen is narrower than the window's minimum width).
        if (screen.size().expandedTo(window->frameGeometry().size()) == screen.size()) {
            const QPoint offset = window->frameGeometry().center() - screen.center();
            // The horizontal and vertical errors are added together, so 2 points off in both
            // directions still passes, which leaves room for whole-number rounding.
            EXPECT_LE(offset.manhattanLength(), 4) << text.toStdString();
        }
    }
}

TEST_F(SideWindowsTest, AnUnreadableSavedFrameIsIgnored)
{
    const QString name = QString::fromLatin1(SideWindows::kSettingsFrameName);
    // In turn: no text, too few numbers, no numbers at all, and four numbers with a negative
    // width.
    for (const char *text : {"", "1 2 3", "a b c d", "0 0 -5 100"}) {
        ASSERT_TRUE(Defaults::standard().setValue(SideWindows::frameKey(name), QString::fromLatin1(text)));
        EXPECT_EQ(SideWindows::savedFrame(name), std::nullopt) << text;
    }
}

TEST_F(SideWindowsTest, TheWelcomeWindowIsOneFixedWindowWithoutMinimiseOrResize)
{
    SideWindows windows;
    windows.showWelcome(WelcomeMode::update, {ReleaseNotesEntry {"1.1", "Second", {}, {}, {}}}, {});
    QWidget *window = windows.welcomeWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->size(), QSize(SideWindows::kWelcomeWidthPt, SideWindows::kWelcomeHeightPt));
    // Equal minimum and maximum sizes are what keep the user from resizing the window.
    EXPECT_EQ(window->minimumSize(), window->maximumSize());
    EXPECT_FALSE(window->windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    // Asking in another mode must reuse the window, not open a second one.
    windows.showWelcome(WelcomeMode::onboarding, {}, {});
    EXPECT_EQ(windows.welcomeWindow(), window);
}

TEST(EditMenuTest, ReportsTheEditingKeysInMenuOrder)
{
    const auto bar = EditMenu::build();
    EXPECT_EQ(EditMenu::report(bar.get()),
        "Undo Ctrl+Z\nRedo Ctrl+Shift+Z\nCut Ctrl+X\nCopy Ctrl+C\nPaste Ctrl+V\nSelect All Ctrl+A");
    EXPECT_EQ(EditMenu::report(nullptr), "no key equivalents in main menu");
    QMenuBar empty;
    // addMenu() does not take ownership of a menu it is given; the parent makes the bar delete it.
    empty.addMenu(new QMenu(&empty));
    EXPECT_EQ(EditMenu::report(&empty), "no key equivalents in main menu");
}

TEST(EditMenuTest, EntriesActOnTheFocusedTextField)
{
    const auto bar = EditMenu::build();
    // Menus are picked by position, so a menu added in front of this one would shift the index.
    const QList<QAction *> entries = bar->actions().at(1)->menu()->actions();
    auto entry = [&entries](const QString &title) {
        for (QAction *action : entries) {
            if (action->text() == title)
                return action;
        }
        // Both returns of the lambda must have the same type, so the null pointer needs the cast.
        return static_cast<QAction *>(nullptr);
    };
    ASSERT_NE(entry("Redo"), nullptr);
    EXPECT_EQ(entry("Redo")->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z));

    QLineEdit field;
    field.show();
    field.activateWindow();
    field.setFocus();
    QApplication::processEvents();
    // The menu entries act on the focused widget, so without focus here the triggers below would
    // prove nothing.
    ASSERT_EQ(QApplication::focusWidget(), &field);
    // Inserted in one go, the whole word is a single undo step, so one Undo empties the field.
    field.insert(QStringLiteral("draft"));
    entry("Undo")->trigger();
    EXPECT_EQ(field.text(), "");
    entry("Redo")->trigger();
    EXPECT_EQ(field.text(), "draft");
    entry("Select All")->trigger();
    EXPECT_EQ(field.selectedText(), "draft");

    // The field's own key handling: Ctrl+Z undoes, Ctrl+Shift+Z redoes.
    QKeyEvent undo(QEvent::KeyPress, Qt::Key_Z, Qt::ControlModifier);
    // Sent straight to the field, the key skips shortcut matching, so the menu's entries have no
    // part in the result.
    QApplication::sendEvent(&field, &undo);
    EXPECT_EQ(field.text(), "");
    QKeyEvent redo(QEvent::KeyPress, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QApplication::sendEvent(&field, &redo);
    EXPECT_EQ(field.text(), "draft");
}
