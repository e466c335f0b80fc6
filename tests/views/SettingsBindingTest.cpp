// Every page of the settings window shows what the store holds: each bound option changed
// through Settings from outside the page is read back from its control, and a disabled row
// is dimmed as a whole.
#include "BoundControl.h"
#include "SettingsPagesTeardown.h"
#include "SettingsViewPicture.h"
#include "ViewTesting.h"
#include "core/Defaults.h"
#include "core/DecimalText.h"
#include "platform/Platform.h"
#include "services/BatteryMonitor.h"
#include "services/CaffeinateController.h"
#include "services/CalendarController.h"
#include "services/CallController.h"
#include "services/FaceRecogniser.h"
#include "services/GlobalHotkey.h"
#include "services/HelperManager.h"
#include "services/MediaController.h"
#include "services/PermissionCenter.h"
#include "services/PresenceMonitor.h"
#include "services/Settings.h"
#include "services/TrayController.h"
#include "support/FakeHapticEngine.h"
#include "support/FakeHotKeyRegistrar.h"
#include "support/FakeLoginItem.h"
#include "support/FakePermissionPages.h"
#include "support/FakePermissionProbes.h"
#include "support/FakeServiceRegistrar.h"
#include "support/TestEnvironment.h"
#include "support/VirtualScheduler.h"
#include "views/kit/RowValue.h"
#include "views/kit/SettingsRow.h"
#include "views/settings/SettingsActions.h"

#include <QApplication>
#include <QJsonValue>
#include <QLabel>
#include <QSlider>
#include <gtest/gtest.h>

namespace {

// Builds real settings pages on faked platform services, a temporary home and virtual time, and
// compares what their controls show with the shared Settings store. The fixture installs the fakes
// and resets the store before a test body runs, then releases the pages before Platform lets go of
// the fakes. Tests create a page with makeSettingsView, find rows by their visible titles through
// rowTitled, and then either write to the store and read the page, or move the sliders and read
// the stored values. Later steps in a test see the values that earlier ones left in the store.
class SettingsBindingTest : public ::testing::Test
{
protected:
    // The members home and scheduler are constructed before this body runs, so the fakes and the
    // fresh Settings start out under the temporary home and virtual time. The store is reset last,
    // once the fakes are in place.
    SettingsBindingTest()
    {
        auto registrar = std::make_unique<FakeServiceRegistrar>();
        // The raw pointer has to be taken before the move, because the unique_ptr is empty
        // afterwards and Platform owns the object.
        m_registrar = registrar.get();
        Platform::shared().install<ServiceRegistrar>(std::move(registrar));
        Platform::shared().install<PermissionProbes>(std::make_unique<FakePermissionProbes>());
        Platform::shared().install<PermissionPages>(std::make_unique<FakePermissionPages>());
        Platform::shared().install<HotKeyRegistrar>(std::make_unique<FakeHotKeyRegistrar>());
        Platform::shared().install<LoginItem>(std::make_unique<FakeLoginItem>());
        // Haptic hardware, so its switch is live like the others.
        Platform::shared().install<HapticEngine>(std::make_unique<FakeHapticEngine>());
        Settings::resetSharedForTesting();
    }
    // The body runs before the members are destroyed, so pages and fakes are dropped while the
    // virtual scheduler and the temporary home still exist. Pages go before Platform is cleared,
    // as they are built on the services installed there.
    ~SettingsBindingTest() override
    {
        // This must come before clear(), which gives up the registrar that m_registrar points to.
        m_registrar->statusGate = {};
        releaseSettingsPages();
        Platform::shared().clear();
    }

    // Members are destroyed in reverse order, so the scheduler goes first and the home directory
    // outlives it.
    TemporaryHome home;
    ScopedVirtualScheduler scheduler;
    // Not owned: it is valid from the install in the constructor until Platform is cleared in the
    // destructor.
    FakeServiceRegistrar *m_registrar = nullptr;
};

// One row of a page together with the way to change its option and the value its control must then
// show. The test calls change and then expected with the same step, so the two functions have to
// agree on what a step means.
struct Bound
{
    // Serves both as the key for finding the row and as the label in failure messages, so it must
    // match the text on the page exactly.
    const char *title;
    std::function<void(Settings &, int step)> change; // two steps: away from the factory value, then back
    std::function<QVariant(int step)> expected;
};

// A switch: turned over twice, so each direction is seen.
Bound flag(const char *title, const bool &(Settings::*get)() const, void (Settings::*set)(bool))
{
    // The step is ignored, since the setter gets the opposite of the current value: an option that
    // starts true goes to false and then back to true, whatever its factory value is. The expected
    // value is read from the store after the change, so the page is compared with the store
    // itself.
    return {title, [get, set](Settings &s, int) { (s.*set)(!(s.*get)()); },
        [get](int) { return QVariant((Settings::shared().*get)()); }};
}

} // namespace

// The view is built before its options change, so a value can be right only if the existing page
// follows the store. Options are changed one after another in one shared store, and a numeric or
// choice entry leaves its second value behind for the entries after it.
TEST_F(SettingsBindingTest, EveryBoundControlOfEveryPageShowsAnOptionChangedFromOutside)
{
    using S = Settings;
    // Makes an entry for a numeric option: step 0 stores a and step 1 stores b. The read function
    // turns the stored number into what the control reports, which is either the number itself or
    // a slider position.
    const auto number = [](const char *title, std::function<void(S &, double)> set, double a, double b,
                            std::function<QVariant(double)> read) {
        // Everything is captured by value because the entry outlives the parameters of this call.
        return Bound {title, [set, a, b](S &s, int step) { set(s, step == 0 ? a : b); },
            [read, a, b](int step) { return read(step == 0 ? a : b); }};
    };
    const auto same = [](double v) { return QVariant(v); };
    // Converts a value into a slider position counted in steps from the minimum. A hover delay of
    // 0.45 with minimum 0 and step 0.05 gives position 9, and a height of 180 with minimum 110 and
    // step 1 gives 70. Rounding matters because such a quotient can land just below the whole
    // number, and int() alone would cut it down to the position before.
    const auto position = [](double minimum, double step) {
        return [minimum, step](double v) { return QVariant(int(std::lround((v - minimum) / step))); };
    };
    // Makes an entry for a control that reports the chosen value itself, so a and b are both what
    // is stored and what is expected. The setter passed in unwraps the QVariant to the type its
    // option takes.
    const auto choice = [](const char *title, std::function<void(S &, const QVariant &)> set, QVariant a, QVariant b) {
        return Bound {title, [set, a, b](S &s, int step) { set(s, step == 0 ? a : b); },
            [a, b](int step) { return step == 0 ? a : b; }};
    };
    // The minimum and step given to position must match those of the slider on the page; changing
    // a slider's range there means changing its entry here.
    const struct
    {
        SettingsPane pane;
        QList<Bound> bound;
    } pages[] = {
        {SettingsPane::general,
            {flag("Open on Hover", &S::openOnHover, &S::setOpenOnHover),
                flag("Haptic Feedback", &S::hapticFeedback, &S::setHapticFeedback),
                flag("Show Tray Icon", &S::showMenuBarIcon, &S::setShowMenuBarIcon),
                flag("Show on All Displays", &S::showOnAllScreens, &S::setShowOnAllScreens),
                flag("Enable Gestures", &S::gesturesEnabled, &S::setGesturesEnabled),
                flag("Swipe Down to Open, Up to Close", &S::verticalGesture, &S::setVerticalGesture),
                flag("Change Media with Horizontal Gestures", &S::horizontalGesture, &S::setHorizontalGesture),
                flag("Swap the Sideways Direction", &S::invertHorizontalGesture, &S::setInvertHorizontalGesture),
                number(
                    "Hover Delay", [](S &s, double v) { s.setHoverDelay(v); }, 0.45, 0.1, position(0, 0.05)),
                number(
                    "Width", [](S &s, double v) { s.setNotchWidthAdjustment(v); }, 7, -3, same),
                number(
                    "Height", [](S &s, double v) { s.setNotchHeightAdjustment(v); }, -4, 2, same),
                number(
                    "Height When Open", [](S &s, double v) { s.setNookHeight(v); }, 180, 120, position(110, 1))}},
        {SettingsPane::appearance,
            {flag("Always Show Tabs", &S::alwaysShowTabs, &S::setAlwaysShowTabs),
                flag("Show Settings Icon in Notch", &S::showSettingsIconInNotch, &S::setShowSettingsIconInNotch),
                flag("Dividers Between Widgets", &S::showDividers, &S::setShowDividers),
                flag("Glass", &S::liquidGlass, &S::setLiquidGlass),
                flag("Tint with Album Art", &S::albumArtTint, &S::setAlbumArtTint),
                flag("Animate the Bars on the Closed Notch", &S::animateClosedVisualiser,
                    &S::setAnimateClosedVisualiser)}},
        {SettingsPane::media,
            {choice(
                 "Read Now Playing From", [](S &s, const QVariant &v) { s.setPreferredMediaSource(v.toString()); },
                 QStringLiteral("spotify"), QStringLiteral("system")),
                flag("Show on Track Change", &S::musicLiveActivity, &S::setMusicLiveActivity),
                choice(
                    "Show For", [](S &s, const QVariant &v) { s.setActivityDuration(v.toDouble()); }, 5.0, 2.0)}},
        {SettingsPane::calendar,
            {flag("Show the Calendar Widget", &S::showCalendar, &S::setShowCalendar),
                number(
                    "Days Across the Top", [](S &s, double v) { s.setCalendarDaysShown(qint64(v)); }, 14, 5, same),
                flag("Show Today's Past Events", &S::calendarShowPastEvents, &S::setCalendarShowPastEvents),
                flag("Show All-Day Events", &S::calendarShowAllDay, &S::setCalendarShowAllDay)}},
        {SettingsPane::huds,
            {flag("Volume", &S::volumeLiveActivity, &S::setVolumeLiveActivity),
                flag("Incoming Calls", &S::callLiveActivity, &S::setCallLiveActivity),
                flag("Hide the Built-In Volume Popup", &S::hideSystemHUD, &S::setHideSystemHUD)}},
        {SettingsPane::battery,
            {flag("Show a Charge Indicator on the Notch", &S::showBatteryIndicator, &S::setShowBatteryIndicator),
                flag("Show the Percentage", &S::showBatteryPercentage, &S::setShowBatteryPercentage),
                flag("Show a Glimpse When the Power Source Changes", &S::batteryLiveActivity,
                    &S::setBatteryLiveActivity)}},
        {SettingsPane::tray,
            {flag("Show a Glimpse When Files Are Added", &S::fileDropLiveActivity, &S::setFileDropLiveActivity)}},
        {SettingsPane::snapping,
            {flag("Show Layouts When a Window Is Dragged to the Notch", &S::windowSnapping, &S::setWindowSnapping),
                number(
                    "Gap Between Windows", [](S &s, double v) { s.setSnapGap(v); }, 10, 0, position(0, 2))}},
        {SettingsPane::presence,
            {flag("Lock When You Walk Away", &S::presenceLock, &S::setPresenceLock),
                number(
                    "Idle Time Before Checking", [](S &s, double v) { s.setPresenceIdleSeconds(v); }, 60, 25,
                    position(10, 5)),
                choice(
                    "Checks Before Locking", [](S &s, const QVariant &v) { s.setPresenceMisses(v.toInt()); }, 4, 1),
                flag("Reject Photos and Screens", &S::spoofDetection, &S::setSpoofDetection),
                flag("Require a 3D Face to Unlock", &S::requireDepth, &S::setRequireDepth),
                number(
                    "Pause the Camera For", [](S &s, double v) { s.setSpoofLockSeconds(v); }, 40, 15, position(5, 5)),
                number(
                    "Stop Looking After", [](S &s, double v) { s.setNoMatchTimeout(v); }, 90, 30, position(10, 10)),
                flag("Unlock When It Recognises Me", &S::faceUnlockEnabled, &S::setFaceUnlockEnabled)}},
    };
    for (const auto &page : pages) {
        // A single view serves the whole list of its page and is destroyed before the next page is
        // built.
        const std::unique_ptr<QWidget> made = makeSettingsView(page.pane);
        QWidget &view = *made;
        for (const Bound &bound : page.bound) {
            // Puts the pane and the row title into any failure below, which would otherwise show
            // just the two values.
            SCOPED_TRACE(page.pane.title().toStdString() + " / " + bound.title);
            // Fatal, so a renamed or removed row ends the test here with its title instead of
            // going on to read a control that does not exist.
            ASSERT_NE(rowTitled(view, QString::fromUtf8(bound.title)), nullptr);
            // The steps must run in this order, because a switch entry depends on the value left
            // by the step before.
            for (int step : {0, 1}) {
                bound.change(Settings::shared(), step);
                EXPECT_EQ(shownBy(view, QString::fromUtf8(bound.title)), bound.expected(step)) << "step " << step;
            }
        }
    }
}

// Moves each slider through its whole range and scans the store after every move. Computing a
// value as minimum plus position times step can leave binary noise, as 3 × 0.05 gives
// 0.15000000000000002, and such a number must not reach the store.
TEST_F(SettingsBindingTest, EverySliderStoresTheNumberItShowsWithoutTrailingDigits)
{
    // The finest slider step has four decimals; a stored number with more is a sum's noise.
    const auto noisy = [] {
        // Collects offending entries as key=number. The whole store is scanned, so the test needs
        // no table of which slider writes which key.
        QStringList found;
        const Defaults &stored = Defaults::standard();
        for (const QString &key : stored.storedKeys()) {
            const QJsonValue value = stored.storedValue(key);
            // Switches and text options are stored as other JSON types and have no decimals to
            // check.
            if (!value.isDouble())
                continue;
            const QString text = DecimalText::shortest(value.toDouble());
            // The index is -1 for a whole number, which then passes. For "0.0625" the size is 6
            // and the point is at 1, so 6 - 1 - 1 = 4 decimals are still allowed, while a fifth is
            // reported. An exponent is reported outright, because the digits after the point no
            // longer tell how fine the number is.
            const qsizetype point = text.indexOf(QLatin1Char('.'));
            if (text.contains(QLatin1Char('e')) || (point >= 0 && text.size() - point - 1 > 4))
                found << key + QLatin1Char('=') + text;
        }
        return found;
    };
    int sliders = 0;
    for (SettingsPane pane : SettingsPane::allCases()) {
        const std::unique_ptr<QWidget> made = makeSettingsView(pane);
        for (QSlider *slider : made->findChildren<QSlider *>()) {
            ++sliders;
            for (int position = slider->minimum(); position <= slider->maximum(); ++position) {
                // QSlider signals a change only when the value differs, so setting the position it
                // already holds triggers no write.
                slider->setValue(position);
                const QStringList found = noisy();
                // Fatal, because a noisy number stays in the store and would be reported again at
                // the positions that follow.
                ASSERT_TRUE(found.isEmpty()) << pane.title().toStdString() << " at " << position << ": "
                                             << found.join(QLatin1Char(' ')).toStdString();
            }
        }
    }
    // Without this the test would pass with nothing checked if the pages held no QSlider.
    EXPECT_GT(sliders, 0) << "no slider was found to move";
}

// The labels are stored as modifier symbols and the rows must spell them out, joined by plus
// signs. They are set after the page is built, so the rows also have to follow a change.
TEST_F(SettingsBindingTest, TheShortcutsPageShowsTheRegisteredHotKeysInWords)
{
    const std::unique_ptr<QWidget> made = makeSettingsView(SettingsPane::shortcuts);
    QWidget &view = *made;
    Settings &settings = Settings::shared();
    settings.setSnapHotKeyLabel(QStringLiteral("\u2303\u2325L"));
    settings.setCircleSearchHotKeyLabel(QStringLiteral("\u21e7\u23183"));
    // A missing row gives an empty text, so the comparison below fails with a readable message.
    const auto value = [&](const char *title) {
        SettingsRow *found = rowTitled(view, QString::fromLatin1(title));
        return found ? qobject_cast<RowValue *>(found->trailing())->text() : QString();
    };
    EXPECT_EQ(value("Snap Layouts for the Front Window"), QStringLiteral("Ctrl+Alt+L"));
    EXPECT_EQ(value("Circle to Search"), QStringLiteral("Shift+Super+3"));
    EXPECT_TRUE(rowTitled(view, "Snap Layouts for the Front Window")->subtitle().contains("Window Snapping"));
    for (QLabel *label : view.findChildren<QLabel *>())
        EXPECT_FALSE(label->text().contains("not built yet", Qt::CaseInsensitive)) << label->text().toStdString();
}

// Compares pictures of one row taken while enabled, disabled and enabled again. The row is
// switched through the option it depends on and not by calling setEnabled, so the link between the
// two is tested as well.
TEST_F(SettingsBindingTest, ADisabledRowIsDimmedWholeTheSameWayOnEveryPage)
{
    const struct
    {
        SettingsPane pane;
        const char *title;
        // Sets the governing option, which belongs to another row: "Hover Delay", for example, is
        // live only while opening on hover is on.
        std::function<void(Settings &, bool enabled)> enable;
    } cases[] = {
        {SettingsPane::media, "Show For", [](Settings &s, bool on) { s.setMusicLiveActivity(on); }},
        {SettingsPane::general, "Hover Delay", [](Settings &s, bool on) { s.setOpenOnHover(on); }},
        {SettingsPane::battery, "Show the Percentage", [](Settings &s, bool on) { s.setShowBatteryIndicator(on); }},
        {SettingsPane::snapping, "Gap Between Windows", [](Settings &s, bool on) { s.setWindowSnapping(on); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.title);
        const std::unique_ptr<QWidget> made = makeSettingsView(c.pane);
        QWidget &view = *made;
        showOffscreen(view);
        SettingsRow *found = rowTitled(view, QString::fromLatin1(c.title));
        ASSERT_NE(found, nullptr);
        // Pending events are handled first, so that layout and repaints caused by the option
        // change are in the picture.
        const auto picture = [&] {
            QApplication::processEvents();
            // Twice the row's size with a pixel ratio of 2, so the row fills the image, and the
            // coordinates used with pixel() below are device pixels.
            QImage image(found->size() * 2, QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(2);
            image.fill(Qt::black);
            // Leaving out DrawWindowBackground keeps the black fill behind the row, so the
            // brightness measured comes from what the row and its children paint.
            found->render(&image, {}, {}, QWidget::DrawChildren);
            return image;
        };
        // Set explicitly, so the reference picture does not depend on the factory value of the
        // option.
        c.enable(Settings::shared(), true);
        ASSERT_TRUE(found->isEnabled());
        const QImage enabled = picture();
        c.enable(Settings::shared(), false);
        ASSERT_FALSE(found->isEnabled());
        const QImage disabled = picture();

        // The title's and the control's brightest pixels both fade.
        const auto brightest = [](const QImage &image, QRect area) {
            // Gray levels run from 0 to 255. The brightest pixel stands for the text or control,
            // since the black around it cannot raise the maximum.
            int best = 0;
            // QRect::bottom() and right() name the last row and column inside the rectangle, hence
            // the inclusive loops.
            for (int y = area.top(); y <= area.bottom(); ++y) {
                for (int x = area.left(); x <= area.right(); ++x)
                    best = std::max(best, qGray(image.pixel(x, y)));
            }
            return best;
        };
        // The image is twice as wide as the row, so half equals the row's width in points and
        // splits the row at its middle, with the title on the left and the control on the right.
        const int half = enabled.width() / 2;
        const QRect texts(0, 0, half, enabled.height());
        const QRect controls(half, 0, enabled.width() - half, enabled.height());
        // If the brightest title pixel is 255 when enabled, it must stay below 153 when disabled;
        // a control at 255 must stay below about 191.
        EXPECT_LT(brightest(disabled, texts), brightest(enabled, texts) * 0.6) << "the title dims";
        EXPECT_LT(brightest(disabled, controls), brightest(enabled, controls) * 0.75) << "the control dims";
        // The comparison is of whole images, so any trace of the fade left behind fails the test.
        c.enable(Settings::shared(), true);
        EXPECT_EQ(picture(), enabled) << "and comes back as it was";
    }
}
