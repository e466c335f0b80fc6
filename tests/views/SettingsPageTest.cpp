// The settings page: header, bloom, scrolling and the top-edge band.
#include "views/kit/SettingsPage.h"
#include "ViewTesting.h"
#include "views/kit/InfoCallout.h"
#include "views/kit/MaybeScroll.h"
#include "views/kit/PillSwitch.h"
#include "views/kit/QuietButtonStyle.h"
#include "views/kit/RowValue.h"
#include "views/kit/ScrollEdgeBlur.h"
#include "views/kit/SettingsCard.h"
#include "views/kit/SettingsCardGroup.h"
#include "views/kit/SettingsRow.h"
#include "views/kit/Skin.h"
#include "views/kit/StatusPip.h"
#include "views/kit/StyledButton.h"

#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

const PaneAppearance kGeneral {QStringLiteral("General"),
    QStringLiteral("How the notch behaves on every screen, and what it shows when you hover over it."),
    QStringLiteral("gearshape.fill"), Skin::accent()};

// The cards of a pane, `cards` of them.
QWidget *paneContent(int cards)
{
    // The content comes back without a parent. Whatever the layout takes in becomes a child of it,
    // so handing over the content hands over the cards, the callout and the button too.
    auto *content = new QWidget;
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(18);
    // With no cards the loop adds nothing, and the callout and the reset button make up the short
    // page that two of the tests use.
    for (int i = 0; i < cards; ++i) {
        auto *card = new SettingsCard(QStringLiteral("Behaviour %1").arg(i + 1),
            QStringLiteral("Choose what the notch does when the pointer reaches it."));
        card->addRow(new SettingsRow(QStringLiteral("bell.fill"), Skin::accent(), QStringLiteral("Show peeks"),
            QStringLiteral("Announce tracks, volume and battery."), new PillSwitch(true)));
        // The flag alternates: the first card passes true and the second false, so a page of two
        // or more cards lays out both forms of group.
        SettingsCardGroup *group = card->addGroup(i % 2 == 0);
        group->addRow(new SettingsRow(
            QString(), Skin::accent(), QStringLiteral("Haptic feedback"), QString(), new PillSwitch(false)));
        card->addRow(new SettingsRow(
            QString(), Skin::accent(), QStringLiteral("Accessibility"), QString(), new StatusPip(i % 2 == 0)));
        card->addRow(new SettingsRow(QString(), Skin::accent(), QStringLiteral("Open at login"), QString(),
            new RowValue(QStringLiteral("Off"))));
        layout->addWidget(card);
    }
    layout->addWidget(new InfoCallout(QStringLiteral("Peeks appear on the screen with the pointer."),
        QStringLiteral("info.circle.fill"), Skin::accent()));
    auto *reset = new StyledButton(ButtonLabel::ofText(QStringLiteral("Reset All Settings…")),
        std::make_unique<QuietButtonStyle>(Skin::destructive()));
    // The alignment keeps the button at its own preferred width; without it the layout would
    // stretch it across the column.
    layout->addWidget(reset, 0, Qt::AlignLeft);
    return content;
}

// A page in a window of the settings ground.
struct Window
{
    // The window is held by value and, through its layout, becomes the parent of the page. The
    // page dies with it, so `page` must not be deleted separately or used after the Window is
    // gone.
    QWidget window;
    SettingsPage *page;

    Window(QWidget *content, QSize size)
    {
        window.setAutoFillBackground(true);
        QPalette palette = window.palette();
        // The pixel checks compare against this same colour, so an untinted spot of the page reads
        // as exactly the ground.
        palette.setColor(QPalette::Window, Skin::ground());
        window.setPalette(palette);
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        page = new SettingsPage(kGeneral, content);
        layout->addWidget(page);
        window.resize(size);
        showOffscreen(window);
    }
};

} // namespace

TEST(ScrollEdgeBlur, FadesInOverTheFirstThirtyTwoPoints)
{
    // Opacity is the scrolled distance over 32, held between 0 and 1: 16 / 32 gives 0.5, 200 stays
    // at 1, and -20, a pull above the top, stays at 0.
    const std::pair<qreal, qreal> cases[] = {{0, 0}, {16, 0.5}, {32, 1}, {200, 1}, {-20, 0}};
    for (const auto &[scrolled, opacity] : cases)
        EXPECT_DOUBLE_EQ(ScrollEdgeBlur::opacityFor(scrolled), opacity) << scrolled;
}

TEST(SettingsPage, ShowsItsHeaderOverTheBloomAndScrollsItsCards)
{
    Window window(paneContent(3), QSize(560, 640));
    // Taken before the scroll bar is touched, because the bloom checks read the page at rest.
    const QImage rest = renderToPng(window.window, QStringLiteral("settings-page"), Skin::ground());
    EXPECT_EQ(window.page->scrolled(), 0);
    EXPECT_EQ(window.page->edgeBand()->bandOpacity(), 0);
    // The bloom tints the ground near the top leading corner, and fades away from it.
    const QColor bloom = pixelAt(rest, {30, 10});
    // The near corner must gain more than 15 levels of blue and the far one at most 2, so an even
    // tint over the whole page fails one of the two.
    EXPECT_GT(bloom.blue(), Skin::ground().blue() + 15);
    EXPECT_LE(pixelAt(rest, {540, 620}).blue(), Skin::ground().blue() + 2);

    QScrollArea *area = window.page->scrollView()->scrollArea();
    ASSERT_NE(area, nullptr);
    // A scroll bar clamps values to its maximum. With a range above 100, the later request for 120
    // lands well past the 32-point fade whatever the exact height of the content.
    ASSERT_GT(area->verticalScrollBar()->maximum(), 100);
    area->verticalScrollBar()->setValue(16);
    EXPECT_EQ(window.page->scrolled(), 16);
    EXPECT_DOUBLE_EQ(window.page->edgeBand()->bandOpacity(), 0.5);
    area->verticalScrollBar()->setValue(120);
    settleWidgets();
    EXPECT_DOUBLE_EQ(window.page->edgeBand()->bandOpacity(), 1);
    const QImage scrolled = renderToPng(window.window, QStringLiteral("settings-page-scrolled"), Skin::ground());
    // The band blurs the bloom under it too, so its tint survives beside the cards: blue at
    // least 10 levels over the ground, and bluer than it is red.
    for (const QPointF at : {QPointF(12, 8), QPointF(12, 26), QPointF(16, 40)}) {
        // The samples lie 12 and 16 points in, left of the column that starts at 24, so no card
        // covers them.
        const QColor band = pixelAt(scrolled, at);
        EXPECT_GT(band.blue(), Skin::ground().blue() + 10) << at.y();
        EXPECT_GT(band.blue(), band.red() + 10) << at.y();
    }
}

TEST(SettingsPage, AScrolledPageRepaintsItsEdgeBandWithoutARecursiveRepaint)
{
    // A Qt message handler is a plain function pointer, so its lambda can capture nothing and the
    // list has to be static. It outlives the test, hence the clearing before use.
    static QStringList warnings;
    warnings.clear();
    const QtMessageHandler previous
        = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &text) { warnings << text; });
    {
        // The inner scope destroys the window while the handler is still in place, so messages
        // from its teardown are collected as well.
        Window window(paneContent(3), QSize(560, 640));
        QScrollArea *area = window.page->scrollView()->scrollArea();
        ASSERT_NE(area, nullptr);
        // Each step repaints the window as the screen would, the band over the moving cards.
        for (int value : {8, 40, 120, 60}) {
            // 8 is inside the fade (8 / 32 = 0.25), 40 and 120 are past it, and 60 moves back up
            // yet stays beyond 32, which is why the band must end at full opacity.
            area->verticalScrollBar()->setValue(value);
            settleWidgets();
            // Unlike update(), repaint() paints before it returns, so a band that asked for
            // another repaint from inside this one would set off Qt's warning.
            window.window.repaint();
        }
        EXPECT_DOUBLE_EQ(window.page->edgeBand()->bandOpacity(), 1);
    }
    qInstallMessageHandler(previous);
    EXPECT_FALSE(warnings.join(u'\n').contains(QLatin1String("Recursive repaint")))
        << warnings.join(u'\n').toStdString();
}

TEST(SettingsPage, TheBloomFadesOutBeforeItsFrameEnds)
{
    Window window(paneContent(0), QSize(560, 640));
    const QImage picture = renderToPng(window.window, QStringLiteral("settings-page-short"), Skin::ground());
    // Beside the column, across the bloom frame's bottom edge, rows change by at most 2 levels.
    const int x = int(12 * kPictureScale);
    // pixelColor() reads the picture's own pixels, so points are multiplied by the picture scale
    // first.
    const int bottom = int(SettingsPage::kBloomHeight * kPictureScale);
    // The walk starts 120 pixels above the edge and goes 20 past it, so it catches a step in the
    // tail of the fade as well as a hard cut at the edge.
    for (int y = bottom - 120; y < bottom + 20; ++y) {
        const QColor row = picture.pixelColor(x, y);
        const QColor next = picture.pixelColor(x, y + 1);
        EXPECT_TRUE(near(row, next, 2)) << "row " << y << ": " << row.blue() << " then " << next.blue();
    }
    EXPECT_TRUE(near(picture.pixelColor(x, bottom), Skin::ground(), 1)) << "nothing left at the edge";
    // A picture with no bloom at all would pass the checks above; this one proves there was
    // something to fade.
    EXPECT_GT(pixelAt(picture, {12, 60}).blue(), Skin::ground().blue() + 15) << "still bright near the top";
}

TEST(SettingsPage, AShortPageDoesNotScroll)
{
    Window window(paneContent(0), QSize(560, 900));
    QScrollArea *area = window.page->scrollView()->scrollArea();
    ASSERT_NE(area, nullptr);
    EXPECT_EQ(area->verticalScrollBar()->maximum(), 0);
    EXPECT_EQ(window.page->scrolled(), 0);
}

TEST(SettingsPage, UnderTheRenderFlagLaysEverythingOutWithoutScrollingOrBand)
{
    // Set before the page is built, so that the page is constructed in render mode, and held until
    // the end of the test.
    ScopedRenderMode render;
    Window window(paneContent(2), QSize(560, 1000));
    EXPECT_EQ(window.page->scrollView()->scrollArea(), nullptr);
    EXPECT_FALSE(window.page->edgeBand()->isVisible());
    const QImage image = renderToPng(window.window, QStringLiteral("settings-page-render-mode"), Skin::ground());
    // Both samples lie above the header, which starts 56 points down, so its text cannot disturb
    // the comparison.
    EXPECT_TRUE(near(pixelAt(image, {280, 2}), pixelAt(image, {280, 20}), 4)) << "no band at the top";
}

TEST(SettingsPage, PutsTheHeaderFiftySixPointsDownAndTheColumnTwentyFourIn)
{
    ScopedRenderMode render;
    Window window(paneContent(1), QSize(560, 700));
    const QWidget *icon = nullptr;
    const QWidget *title = nullptr;
    for (const QWidget *child : window.page->findChildren<QWidget *>()) {
        // The class is matched by its meta-object name, and the width of 38 passes over icons of
        // other sizes.
        if (child->inherits("PaneIcon") && child->width() == 38)
            icon = child;
        if (const auto *label = qobject_cast<const QLabel *>(child); label && label->text() == kGeneral.title)
            title = label;
    }
    ASSERT_NE(icon, nullptr);
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(icon->mapTo(window.page, QPoint(0, 0)).x(), 24);
    EXPECT_NEAR(title->mapTo(window.page, QPoint(0, 0)).y(), 56, 1);
    // The column's inset, the icon's width and a gap of 14 put the title at 76.
    EXPECT_EQ(title->mapTo(window.page, QPoint(0, 0)).x(), 24 + 38 + 14);
}
