// The Advanced page and its updates card over the real updater: a managed install in a
// temporary root, a local TLS feed and a key the test makes; without a managed install the
// card draws and says why nothing is checked. Also the screen-capture row and pictures.
#include "views/settings/AdvancedPane.h"
#include "SettingsViewPicture.h"
#include "ViewTesting.h"
#include "core/BuildInfo.h"
#include "core/IcuFormat.h"
#include "core/ReleaseNotes.h"
#include "model/AutoUpdater.h"
#include "model/UpdateFlow.h"
#include "services/Settings.h"
#include "services/update/RefusedVersions.h"
#include "support/FakeWallClock.h"
#include "support/ManagedInstallTest.h"
#include "support/Wait.h"
#include "views/kit/KitLabel.h"
#include "views/kit/PillSwitch.h"
#include "views/kit/RowValue.h"
#include "views/kit/SettingsRow.h"
#include "views/kit/StyledButton.h"
#include "views/settings/SettingsActions.h"
#include "views/settings/UpdatesCard.h"

#include <QFile>
#include <functional>
#include <QTimeZone>
#include <gtest/gtest.h>

namespace {

using Kind = UpdateFlow::State::Kind;

// Ceiling in milliseconds for the waits on the updater's real feed and install work. A wait ends
// as soon as its condition holds, so a large value costs time only when a test is about to fail.
constexpr int kWaitMs = 20000;
// Serves both as the installed version and as the version the feed offers by default, so a check
// finds nothing newer until a test offers 1.1.
const QString kCurrent = QStringLiteral("1.0");

class AdvancedPaneTest : public ManagedInstallTest
{
protected:
    // Fills the feed with the version already installed. A test that wants an update calls offer
    // again with a higher version before it starts its check.
    AdvancedPaneTest()
        : ManagedInstallTest(kCurrent)
    {
        offer(kCurrent);
    }
    // The handlers that tests set capture locals such as shellUpdater and applied by reference.
    // Those are gone once the test body returns, so the handlers are dropped here before later
    // code can call them.
    ~AdvancedPaneTest() override { SettingsActions::resetForTesting(); }

    // The wall clock stands at 9:45 in Berlin for the whole test. The expected "Last checked" text
    // can therefore be built after the check without a passing minute making it differ.
    ScopedWallClock clock {QDateTime(QDate(2026, 12, 14), QTime(9, 45), QTimeZone("Europe/Berlin"))};
};

QString buttonText(const StyledButton *button)
{
    return button->label().text;
}

} // namespace

TEST_F(AdvancedPaneTest, WithoutAManagedInstallTheCardDrawsOffAndSaysWhy)
{
    AutoUpdater updater(home.path());
    // A null updater() is how AutoUpdater says that this directory holds no managed install;
    // disabledReason() then carries the text that the card shows.
    ASSERT_EQ(updater.updater(), nullptr);
    UpdatesCard card(updater);
    EXPECT_FALSE(card.automaticSwitch()->isChecked());
    EXPECT_FALSE(card.automaticReason()->isVisibleTo(&card));
    // The reason is hidden until the user tries the switch. This click is refused, and the refusal
    // is what makes the reason visible.
    click(*card.automaticSwitch());
    EXPECT_FALSE(card.automaticSwitch()->isChecked());
    // Checked apart from isChecked(), because the drawn knob has a target of its own: it could
    // head for the on side although the state stayed off.
    EXPECT_EQ(card.automaticSwitch()->knobTarget(), 0) << "the refused flip is drawn off";
    EXPECT_TRUE(card.automaticReason()->isVisibleTo(&card));
    EXPECT_EQ(card.automaticReason()->text(), updater.disabledReason());
    // A refused flip must leave the stored preference alone too, or the switch and the setting
    // would disagree.
    EXPECT_FALSE(Settings::shared().updateAutomaticChecks());
    EXPECT_EQ(buttonText(card.checkButton()), "Check Now");
    EXPECT_FALSE(card.checkButton()->isEnabled());
    EXPECT_EQ(card.checkRow()->subtitle(), updater.disabledReason());
    EXPECT_TRUE(card.checkRow()->subtitle().startsWith("Quillbeam cannot update itself"));
    EXPECT_FALSE(card.offerRow()->isVisibleTo(&card));
    // Neither building the card nor the refused click may reach the feed server.
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(AdvancedPaneTest, CheckNowReadsCheckingUntilTheCycleEndsThenTheTimeOfTheCheck)
{
    AutoUpdater updater(executableDir());
    ASSERT_TRUE(updater.updater()) << updater.disabledReason().toStdString();
    UpdatesCard card(updater);
    EXPECT_EQ(card.checkRow()->subtitle(), "Not checked yet in this session.");
    EXPECT_FALSE(card.offerRow()->isVisibleTo(&card));

    click(*card.checkButton());
    // No wait stands between the click and these two reads, so the button must change its text and
    // go dim as part of starting the check.
    EXPECT_EQ(buttonText(card.checkButton()), "Checking…");
    EXPECT_FALSE(card.checkButton()->isEnabled());
    // The date of the last check is set when the cycle ends. The reads below follow without
    // another wait, so the flow, the button and the row must be up to date by then.
    ASSERT_TRUE(waitUntil([&] { return updater.lastCheckDate().has_value(); }, kWaitMs));
    EXPECT_EQ(UpdateFlow::shared().state().kind, Kind::upToDate);
    EXPECT_EQ(buttonText(card.checkButton()), "Check Now");
    EXPECT_TRUE(card.checkButton()->isEnabled());
    // Built with the same formatter and clock as the card, so it holds in whatever locale the
    // tests run. UpdatesCardTexts compares fixed strings for named locales.
    EXPECT_EQ(card.checkRow()->subtitle(),
        QStringLiteral("Last checked ") + IcuFormat::mediumDateShortTime(WallClock::current()) + QLatin1Char('.'));
    EXPECT_FALSE(card.offerRow()->isVisibleTo(&card));
}

TEST_F(AdvancedPaneTest, AnOfferAddsItsRowAndUpdateNowInstallsIt)
{
    // Replaces the offer made in the constructor, and has to come before the click, since the
    // check reads the feed.
    offer(QStringLiteral("1.1"));
    AutoUpdater updater(executableDir());
    ASSERT_TRUE(updater.updater());
    QStringList relaunches;
    // Records the program path instead of starting it. A filled list is therefore the sign that
    // the install has gone through to its last step.
    updater.setRelaunch([&](const QString &program) { relaunches << program; });
    UpdatesCard card(updater);

    click(*card.checkButton());
    ASSERT_TRUE(waitUntil([&] { return card.offerRow()->isVisibleTo(&card); }, kWaitMs));
    EXPECT_EQ(card.offerRow()->title(), "Version 1.1 Is Available");
    EXPECT_EQ(UpdateFlow::shared().state().kind, Kind::available);
    EXPECT_TRUE(relaunches.isEmpty()) << "nothing installs before the user says so";

    // The button answers the offer, and the question once the update is ready.
    click(*card.updateButton());
    // Two outcomes are accepted: the install runs straight through to the relaunch, or it stops at
    // readyToInstall and asks once more.
    ASSERT_TRUE(waitUntil(
        [&] { return !relaunches.isEmpty() || UpdateFlow::shared().state().kind == Kind::readyToInstall; }, kWaitMs));
    // An empty list means that the flow stopped at the question, so the same button is clicked a
    // second time. After a relaunch there is nothing left to answer.
    if (relaunches.isEmpty())
        click(*card.updateButton());
    ASSERT_TRUE(waitUntil([&] { return !relaunches.isEmpty(); }, kWaitMs));
    // Comparing the whole list also proves that there was a single relaunch. The path goes through
    // the current link and not through versions/1.1, so it stays the same from version to version.
    EXPECT_EQ(relaunches, QStringList {root + "/current/bin/quillbeam"});
    // The install takes effect by pointing current at the new directory, here from versions/1.0 to
    // versions/1.1.
    EXPECT_EQ(QFile::symLinkTarget(root + "/current"), root + "/versions/1.1");
}

// The card and the notch tell one update state: once a check finds the version it offered gone
// from the feed, or refused here, the card offers it no more.
TEST_F(AdvancedPaneTest, TheCardOffersNoVersionTheNotchNoLongerOffers)
{
    // Each case lets a first check offer 1.1, changes one thing, and checks again. The first case
    // puts 1.0 back in the feed; the second leaves 1.1 there but lists it as refused on this
    // machine.
    const struct
    {
        const char *name;
        // Returns nothing because the second case uses ASSERT_TRUE, which compiles only in a
        // function returning void.
        std::function<void()> change;
        // The state the shared flow must reach after the second check: a withdrawn version reads
        // as up to date, a refused one as a failure.
        Kind told;
    } cases[] = {
        {"the feed no longer has it", [&] { offer(kCurrent); }, Kind::upToDate},
        {"it could not start here",
            [&] { ASSERT_TRUE(RefusedVersions::add(QStringLiteral("1.1"), nullptr)); }, Kind::failed},
    };
    for (const auto &c : cases) {
        // The flow is shared by the whole process and the refused versions are kept in a file, so
        // both are cleared before an updater is made. Otherwise a case would start from what the
        // one before it left behind.
        UpdateFlow::resetSharedForTesting();
        QFile::remove(RefusedVersions::path());
        offer(QStringLiteral("1.1"));
        AutoUpdater updater(executableDir());
        UpdatesCard card(updater);
        click(*card.checkButton());
        ASSERT_TRUE(waitUntil([&] { return card.offerRow()->isVisibleTo(&card); }, kWaitMs)) << c.name;
        ASSERT_EQ(UpdateFlow::shared().state().kind, Kind::available) << c.name;
        // Answers the open offer without installing, so that the first cycle can come to its end.
        UpdateFlow::shared().answer(UpdateFlow::Choice::dismiss);
        // The check button is disabled while a check runs, so the second click counts only once
        // the updater and the engine under it are both idle.
        ASSERT_TRUE(waitUntil([&] { return !updater.isChecking() && !updater.updater()->isBusy(); }, kWaitMs));

        c.change();
        click(*card.checkButton());
        ASSERT_TRUE(waitUntil([&] { return UpdateFlow::shared().state().kind == c.told; }, kWaitMs)) << c.name;
        // The flow, the card and the updater are read separately, since the test is about the
        // three agreeing that 1.1 is no longer on offer.
        EXPECT_TRUE(waitUntil([&] { return !card.offerRow()->isVisibleTo(&card); }, kWaitMs)) << c.name;
        EXPECT_TRUE(updater.updateAvailable().isEmpty()) << c.name;
    }
    // The last case leaves 1.1 in the refused file, which would keep 1.1 from being offered to a
    // test that runs later.
    QFile::remove(RefusedVersions::path());
}

TEST_F(AdvancedPaneTest, TheAutomaticSwitchReadsAndWritesTheUpdatersChecks)
{
    AutoUpdater updater(executableDir());
    ASSERT_TRUE(updater.updater());
    UpdatesCard card(updater);
    EXPECT_FALSE(card.automaticSwitch()->isChecked());
    click(*card.automaticSwitch());
    // One click must reach both the running updater and the stored preference; the switch then
    // shows the result.
    EXPECT_TRUE(updater.updater()->automaticChecks());
    EXPECT_TRUE(Settings::shared().updateAutomaticChecks());
    EXPECT_TRUE(card.automaticSwitch()->isChecked());
    // Changed behind the card's back: the switch has to follow the setting, and not only its own
    // clicks.
    Settings::shared().setUpdateAutomaticChecks(false);
    EXPECT_FALSE(card.automaticSwitch()->isChecked());
}

TEST_F(AdvancedPaneTest, ACardThatOutlivesItsUpdaterDoesNothing)
{
    auto updater = std::make_unique<AutoUpdater>(executableDir());
    ASSERT_TRUE(updater->updater());
    UpdatesCard card(*updater);
    // The card was built from a reference to this updater. From here on each path through the card
    // has to notice that it is gone.
    updater.reset();
    // Writing the setting notifies its listeners, so this exercises the card's reaction to a
    // change as well as the clicks below. The switch stays off although the stored value is now
    // true.
    Settings::shared().setUpdateAutomaticChecks(true);
    EXPECT_FALSE(card.automaticSwitch()->isChecked());
    click(*card.automaticSwitch());
    click(*card.checkButton());
    click(*card.updateButton());
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST(UpdatesCardTexts, VersionAndLastCheckFollowTheBuildAndTheLocale)
{
    BuildInfo::setBuildNumberForTesting(std::optional<QString>(QStringLiteral("214")));
    EXPECT_EQ(UpdatesCard::version(), BuildInfo::shortVersion() + " (214)");
    // An empty optional stands for a build without a number and is drawn as a dash, which differs
    // from the plain nullopt below that takes the override away.
    BuildInfo::setBuildNumberForTesting(std::optional<QString>());
    EXPECT_EQ(UpdatesCard::version(), BuildInfo::shortVersion() + " (—)");
    BuildInfo::setBuildNumberForTesting(std::nullopt);

    // 08:45 UTC on a winter day is 09:45 in Berlin (one hour ahead) and 03:45 in New York (five
    // hours behind), so each expected text proves the zone as well as the locale.
    const QDateTime when(QDate(2026, 12, 14), QTime(8, 45), Qt::UTC);
    const struct
    {
        std::optional<QDateTime> when;
        const char *locale;
        const char *zone;
        // The en_US text has a narrow no-break space, U+202F, before AM; an ordinary space there
        // would not compare equal.
        QString text;
    } cases[] = {
        {std::nullopt, "en_US", "UTC", "Not checked yet in this session."},
        {when, "en_US", "Europe/Berlin", QStringLiteral("Last checked Dec 14, 2026, 9:45\u202FAM.")},
        {when, "de_DE", "Europe/Berlin", "Last checked 14.12.2026, 09:45."},
        {when, "en_GB", "America/New_York", "Last checked 14 Dec 2026, 03:45."},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(
            UpdatesCard::checkSubtitle(c.when, QString::fromLatin1(c.locale), QString::fromLatin1(c.zone)), c.text)
            << c.locale;
    }
}

TEST_F(AdvancedPaneTest, TheCaptureSwitchIsDrawnOffAndDimmedSaysWhyAndReappliesStoredChanges)
{
    int applied = 0;
    int asked = 0;
    // Made over a directory without a managed install, so its disabledReason() can be recognised
    // on the page.
    AutoUpdater shellUpdater(home.path());
    SettingsActions::Handlers handlers;
    handlers.applyWindowSharing = [&] { ++applied; };
    handlers.autoUpdater = [&] {
        ++asked;
        return &shellUpdater;
    };
    // Must come before the pane is built, because the pane asks for the shell's updater while it
    // is being constructed.
    SettingsActions::set(handlers);
    AdvancedPane pane;
    EXPECT_EQ(asked, 1) << "the page shows the shell's updater";
    EXPECT_EQ(pane.updatesCard()->checkRow()->subtitle(), shellUpdater.disabledReason());
    EXPECT_EQ(applied, 0) << "not for the initial value";

    // The system cannot do it: the switch is drawn off and dimmed, whatever is stored, takes no
    // click, and the row says why instead of promising it.
    EXPECT_EQ(pane.hideRow()->subtitle(), AdvancedPane::kHideUnavailable);
    // The row's trailing widget may hold the switch or be the switch itself. findChild looks only
    // at descendants, so the second case needs the cast below.
    auto *control = pane.hideRow()->trailing()->findChild<PillSwitch *>();
    if (!control)
        control = qobject_cast<PillSwitch *>(pane.hideRow()->trailing());
    ASSERT_NE(control, nullptr);
    EXPECT_FALSE(control->isEnabled());
    EXPECT_FALSE(control->isChecked());
    click(*control);
    EXPECT_FALSE(Settings::shared().hideFromScreenRecording());
    EXPECT_EQ(applied, 0);
    // Searches each label of the page, not just this row, so that no text elsewhere promises the
    // hiding that the row says is unavailable.
    for (const QLabel *text : pane.findChildren<QLabel *>()) {
        EXPECT_FALSE(text->text().contains(QLatin1String("stays hidden"))) << text->text().toStdString();
        EXPECT_FALSE(text->text().contains(QLatin1String("Excludes the panel"))) << text->text().toStdString();
    }
    // A value written elsewhere (a hand edit of the preferences) still reaches the windows, and
    // the switch stays off.
    Settings::shared().setHideFromScreenRecording(true);
    // Read straight after the write: the stored change must be passed on at once, although the
    // switch that shows it is disabled.
    EXPECT_EQ(applied, 1);
    EXPECT_FALSE(control->isChecked());
    Settings::shared().setHideFromScreenRecording(false);
    EXPECT_EQ(applied, 2) << "other options leave the windows alone";
}

TEST_F(AdvancedPaneTest, WithoutAShellThePageMakesAnUpdaterOfItsOwn)
{
    // Goes on before the pane is built, since the reason expected below comes from an updater made
    // in render mode. No handlers are set here, so the page has to make that updater itself.
    ScopedRenderMode render;
    AdvancedPane pane;
    EXPECT_EQ(pane.updatesCard()->checkRow()->subtitle(), "Updates are off while Quillbeam draws pictures.");
    EXPECT_FALSE(pane.updatesCard()->checkButton()->isEnabled());
}

TEST_F(AdvancedPaneTest, PicturesWithoutAnUpdaterAndWithAnOffer)
{
    {
        // Confined to this block so that render mode is over before the real check below; while it
        // is on, updates are off and no offer could arrive.
        ScopedRenderMode render;
        renderSettingsView(SettingsPane::advanced, "settings-advanced-no-updater");
    }
    offer(QStringLiteral("1.1"));
    AutoUpdater updater(executableDir());
    ASSERT_TRUE(updater.updater());
    SettingsActions::Handlers handlers;
    // Hands the page this updater, so the picture shows the offer that the updater already holds.
    handlers.autoUpdater = [&] { return &updater; };
    SettingsActions::set(handlers);
    updater.checkNow();
    ASSERT_TRUE(waitUntil([&] { return !updater.updateAvailable().isEmpty(); }, kWaitMs));
    // Render mode returns only after the offer has come in, for the picture alone.
    ScopedRenderMode render;
    renderSettingsView(SettingsPane::advanced, "settings-advanced-offer");
}
