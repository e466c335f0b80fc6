// The focus ring is the keyboard's: a control that took the focus from a click, or from its
// window, draws none; a Tab brings the ring back, and the next click takes it away again.
#include "views/kit/FocusRing.h"
#include "ViewTesting.h"
#include "views/kit/PlainPressStyle.h"
#include "views/kit/StyledButton.h"

#include <QApplication>
#include <QHBoxLayout>
#include <gtest/gtest.h>

TEST(FocusRing, ShowsForTheKeyboardOnlyNeverAfterAClick)
{
    QWidget window;
    auto *layout = new QHBoxLayout(&window);
    QList<StyledButton *> buttons;
    for (const char *text : {"Desk", "Tray"}) {
        buttons << new StyledButton(
            ButtonLabel::ofText(QString::fromLatin1(text)), std::make_unique<PlainPressStyle>(), &window);
        layout->addWidget(buttons.last());
    }
    showOffscreen(window);
    window.activateWindow();
    QApplication::setActiveWindow(&window);

    // A click on the second chip, then the window giving its first control the focus.
    click(*buttons[1]);
    buttons[1]->setFocus(Qt::MouseFocusReason);
    EXPECT_FALSE(FocusRing::isShown(*buttons[1]));
    buttons[0]->setFocus(Qt::ActiveWindowFocusReason);
    ASSERT_TRUE(buttons[0]->hasFocus());
    EXPECT_FALSE(FocusRing::isShown(*buttons[0])) << "a focus the keyboard did not move draws a ring";

    // A Tab moves the focus on, with its ring.
    sendKey(*buttons[0], Qt::Key_Tab, Qt::NoModifier, 23);
    ASSERT_TRUE(buttons[1]->hasFocus());
    EXPECT_TRUE(FocusRing::isShown(*buttons[1]));

    // A click anywhere takes the ring away; the focus may stay.
    click(*buttons[0]);
    EXPECT_FALSE(FocusRing::isShown(*buttons[1]));
    EXPECT_FALSE(FocusRing::isShown(*buttons[0]));
}

TEST(FocusRing, AControlThatGreysOrHidesItselfAfterAClickHandsTheFocusOnWithoutARing)
{
    enum class Gone { greyed, hidden };
    for (const Gone gone : {Gone::greyed, Gone::hidden}) {
        SCOPED_TRACE(int(gone));
        QWidget window;
        auto *layout = new QHBoxLayout(&window);
        QList<StyledButton *> buttons;
        for (const char *text : {"Save", "Remove", "Model"}) {
            buttons << new StyledButton(
                ButtonLabel::ofText(QString::fromLatin1(text)), std::make_unique<PlainPressStyle>(), &window);
            layout->addWidget(buttons.last());
        }
        showOffscreen(window);
        window.activateWindow();
        QApplication::setActiveWindow(&window);

        // The keyboard used first, then a click on "Save", which takes itself out of reach.
        buttons[2]->setFocus(Qt::TabFocusReason);
        click(*buttons[0]);
        buttons[0]->setFocus(Qt::MouseFocusReason);
        if (gone == Gone::greyed)
            buttons[0]->setEnabled(false);
        else
            buttons[0]->hide();
        ASSERT_TRUE(buttons[1]->hasFocus());
        EXPECT_FALSE(FocusRing::isShown(*buttons[1])) << "the focus handed on after a click draws a ring";

        // A Tab from there is the keyboard's, with its ring.
        sendKey(*buttons[1], Qt::Key_Tab, Qt::NoModifier, 23);
        ASSERT_TRUE(buttons[2]->hasFocus());
        EXPECT_TRUE(FocusRing::isShown(*buttons[2]));
    }
}
