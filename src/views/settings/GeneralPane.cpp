/*
 * Builds a settings page of six cards whose rows tie controls to stored settings or actions, and
 * formats the short texts shown there. Most controls get a pair of small functions, one reading
 * the shared Settings object and one writing to it, so the page keeps no values of its own. What
 * follows from a setting (readouts, footers, dimmed rows) is recomputed in one handler, registered
 * last in the constructor because it uses widgets created throughout it. The Keep Computer Awake
 * switch works differently: its state lives in CaffeinateController and is mirrored by a function
 * of its own.
 */
#include "views/settings/GeneralPane.h"

#include "core/DecimalText.h"
#include "core/SystemColours.h"
#include "services/CaffeinateController.h"
#include "services/Haptics.h"
#include "services/Settings.h"
#include "views/kit/KitLabel.h"
#include "views/kit/PillSwitch.h"
#include "views/kit/RowValue.h"
#include "views/kit/SettingsCard.h"
#include "views/kit/SettingsCardGroup.h"
#include "views/kit/SettingsRow.h"
#include "views/kit/Skin.h"
#include "views/kit/StyledButton.h"
#include "views/kit/Typeface.h"
#include "views/settings/PaneBuilding.h"
#include "views/settings/SettingsActions.h"

#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>
#include <cmath>

using namespace PaneBuilding;
using Option = Settings::Option;

namespace {

// Written by the Use Default button and compared by the change handler, which dims that button's
// row when the stored height equals it. The comparison is exact, which works because a double
// holds 137 without rounding.
constexpr double kDefaultDeskHeight = 137;
constexpr auto kNoHapticHardware = "Not available on this system: no haptic hardware.";

// "%.2f" and friends without the C library's locale.
QString fixed(double value, int decimals)
{
    // Pads with zeros as well as rounding, so 0.5 with two decimals gives "0.50".
    return QString::number(value, 'f', decimals);
}

void run(const std::function<void()> &action)
{
    // Calling an empty std::function throws std::bad_function_call, so with no action installed
    // the click does nothing instead.
    if (action)
        action();
}

} // namespace

QString GeneralPane::delayText(double seconds)
{
    // Two decimals keep close delays apart: 0.05 and 0.10 would both read 0.1 with one.
    return fixed(seconds, 2) + QLatin1Char('s');
}

QString GeneralPane::adjustmentText(double points)
{
    if (points == 0)
        return QStringLiteral("Measured");
    const QString number = fixed(points, 0);
    // Only a positive value needs a sign added; a negative one brings its own from the conversion,
    // so -3 becomes "-3 pt".
    return (points > 0 ? QStringLiteral("+") : QString()) + number + QStringLiteral(" pt");
}

QString GeneralPane::deskHeightText(double points)
{
    // Must come before the cast below, because converting NaN or an infinity to an integer is
    // undefined in C++. Finite values lose their fraction without rounding: 137.9 reads "137pt".
    if (!std::isfinite(points))
        return QStringLiteral("\u2014");
    return QString::number(qint64(std::trunc(points))) + QStringLiteral("pt");
}

QString GeneralPane::swipeCaption(bool enabled, bool horizontal, bool inverted)
{
    // The checks go from the broadest switch to the narrowest and the first match wins. With
    // gestures off the other two arguments have no effect, and with sideways swipes off the
    // direction is not looked at.
    if (!enabled)
        return QStringLiteral("Two-finger swipes on the trackpad, while the pointer is over the notch.");
    if (!horizontal)
        return QStringLiteral("Sideways swipes are off, so only up and down do anything.");
    if (!inverted)
        return QStringLiteral("Swipe left for the next track, right for the previous.");
    return QStringLiteral("Swipe left for the previous track, right for the next.");
}

QString GeneralPane::systemFooter(bool menuBarIcon)
{
    return menuBarIcon
        ? QStringLiteral("Quillbeam has no taskbar icon. It lives in the system tray and on your notch.")
        : QStringLiteral("With the tray icon hidden, the notch itself is the only way in. Its gear opens this window.");
}

GeneralPane::GeneralPane(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    // The functions below capture this by reference and run long after the constructor returns.
    // That works because it names the shared object, not a local one.
    Settings &settings = Settings::shared();

    auto *permissions = new SettingsCard(QStringLiteral("Permissions"), {},
        QStringLiteral("One list of every permission Quillbeam can use, what each one unlocks, and a button to ask. A "
                       "tick appears as each one is granted."));
    StyledButton *checklist = filledButton(QStringLiteral("Open Checklist"), Skin::accent());
    // The handler is looked up at the moment of the click, so one installed after this page was
    // built still takes effect.
    connect(
        checklist, &QAbstractButton::clicked, this, [] { run(SettingsActions::handlers().showPermissionsChecklist); });
    permissions->addRow(new SettingsRow(
        QStringLiteral("checklist"), Skin::accent(), QStringLiteral("Review Permissions"), {}, checklist));

    auto *behaviour = new SettingsCard(QStringLiteral("Behaviour"));
    behaviour->addRow(
        new SettingsRow(QStringLiteral("cursorarrow.rays"), QColor(SystemColour::blue), QStringLiteral("Open on Hover"),
            QStringLiteral("No click needed. The notch opens once the pointer rests on it."),
            boolSwitch(
                this, [&settings] { return settings.openOnHover(); },
                [&settings](bool on) { settings.setOpenOnHover(on); })));
    // Gets its text from the change handler, not from the slider beside it, so the readout follows
    // the stored delay whatever changed it.
    RowValue *delay = value(46);
    QSlider *delaySlider = slider(
        0, 0.6, 0.05, 150, [&settings] { return settings.hoverDelay(); },
        [&settings](double seconds) { settings.setHoverDelay(seconds); }, this);
    auto *delayRow = new SettingsRow(QString(), Skin::accent(), QStringLiteral("Hover Delay"),
        QStringLiteral("How long the pointer has to rest before the notch opens."),
        sideBySide({delaySlider, delay}, 10));
    behaviour->addRow(delayRow);
    // Linux desktops have no haptic hardware: there the switch shows off, dimmed, with the reason
    // as the row's subtitle, and the stored choice is kept for a system that has some.
    const bool haptics = Haptics::isAvailable();
    // The getter joins hardware and setting: without hardware a stored true still reads as off,
    // and nothing is written to show that.
    PillSwitch *hapticSwitch = boolSwitch(
        this, [&settings, haptics] { return haptics && settings.hapticFeedback(); },
        [&settings](bool on) { settings.setHapticFeedback(on); });
    auto *hapticRow = new SettingsRow(QStringLiteral("hand.tap.fill"), QColor(SystemColour::orange),
        QStringLiteral("Haptic Feedback"),
        haptics ? QStringLiteral("Taps felt through a trackpad that can make them. A mouse feels nothing.")
                : QString::fromLatin1(kNoHapticHardware),
        hapticSwitch);
    hapticRow->setEnabled(haptics);
    behaviour->addRow(hapticRow);
    StyledButton *tick = quietButton(QStringLiteral("Tick"), Skin::label());
    StyledButton *thud = quietButton(QStringLiteral("Thud"), Skin::label());
    StyledButton *done = quietButton(QStringLiteral("Done"), Skin::label());
    // The three slots do not check the haptic setting themselves. The change handler dims their
    // row while the setting is off.
    connect(tick, &QAbstractButton::clicked, this, [] { Haptics::alignment(); });
    connect(thud, &QAbstractButton::clicked, this, [] { Haptics::levelChange(); });
    connect(done, &QAbstractButton::clicked, this, [] { Haptics::done(); });
    // Linux desktops have no haptic hardware; the row says so rather than seeming broken.
    auto *testRow = new SettingsRow(QString(), Skin::accent(), QStringLiteral("Test the Feedback"),
        haptics ? QString() : QString::fromLatin1(kNoHapticHardware), sideBySide({tick, thud, done}, 6));
    behaviour->addRow(testRow);

    auto *system = new SettingsCard(QStringLiteral("System"), {}, systemFooter(settings.showMenuBarIcon()));
    system->addRow(new SettingsRow(QString(), Skin::accent(), QStringLiteral("Show Tray Icon"),
        QStringLiteral("Put a Quillbeam icon in the system tray."),
        boolSwitch(
            this, [&settings] { return settings.showMenuBarIcon(); },
            [&settings](bool on) { settings.setShowMenuBarIcon(on); })));
    // The store puts the switch back after a refused change; the reason stays until the next one.
    PillSwitch *loginSwitch = boolSwitch(
        this, [&settings] { return settings.launchAtLogin(); },
        [&settings](bool on) { settings.setLaunchAtLogin(on); });
    // Yields two widgets: the one that goes into the row, and a label for the message. The change
    // handler fills the label from lastLoginItemError() and hides it while that is empty.
    const Reasoned login = withReason(loginSwitch);
    KitLabel *loginReason = login.reason;
    system->addRow(new SettingsRow(QString(), Skin::accent(), QStringLiteral("Launch at Login"),
        QStringLiteral("Start Quillbeam automatically when you log in to your computer."), login.trailing));
    system->addRow(new SettingsRow(QString(), Skin::accent(), QStringLiteral("Show on All Displays"),
        QStringLiteral("Put a notch on every connected screen, not just the built-in one."),
        boolSwitch(
            this, [&settings] { return settings.showOnAllScreens(); },
            [&settings](bool on) { settings.setShowOnAllScreens(on); })));
    CaffeinateController &caffeinate = CaffeinateController::shared();
    // Made directly, not through boolSwitch(), because its state comes from a controller that can
    // refuse the change and not from Settings.
    auto *awake = new PillSwitch(caffeinate.isActive());
    // The switch always shows the controller: a refused inhibitor leaves it off, with the reason.
    const Reasoned awakeReasoned = withReason(awake);
    KitLabel *awakeReason = awakeReasoned.reason;
    const auto showAwake = [awake, awakeReason, &caffeinate] {
        // setChecked() emits toggled when the state changes, and the slot below answers toggled
        // with caffeinate.toggle(). Without the blocker, merely showing a new state would flip the
        // controller again.
        const QSignalBlocker block(awake);
        awake->setChecked(caffeinate.isActive());
        awakeReason->setText(caffeinate.refusal());
        awakeReason->setVisible(!caffeinate.refusal().isEmpty());
    };
    connect(awake, &QAbstractButton::toggled, this, [showAwake, &caffeinate](bool) {
        // The slot ignores its bool, lets the controller flip its own state and reads the result
        // back. If switching on is refused, the click has already checked the switch while
        // isActive() is still false, so showAwake() unchecks it and shows the reason. The direct
        // call matters because a state that did not change may send no signal.
        caffeinate.toggle();
        showAwake();
    });
    // Picks up changes made outside this page. With the switch as context object, the connection
    // ends when the switch is destroyed, so its pointer is not used afterwards.
    connect(&caffeinate, &CaffeinateController::isActiveChanged, awake, showAwake);
    showAwake();
    system->addRow(new SettingsRow(QString(), Skin::accent(), QStringLiteral("Keep Computer Awake"),
        QStringLiteral(
            "Prevents sleep while it's on, though the display can still dim on its own. Also in the tray icon's menu."),
        awakeReasoned.trailing));

    auto *sizing = new SettingsCard(QStringLiteral("Notch Sizing"),
        QStringLiteral(
            "Quillbeam measures your notch on launch. If the closed panel doesn't sit flush, nudge it here."));
    sizing->addRow(new SettingsRow(QString(), Skin::accent(), QStringLiteral("Width"), QString(),
        stepper(
            -40, 40, 1, 76, 6, [&settings] { return settings.notchWidthAdjustment(); },
            [&settings](double v) { settings.setNotchWidthAdjustment(v); }, this, adjustmentText)));
    sizing->addRow(new SettingsRow(QString(), Skin::accent(), QStringLiteral("Height"), QString(),
        stepper(
            -12, 12, 1, 76, 6, [&settings] { return settings.notchHeightAdjustment(); },
            [&settings](double v) { settings.setNotchHeightAdjustment(v); }, this, adjustmentText)));
    StyledButton *measured = quietButton(QStringLiteral("Use Measured Size"), Skin::label());
    // Zero means no correction, which adjustmentText() shows as "Measured". These are two separate
    // writes, so the change handler may run between them with only the width reset; it reads both
    // values each time, so the row ends up right.
    connect(measured, &QAbstractButton::clicked, this, [&settings] {
        settings.setNotchWidthAdjustment(0);
        settings.setNotchHeightAdjustment(0);
    });
    auto *measuredRow = new SettingsRow(QString(), Skin::accent(), QStringLiteral("Adjustments"), QString(), measured);
    sizing->addRow(measuredRow);

    auto *desk = new SettingsCard(QStringLiteral("Desk"), {},
        QStringLiteral(
            "How deep the panel hangs when you open it. Every widget sizes itself from the room it is given, "
            "so a taller Desk makes the mirror, the calendar and the lists larger rather than just adding "
            "empty space."));
    RowValue *deskHeight = value(48);
    desk->addRow(new SettingsRow(QString(), Skin::accent(), QStringLiteral("Height When Open"), {},
        sideBySide({slider(
                        110, 220, 1, 180, [&settings] { return settings.nookHeight(); },
                        [&settings](double v) { settings.setNookHeight(v); }, this),
                       deskHeight},
            10)));
    StyledButton *deskDefault = quietButton(QStringLiteral("Use Default"), Skin::label());
    connect(deskDefault, &QAbstractButton::clicked, this, [&settings] { settings.setNookHeight(kDefaultDeskHeight); });
    auto *deskDefaultRow = new SettingsRow(QString(), Skin::accent(), QStringLiteral("Size"), QString(), deskDefault);
    desk->addRow(deskDefaultRow);

    // The blank footer is a placeholder. The real one depends on three settings and is written by
    // the change handler through swipeCaption().
    auto *gestures = new SettingsCard(QStringLiteral("Gestures"), {}, QStringLiteral(" "));
    gestures->addRow(new SettingsRow(QStringLiteral("hand.draw.fill"), QColor(SystemColour::green),
        QStringLiteral("Enable Gestures"),
        QStringLiteral("Two-finger swipes on the trackpad, while the pointer is over the notch."),
        boolSwitch(
            this, [&settings] { return settings.gesturesEnabled(); },
            [&settings](bool on) { settings.setGesturesEnabled(on); })));
    // These rows mean nothing without gestures, so they share a group that the change handler can
    // dim with one call.
    SettingsCardGroup *gestureRows = gestures->addGroup(settings.gesturesEnabled());
    gestureRows->addRow(
        new SettingsRow(QString(), Skin::accent(), QStringLiteral("Swipe Down to Open, Up to Close"), {},
            boolSwitch(
                this, [&settings] { return settings.verticalGesture(); },
                [&settings](bool on) { settings.setVerticalGesture(on); })));
    gestureRows->addRow(
        new SettingsRow(QString(), Skin::accent(), QStringLiteral("Change Media with Horizontal Gestures"), {},
            boolSwitch(
                this, [&settings] { return settings.horizontalGesture(); },
                [&settings](bool on) { settings.setHorizontalGesture(on); })));
    auto *swapRow = new SettingsRow(QString(), Skin::accent(), QStringLiteral("Swap the Sideways Direction"), {},
        boolSwitch(
            this, [&settings] { return settings.invertHorizontalGesture(); },
            [&settings](bool on) { settings.setInvertHorizontalGesture(on); }));
    gestureRows->addRow(swapRow);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(column({permissions, behaviour, system, sizing, desk, gestures}));

    // Widget pointers are copied, since the constructor's local variables are gone when this runs.
    // It does not ask which setting changed but recomputes everything, so a new dependent row
    // needs its line here.
    onSettingsChange(this, [=, &settings] {
        delay->setText(delayText(settings.hoverDelay()));
        delayRow->setEnabled(settings.openOnHover());
        testRow->setEnabled(haptics && settings.hapticFeedback());
        // One nonzero value is enough: width 0 with height -2 still leaves something to reset.
        measuredRow->setEnabled(settings.notchWidthAdjustment() != 0 || settings.notchHeightAdjustment() != 0);
        deskHeight->setText(deskHeightText(settings.nookHeight()));
        deskDefaultRow->setEnabled(settings.nookHeight() != kDefaultDeskHeight);
        gestureRows->setEnabled(settings.gesturesEnabled());
        // Narrower than its group: with gestures on and horizontal swipes off, the group is
        // enabled but this row stays dimmed, as there is no sideways direction to swap.
        swapRow->setEnabled(settings.gesturesEnabled() && settings.horizontalGesture());
        system->setFooter(systemFooter(settings.showMenuBarIcon()));
        gestures->setFooter(
            swipeCaption(settings.gesturesEnabled(), settings.horizontalGesture(), settings.invertHorizontalGesture()));
        loginReason->setText(settings.lastLoginItemError());
        loginReason->setVisible(!settings.lastLoginItemError().isEmpty());
    });
}
