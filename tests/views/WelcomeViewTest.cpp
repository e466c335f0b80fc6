// The welcome and What's New window's content, its preview tiles and the permissions page.
#include "views/welcome/WelcomeView.h"
#include "ViewTesting.h"
#include "core/ReleaseNotes.h"
#include "platform/Platform.h"
#include "services/PermissionCenter.h"
#include "support/FakePermissionPages.h"
#include "support/FakePermissionProbes.h"
#include "support/TestEnvironment.h"
#include "views/kit/RenderableScrollView.h"
#include "views/kit/StyledButton.h"
#include "views/welcome/PermissionsView.h"
#include "views/welcome/PreviewTiles.h"

#include <QScrollArea>
#include <gtest/gtest.h>

namespace {

// Fills the version and the tagline and leaves the other three members empty, so the lists below
// differ only in what the caption and the pill depend on.
ReleaseNotesEntry entry(const char *version, const char *tagline)
{
    return {QString::fromLatin1(version), QString::fromLatin1(tagline), {}, {}, {}};
}

} // namespace

// The two modes choose their caption differently. Onboarding shows the first entry's tagline
// however many entries there are, with a fixed sentence for an empty list. Update ignores the
// taglines and goes by the count.
TEST(WelcomeTexts, CaptionPillAndButtonFollowTheModeAndTheNumberOfVersions)
{
    const QList<ReleaseNotesEntry> none;
    const QList<ReleaseNotesEntry> one {entry("1.1", "One line.")};
    const QList<ReleaseNotesEntry> two {entry("1.1", "One line."), entry("1.2", "Two.")};
    EXPECT_EQ(WelcomeView::caption(WelcomeMode::onboarding, none), "Music, calendar, todos, and a lot more.");
    EXPECT_EQ(WelcomeView::caption(WelcomeMode::onboarding, one), "One line.");
    EXPECT_EQ(WelcomeView::caption(WelcomeMode::onboarding, two), "One line.");
    // An empty list shares the plural sentence with two versions: the singular wording needs
    // exactly one entry. The pill follows the same test, so it is absent for none as well as for
    // two.
    EXPECT_EQ(WelcomeView::caption(WelcomeMode::update, none), "What's new across the updates you missed.");
    EXPECT_EQ(WelcomeView::caption(WelcomeMode::update, one), "What's new since your last update.");
    EXPECT_EQ(WelcomeView::caption(WelcomeMode::update, two), "What's new across the updates you missed.");
    EXPECT_EQ(WelcomeView::pillVersion(one), "1.1");
    EXPECT_EQ(WelcomeView::pillVersion(two), std::nullopt);
    EXPECT_EQ(WelcomeView::pillVersion(none), std::nullopt);
    EXPECT_EQ(WelcomeView::buttonTitle(WelcomeMode::onboarding), "Get Started");
    EXPECT_EQ(WelcomeView::buttonTitle(WelcomeMode::update), "Cool!");
}

TEST(WelcomeWindowContent, OnboardingWithTheFirstEntryShowsTwoHighlightsAndBothNoteLists)
{
    ScopedRenderMode render;
    int dismissed = 0;
    // The callback holds a reference to the counter, so the counter is declared before the view
    // and outlives it.
    WelcomeView view(WelcomeMode::onboarding, {ReleaseNotes::all().first()}, [&] { ++dismissed; });
    EXPECT_EQ(view.size(), QSize(700, 860));
    // One entry gets no section heading; the update test below expects them once there are two.
    EXPECT_TRUE(view.sectionHeadings().isEmpty());
    const QImage picture = renderToPng(view, "welcome-onboarding");
    EXPECT_EQ(view.findChildren<PreviewTile *>().size(), 2);
    // The footer covers the bottom 74 points with the ground; the column below it ends 90
    // points under its last card, so the card can scroll clear of the bar.
    EXPECT_EQ(view.dismissButton()->label().text, "Get Started");
    click(*view.dismissButton());
    EXPECT_EQ(dismissed, 1);
}

TEST(WelcomeWindowContent, UpdateModeWithBothEntriesHeadsEachSectionAndHasNoPill)
{
    ScopedRenderMode render;
    // The callback can stay empty because nothing in this test clicks the button.
    WelcomeView view(WelcomeMode::update, ReleaseNotes::all(), {});
    renderToPng(view, "welcome-update-both");
    // The list is compared exactly and in order, so another headed entry in ReleaseNotes::all()
    // has to be added here too.
    EXPECT_EQ(view.sectionHeadings(), (QStringList {"VERSION 1.0", "VERSION 2026.0.1-BETA"}));
    EXPECT_EQ(view.dismissButton()->label().text, "Cool!");
}

TEST(WelcomeWindowContent, TheNotesColumnScrollsItsLastCardClearOfTheFooter)
{
    WelcomeView view(WelcomeMode::update, ReleaseNotes::all(), {});
    // The view is shown before anything is measured, since the viewport's height below comes from
    // the layout.
    showOffscreen(view);
    QScrollArea *area = view.notesScroll()->scrollArea();
    ASSERT_NE(area, nullptr);
    // Without this the test would prove nothing: a column that fits its viewport never has to
    // scroll past the footer.
    ASSERT_GT(view.notesHeight(), area->viewport()->height()) << "both versions' notes need scrolling";
    // The column ends 74 + 16 points below its last card.
    const QImage column = renderToPng(*area->widget(), "welcome-notes-column");
    // Heights are in points and the picture has two pixels to a point. A column 1000 points high
    // would put the card's end at (1000 - 90) * 2 = 1820. The samples lie 4 pixels, or 2 points,
    // on either side of that edge.
    const int y = (view.notesHeight() - 90) * 2;
    EXPECT_NE(column.pixelColor(700, y - 4).alpha(), 0) << "the last card ends here";
    EXPECT_EQ(column.pixelColor(700, y + 4).alpha(), 0) << "then nothing";
}

TEST(WelcomePreviewTiles, ThePanelSitsInsetInA190By108Tile)
{
    // The panel is centred: (190 - 158) / 2 = 16 from the sides and (108 - 72) / 2 = 18 from top
    // and bottom.
    EXPECT_EQ(PreviewTile::panelRect(QSizeF(190, 108)), QRectF(16, 18, 158, 72));
    for (auto preview : {FeatureHighlight::Preview::todo, FeatureHighlight::Preview::scrubber}) {
        std::unique_ptr<PreviewTile> tile(makePreviewTile(preview));
        tile->resize(190, 108);
        // The factors of 2 below turn points into pixels. Point (20, 22) is 4 points inside the
        // panel's corner at (16, 18), while (4, 4) is outside it.
        const QImage picture = renderToPng(
            *tile, preview == FeatureHighlight::Preview::todo ? "welcome-tile-todo" : "welcome-tile-scrubber");
        // Black inside the panel's margin, the gradient outside it.
        EXPECT_EQ(picture.pixelColor(2 * 20, 2 * 22), QColor(Qt::black));
        EXPECT_GT(picture.pixelColor(2 * 4, 2 * 4).blue(), 100);
    }
}

TEST(PermissionsPage, OneRowPerOfferedPermissionWithItsStatusAndTheGrantedCount)
{
    TemporaryHome home;
    ScopedRenderMode render;
    Platform::shared().install<PermissionProbes>(std::make_unique<FakePermissionProbes>());
    Platform::shared().install<PermissionPages>(std::make_unique<FakePermissionPages>());
    // Dropping the shared centre after the fakes are installed makes the next shared() call start
    // a new one on top of them.
    PermissionCenter::resetSharedForTesting();
    PermissionCenter &center = PermissionCenter::shared();
    center.setFixture(true);
    // Five of the nine permissions get a status, three of them granted. The four left out still
    // have a row but do not add to the granted count.
    center.setStatuses(
        {{Permission::Accessibility, PermissionStatus::granted()}, {Permission::Camera, PermissionStatus::granted()},
            {Permission::Calendars, PermissionStatus::granted()}, {Permission::Location, PermissionStatus::denied()},
            {Permission::Bluetooth, PermissionStatus::unknown(QStringLiteral("BlueZ is not running"))}});
    {
        // Gone before the centre it watches.
        PermissionsView view(center, {}, 74);
        renderToPng(view, "permissions-page");
        EXPECT_EQ(view.countText(), "3 of 9 granted");
        const QStringList rows = view.rowSummaries();
        ASSERT_EQ(rows.size(), 9);
        // A summary is the title, the status and, after the dot, the action on offer. Denied leads
        // to the settings, unknown shows its own reason with a check, and granted has no action.
        EXPECT_TRUE(rows.contains(permissionInfo(Permission::Location).title + ": Off \u00b7 Open Settings"));
        EXPECT_TRUE(rows.contains(permissionInfo(Permission::Bluetooth).title + ": BlueZ is not running \u00b7 Check"));
        EXPECT_TRUE(rows.contains(permissionInfo(Permission::Accessibility).title + ": Granted"));
    }
    // The centre goes before the platform's fakes are cleared, the reverse of the order they were
    // set up in.
    PermissionCenter::resetSharedForTesting();
    Platform::shared().clear();
}
