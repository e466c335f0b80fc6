#include "window/StatusItem.h"
#include "platform/Platform.h"
#include "support/FakeTrayShade.h"
#include "support/RenderToPng.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QSystemTrayIcon>
#include <gtest/gtest.h>

TEST(StatusItemMenu, ListsTheEntriesInOrderWithTheirKeys)
{
    StatusItem item({});
    QStringList rows;
    for (const QAction *action : item.menu().actions()) {
        if (action->isSeparator()) {
            rows << "-";
            continue;
        }
        QString row = action->text();
        if (!action->shortcut().isEmpty())
            row += " " + action->shortcut().toString(QKeySequence::PortableText);
        rows << row;
    }
    EXPECT_EQ(rows,
        (QStringList {"Open Nook", "Open Files Tray", "-", "Keep Computer Awake", "-", "Settings\u2026 Ctrl+,",
            "What's New", "Show Welcome Tour", "Permissions\u2026", "Check for Updates\u2026", "-",
            "Quit Quillbeam Ctrl+Q"}));
    renderToPng(item.menu(), QStringLiteral("status-menu"));
}

TEST(StatusItemMenu, EachEntryRunsItsAction)
{
    QStringList ran;
    StatusItem::Actions actions;
    actions.openNook = [&] { ran << "openNook"; };
    actions.openTray = [&] { ran << "openTray"; };
    actions.openSettings = [&] { ran << "openSettings"; };
    actions.checkForUpdates = [&] { ran << "checkForUpdates"; };
    StatusItem item(std::move(actions));
    for (const char *title :
        {"Open Nook", "Open Files Tray", "Settings\u2026", "Check for Updates\u2026", "What's New"})
        item.entry(QString::fromUtf8(title))->trigger();
    // An entry without an action does nothing.
    EXPECT_EQ(ran, (QStringList {"openNook", "openTray", "openSettings", "checkForUpdates"}));
}

TEST(StatusItemImage, IsANotchHangingFromAFullWidthTopEdge)
{
    const QImage image = StatusItem::image(4, Qt::black);
    EXPECT_EQ(image.size(), QSize(17 * 4, 13 * 4));
    auto inked = [&image](double x, double y) { return qAlpha(image.pixel(int(x * 4), int(y * 4))) > 128; };
    // The flared top corners widen the body towards the full-width top line.
    EXPECT_TRUE(inked(2.0, 2.7));
    EXPECT_TRUE(inked(15.0, 2.7));
    // The body hangs in the middle down to y 10.5; its bottom corners are rounded.
    EXPECT_TRUE(inked(8.5, 10.0));
    EXPECT_FALSE(inked(8.5, 11.0));
    EXPECT_FALSE(inked(3.0, 10.3));
    EXPECT_FALSE(inked(14.0, 10.3));
    // Beside the body below the flare: empty.
    EXPECT_FALSE(inked(1.0, 7.0));
    EXPECT_FALSE(inked(16.0, 7.0));
    // Nothing above the top edge.
    EXPECT_FALSE(inked(8.5, 1.5));
}

TEST(StatusItemMenu, ALeftClickOnTheIconOpensTheSameMenu)
{
    StatusItem item({});
    ASSERT_FALSE(item.menu().isVisible());
    Q_EMIT item.trayIcon().activated(QSystemTrayIcon::Trigger);
    EXPECT_TRUE(item.menu().isVisible());
    item.menu().hide();
    // A double click or a middle click is not a request for the menu.
    Q_EMIT item.trayIcon().activated(QSystemTrayIcon::MiddleClick);
    EXPECT_FALSE(item.menu().isVisible());
}

TEST(StatusItemImage, IsLightOnADarkTrayAndDarkOnALightOne)
{
    auto paletteOf = [](const QColor &window) {
        QPalette palette;
        palette.setColor(QPalette::Window, window);
        return palette;
    };
    EXPECT_GT(StatusItem::inkFor(paletteOf(QColor(0x20, 0x20, 0x20))).lightnessF(), 0.8);
    EXPECT_LT(StatusItem::inkFor(paletteOf(QColor(0xf0, 0xf0, 0xf0))).lightnessF(), 0.2);

    // The icon follows the desktop's theme when it changes.
    const QPalette before = QApplication::palette();
    QApplication::setPalette(paletteOf(Qt::white));
    StatusItem item({});
    EXPECT_LT(item.ink().lightnessF(), 0.2);
    QApplication::setPalette(paletteOf(Qt::black));
    EXPECT_GT(item.ink().lightnessF(), 0.8);
    QApplication::setPalette(before);
}

TEST(StatusItemImage, TakesItsColourFromTheTrayNotFromTheApplicationPalette)
{
    // A dark application palette on a light tray, and the other way round: the tray decides.
    auto paletteOf = [](const QColor &window) {
        QPalette palette;
        palette.setColor(QPalette::Window, window);
        return palette;
    };
    auto owned = std::make_unique<FakeTrayShade>();
    FakeTrayShade &tray = *owned;
    Platform::shared().install<TrayShade>(std::move(owned));
    const QPalette before = QApplication::palette();
    QApplication::setPalette(paletteOf(QColor(0xf0, 0xf0, 0xf0)));

    tray.tray.aroundIcon = QColor(0x20, 0x20, 0x20);
    {
        StatusItem item({});
        EXPECT_GT(item.ink().lightnessF(), 0.8);
        // Opening the menu looks again: the panel turned light meanwhile.
        tray.tray.aroundIcon = QColor(0xf8, 0xf8, 0xf8);
        QApplication::setPalette(paletteOf(QColor(0x10, 0x10, 0x10)));
        EXPECT_LT(item.ink().lightnessF(), 0.2);
        tray.tray = TrayLook {QColor(0xff, 0x88, 0x00), QColor(0x20, 0x20, 0x20), std::nullopt, std::nullopt};
        Q_EMIT item.menu().aboutToShow();
        EXPECT_EQ(item.ink(), QColor(0xff, 0x88, 0x00));
    }
    // A tray that tells nothing leaves the palette to decide, as before.
    tray.tray = {};
    {
        StatusItem item({});
        EXPECT_GT(item.ink().lightnessF(), 0.8);
    }
    QApplication::setPalette(before);
    Platform::shared().install<TrayShade>(TrayShade::createSystem());
}

TEST(StatusItemImage, FollowsTheTrayAsItChangesWithoutTheMenuOpening)
{
    auto owned = std::make_unique<FakeTrayShade>();
    FakeTrayShade &tray = *owned;
    Platform::shared().install<TrayShade>(std::move(owned));
    tray.tray.aroundIcon = QColor(0x20, 0x20, 0x20);
    {
        StatusItem item({});
        EXPECT_GT(item.ink().lightnessF(), 0.8);
        // A light tray takes the dark one's place: the icon turns dark at once.
        tray.change(TrayLook {std::nullopt, QColor(0xf4, 0xf4, 0xf4), std::nullopt, std::nullopt});
        EXPECT_LT(item.ink().lightnessF(), 0.2);
        // The tray names a colour of its own.
        tray.change(TrayLook {QColor(0x33, 0x99, 0xff), std::nullopt, std::nullopt, std::nullopt});
        EXPECT_EQ(item.ink(), QColor(0x33, 0x99, 0xff));
    }
    // A gone icon is no longer told.
    tray.change(TrayLook {});
    Platform::shared().install<TrayShade>(TrayShade::createSystem());
}
