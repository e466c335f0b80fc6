// The program's own registrations with the notch, as start-up makes them: the header's gear
// and the empty Nook's button open the settings window, and the Tray tab has a body that
// says the files tray is not in this version yet.
#include "AppFixture.h"

#include "support/RenderToPng.h"
#include "views/ViewTesting.h"
#include "views/notch/NookBody.h"
#include "views/tray/TrayBody.h"
#include "views/notch/NotchRootView.h"
#include "views/notch/OpenedView.h"

#include <QApplication>

namespace {

class NotchContentRegistration : public AppFixture
{
protected:
    // The first panel opened on `tab`, drawn as the program draws it.
    OpenedView &openRoot(NotchTab tab)
    {
        makeDelegate();
        launch();
        NotchViewModel &vm = windows->viewModel(0);
        vm.open(tab, false);
        clock().advance(1000);
        root = std::make_unique<NotchRootView>(vm);
        root->resize(900, 300);
        showOffscreen(*root);
        clock().advance(1000);
        settleWidgets();
        auto *opened = root->findChild<OpenedView *>();
        EXPECT_NE(opened, nullptr);
        return *opened;
    }

    static QSet<QWidget *> shownWindows()
    {
        QSet<QWidget *> shown;
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (widget->isVisible() && !widget->testAttribute(Qt::WA_DontShowOnScreen))
                shown.insert(widget);
        }
        return shown;
    }

    ~NotchContentRegistration() override
    {
        root.reset();
        NotchContent::resetForTesting();
    }

    std::unique_ptr<NotchRootView> root;
};

TEST_F(NotchContentRegistration, TheHeadersGearOpensTheSettingsWindowAsANewWindow)
{
    settings().setShowSettingsIconInNotch(true);
    OpenedView &opened = openRoot(NotchTab::nook);
    ASSERT_NE(opened.header(), nullptr);
    StyledButton *gear = opened.header()->settingsButton();
    ASSERT_NE(gear, nullptr);
    const QSet<QWidget *> before = shownWindows();
    gear->click();
    QWidget *window = delegate->sideWindows().settingsWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(before.contains(window));
    EXPECT_TRUE(shownWindows().contains(window));
}

TEST_F(NotchContentRegistration, TheEmptyNooksChooseWidgetsOpensTheSettingsWindow)
{
    for (NookSection section : NookSection::allCases())
        settings().setEnabled(false, section);
    OpenedView &opened = openRoot(NotchTab::nook);
    auto *nook = qobject_cast<NookBody *>(opened.body());
    ASSERT_NE(nook, nullptr);
    ASSERT_NE(nook->chooseButton(), nullptr);
    nook->chooseButton()->click();
    ASSERT_NE(delegate->sideWindows().settingsWindow(), nullptr);
    EXPECT_TRUE(delegate->sideWindows().settingsWindow()->isVisible());
}

TEST_F(NotchContentRegistration, TheTrayTabShowsTheFilesTray)
{
    OpenedView &opened = openRoot(NotchTab::tray);
    auto *body = qobject_cast<TrayBody *>(opened.body());
    ASSERT_NE(body, nullptr) << "the Tray tab has the tray's body";
    EXPECT_GT(body->width(), 100);
    EXPECT_GT(body->height(), 40);

    // Light ink on the black panel, in the middle of the body: the frame and the hint.
    const QImage image = renderToPng(*root, QStringLiteral("notch-opened-tray"), Qt::black);
    const QRect area(body->mapTo(root.get(), QPoint()) * kPictureScale, body->size() * kPictureScale);
    int inked = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x)
            inked += qGray(image.pixel(x, y)) > 90 ? 1 : 0;
    }
    EXPECT_GT(inked, 200) << "the hint's words show";
}

} // namespace
