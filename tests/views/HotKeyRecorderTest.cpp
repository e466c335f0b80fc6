// Recording a global shortcut, its stored form on any keyboard layout, and the Linux
// backend's grabs and honest refusal.
#include "ViewTesting.h"
#include "platform/HotKeyCodes.h"
#include "platform/HotKeyRegistrar.h"
#include "support/FakeHotKeyRegistrar.h"
#include "support/TestEnvironment.h"
#include "support/Wait.h"
#include "support/XvfbSession.h"
#include "views/kit/HotKeyRecorderButton.h"
#include "views/kit/SettingsRow.h"
#include "views/kit/Skin.h"
#include "views/kit/StyledButton.h"

#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <map>

namespace {

// An X11 keycode is the evdev code plus 8. The tables below hold evdev codes, so S (31) is sent as
// 39, the keycode that HotKeyCodes turns into stored code 1.
constexpr quint32 kX11Offset = 8;

// The recorder as the trailing control of a settings row, under a text field.
struct Recorder
{
    // Declared before the window because members are destroyed in reverse order: the button inside
    // the window was handed a reference to this registrar, which therefore has to outlive it.
    FakeHotKeyRegistrar registrar;
    QWidget window;
    QLineEdit *field;
    SettingsRow *row;
    HotKeyRecorderButton *button;

    Recorder()
    {
        auto *layout = new QVBoxLayout(&window);
        field = new QLineEdit;
        layout->addWidget(field);
        // Starts with code 1 and mask 0x1000 | 0x800 = 6144, Control plus Option. Building the
        // button registers nothing, which is why tests that store no new key can expect zero
        // attempts.
        button = new HotKeyRecorderButton(HotKeyId::WindowSnap, 1, 0x1000 | 0x800, QStringLiteral("⌃⌥S"), registrar);
        row = new SettingsRow(QStringLiteral("keyboard"), Skin::accent(), QStringLiteral("Snap shortcut"),
            QStringLiteral("Opens the snapping layouts."), button);
        layout->addWidget(row);
        layout->addStretch();
        window.resize(420, 160);
        showOffscreen(window);
    }
};

// Searches all descendants and returns the first label whose text matches exactly, or null when
// there is none, so callers have to assert the result before they use it.
const QLabel *labelIn(const QWidget &parent, const QString &text)
{
    for (const QLabel *label : parent.findChildren<QLabel *>()) {
        if (label->text() == text)
            return label;
    }
    return nullptr;
}

struct Combination
{
    const char *name;
    int qtKey;
    Qt::KeyboardModifiers modifiers;
    // The raw evdev code, without the X11 offset; the test adds that when it sends the key.
    quint32 evdev;
    quint32 code;
    // Bits as the rows use them: 0x100 Command, 0x200 Shift, 0x800 Option, 0x1000 Control. Shift
    // with Command is 0x300 = 768, Control with Option 0x1800 = 6144.
    quint32 mask;
    const char16_t *label; // as stored
    const char *shown;
};

class RecordedCombinations : public ::testing::TestWithParam<Combination>
{
};

} // namespace

TEST_P(RecordedCombinations, AreStoredRegisteredAndLabelled)
{
    const Combination c = GetParam();
    Recorder recorder;
    int changed = 0;
    // Counts the signal, so that a combination stored twice, or stored without telling anyone,
    // fails as surely as a wrong one.
    QObject::connect(recorder.button, &HotKeyRecorderButton::hotKeyChanged, [&] { ++changed; });
    click(*recorder.button->button());
    ASSERT_TRUE(recorder.button->isRecording());
    EXPECT_EQ(recorder.button->title(), QStringLiteral("Press a key combination…"));
    // Sent to the text field and not to the button: the recorder has to take the key wherever it
    // is headed, and has to consume it, or it would also act on the field.
    sendKey(*recorder.field, c.qtKey, c.modifiers, c.evdev + kX11Offset);
    EXPECT_FALSE(recorder.button->isRecording());
    EXPECT_EQ(recorder.button->code(), int(c.code));
    EXPECT_EQ(recorder.button->modifiers(), int(c.mask));
    // The label is the stored form, in symbols; the title is the same shortcut in words. Both are
    // checked because only the label goes back into storage.
    EXPECT_EQ(recorder.button->label(), QString::fromUtf16(c.label));
    EXPECT_EQ(recorder.button->title(), QString::fromUtf8(c.shown));
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(recorder.registrar.registered(HotKeyId::WindowSnap), (HotKey {c.code, c.mask}));
    EXPECT_TRUE(recorder.field->text().isEmpty()) << "the combination was swallowed";
}

// In ShiftCommand2 the Qt key is the shifted character @, yet code 19 and the label 2 are
// expected: keycode 3 + 8 = 11 names the key itself, and Shift is already in the mask. ShiftA
// shows that Shift alone is enough to make a combination.
INSTANTIATE_TEST_SUITE_P(Keys, RecordedCombinations,
    ::testing::Values(Combination {"ControlOptionS", Qt::Key_S, Qt::ControlModifier | Qt::AltModifier, 31, 1, 6144,
                          u"⌃⌥S", "Ctrl+Alt+S"},
        Combination {
            "ShiftCommand2", Qt::Key_At, Qt::ShiftModifier | Qt::MetaModifier, 3, 19, 768, u"⇧⌘2", "Shift+Super+2"},
        Combination {"ShiftA", Qt::Key_A, Qt::ShiftModifier, 30, 0, 0x200, u"⇧A", "Shift+A"},
        Combination {"ControlF5", Qt::Key_F5, Qt::ControlModifier, 63, 96, 0x1000, u"⌃F5", "Ctrl+F5"},
        Combination {"OptionCommandLeft", Qt::Key_Left, Qt::AltModifier | Qt::MetaModifier, 105, 123, 0x900, u"⌥⌘←",
            "Alt+Super+←"}),
    [](const ::testing::TestParamInfo<Combination> &info) { return std::string(info.param.name); });

TEST(HotKeyRecorder, EscapeCancelsAndKeepsTheOldShortcut)
{
    // Escape has to cancel with Control held as well, although any other key with Control would be
    // taken as a new shortcut. Each pass gets a fresh recorder, so the first cannot influence the
    // second.
    for (Qt::KeyboardModifiers modifiers : {Qt::KeyboardModifiers(), Qt::KeyboardModifiers(Qt::ControlModifier)}) {
        Recorder recorder;
        EXPECT_EQ(recorder.button->button()->text(), QStringLiteral("Ctrl+Alt+S")) << "in words from the start";
        click(*recorder.button->button());
        sendKey(*recorder.field, Qt::Key_Escape, modifiers, 1 + kX11Offset);
        EXPECT_FALSE(recorder.button->isRecording());
        EXPECT_EQ(recorder.button->code(), 1);
        EXPECT_EQ(recorder.button->label(), QStringLiteral("⌃⌥S"));
        EXPECT_EQ(recorder.button->title(), QStringLiteral("Ctrl+Alt+S"));
        // Cancelling never reaches the registrar, so whatever was registered before is not
        // disturbed.
        EXPECT_EQ(recorder.registrar.attempts(), 0);
    }
}

TEST(HotKeyRecorder, PlainKeysAndLoneModifiersPassOnWhileItKeepsRecording)
{
    Recorder recorder;
    recorder.field->setFocus();
    click(*recorder.button->button());
    // The event carries the text "k" because a line edit inserts an event's text, not its key
    // code. A key without modifiers is no shortcut, so the recorder has to let it through to the
    // field.
    sendKey(*recorder.field, Qt::Key_K, Qt::NoModifier, 37 + kX11Offset, QStringLiteral("k"));
    EXPECT_EQ(recorder.field->text(), QStringLiteral("k")) << "typed into the focused field";
    // Pressing Control alone arrives with the Control modifier set, so the modifier mask is not
    // enough to tell a combination; the key itself has to be something other than a modifier.
    sendKey(*recorder.field, Qt::Key_Control, Qt::ControlModifier, 29 + kX11Offset);
    EXPECT_TRUE(recorder.button->isRecording());
    EXPECT_EQ(recorder.button->title(), QStringLiteral("Press a key combination…"));
    EXPECT_EQ(recorder.registrar.attempts(), 0);
}

TEST(HotKeyRecorder, ASecondClickOrLeavingThePaneStopsWithoutStoring)
{
    Recorder recorder;
    click(*recorder.button->button());
    // The button is a toggle: the first click starts the recording and the second ends it with
    // nothing stored.
    click(*recorder.button->button());
    EXPECT_FALSE(recorder.button->isRecording());

    click(*recorder.button->button());
    // Hiding the window has to end the recording too. Otherwise the next Control+S, sent below to
    // the field, would be captured by a control nobody can see.
    recorder.window.hide();
    EXPECT_FALSE(recorder.button->isRecording());
    sendKey(*recorder.field, Qt::Key_S, Qt::ControlModifier, 31 + kX11Offset);
    EXPECT_EQ(recorder.button->code(), 1);
    EXPECT_EQ(recorder.registrar.attempts(), 0) << "no key is captured any more";
}

TEST(HotKeyRecorder, AKeyThatCannotBeRegisteredLeavesTheOldOneAndSaysWhy)
{
    Recorder recorder;
    // Registers the old shortcut first, as the button does not do so itself. Without this, the
    // later check that it still answers would have nothing to find.
    ASSERT_TRUE(recorder.registrar.registerHotKey(HotKeyId::WindowSnap, {1, 6144}, nullptr));
    recorder.registrar.refuse({19, 768}, QStringLiteral("Another program holds this shortcut."));
    // The subtitle is measured before the refusal, so the checks after it can show that the
    // message took no width from the row's texts.
    const QLabel *subtitleBefore = labelIn(*recorder.row, QStringLiteral("Opens the snapping layouts."));
    ASSERT_TRUE(subtitleBefore);
    const int subtitleWidth = subtitleBefore->width();
    const int lineHeight = QFontMetrics(subtitleBefore->font()).height();
    EXPECT_LT(subtitleBefore->height(), 2 * lineHeight) << "one line";
    int changed = 0;
    QObject::connect(recorder.button, &HotKeyRecorderButton::hotKeyChanged, [&] { ++changed; });
    click(*recorder.button->button());
    sendKey(*recorder.field, Qt::Key_At, Qt::ShiftModifier | Qt::MetaModifier, 3 + kX11Offset);
    EXPECT_FALSE(recorder.button->isRecording());
    EXPECT_EQ(changed, 0);
    EXPECT_EQ(recorder.button->code(), 1);
    EXPECT_EQ(recorder.button->modifiers(), 6144);
    EXPECT_EQ(recorder.button->title(), QStringLiteral("Ctrl+Alt+S"));
    EXPECT_EQ(recorder.button->failure(),
        QStringLiteral("Shift+Super+2 could not be set: Another program holds this shortcut."));
    EXPECT_EQ(recorder.registrar.registered(HotKeyId::WindowSnap), (HotKey {1, 6144})) << "still answers";

    // The whole reason shows on its own line under the row, from the title to the far end;
    // the row's texts keep their width.
    settleWidgets();
    // The cast gives null both for a missing footnote and for one that is not a label; the
    // assertion below stops the test before either is used.
    const auto *message = qobject_cast<const QLabel *>(recorder.row->footnote());
    ASSERT_TRUE(message && message->isVisible());
    EXPECT_EQ(message->text(), recorder.button->failure());
    EXPECT_EQ(message, static_cast<const QLabel *>(recorder.button->message()));
    // The label's rectangle in the row's coordinates, the common ground for comparing it with the
    // title, the subtitle and the button, whose own positions are relative to their parents.
    const QRect inRow(message->mapTo(recorder.row, QPoint(0, 0)), message->size());
    EXPECT_TRUE(recorder.row->rect().contains(inRow)) << "inside the row";
    const QLabel *title = labelIn(*recorder.row, QStringLiteral("Snap shortcut"));
    const QLabel *subtitle = labelIn(*recorder.row, QStringLiteral("Opens the snapping layouts."));
    ASSERT_TRUE(title && subtitle);
    const QWidget *shortcut = recorder.button->button();
    for (const QWidget *above : {static_cast<const QWidget *>(subtitle), shortcut})
        EXPECT_GE(inRow.top(), above->mapTo(recorder.row, QPoint(0, above->height())).y()) << "under the row's line";
    EXPECT_EQ(inRow.left(), title->mapTo(recorder.row, QPoint(0, 0)).x());
    // QRect::right() is the last pixel inside, left + width - 1, hence the extra 1 beside the
    // padding.
    EXPECT_EQ(inRow.right(), recorder.row->width() - SettingsRow::kPaddingH - 1) << "to the far end";
    // A wrapped label that is given less than its height for this width would lose its last lines
    // without any error, so the height is compared with what the text needs.
    EXPECT_GE(message->height(), message->heightForWidth(message->width())) << "no line cut off";
    EXPECT_EQ(subtitle->width(), subtitleWidth) << "the subtitle keeps its width";
    EXPECT_LT(subtitle->heightForWidth(subtitle->width()), 2 * lineHeight) << "and its one line";
    EXPECT_GE(subtitle->height(), subtitle->heightForWidth(subtitle->width())) << "shown whole";
    renderToPng(recorder.window, QStringLiteral("hot-key-recorder-refused"), Skin::ground());

    click(*recorder.button->button());
    EXPECT_TRUE(recorder.button->failure().isEmpty()) << "a new recording clears the message";
}

TEST(HotKeyRecorder, TheLinuxBackendRefusesHonestlyWithoutADisplay)
{
    ScopedEnvironment environment;
    // Has to come before createSystem, so that the backend finds no display from the start.
    // Creation still yields a registrar; the refusal comes from registerHotKey, as false plus a
    // message.
    environment.unset("DISPLAY");
    const std::unique_ptr<HotKeyRegistrar> system = HotKeyRegistrar::createSystem();
    QString error;
    EXPECT_FALSE(system->registerHotKey(HotKeyId::CircleSearch, {19, 768}, &error));
    EXPECT_EQ(error, QStringLiteral("Global shortcuts are not available on this system: no X11 display."));
}

TEST(HotKeyCodes, TranslateTheModifiersAndTheKeysOfAUsKeyboard)
{
    EXPECT_EQ(HotKeyCodes::modifierMask(Qt::ControlModifier | Qt::AltModifier), 6144u);
    // The keypad flag has no bit in the stored mask and is dropped: 0x200 + 0x100 = 768 with or
    // without it.
    EXPECT_EQ(HotKeyCodes::modifierMask(Qt::ShiftModifier | Qt::MetaModifier | Qt::KeypadModifier), 768u);
    EXPECT_EQ(HotKeyCodes::qtModifiers(6144), Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(HotKeyCodes::keyCodeForX11Keycode(39), 1u);
    EXPECT_EQ(HotKeyCodes::keyCodeForQtKey(Qt::Key_At), 19u) << "shifted characters find their key";
    // A modifier key has no code of its own, so the result is empty instead of a number that could
    // be stored.
    EXPECT_FALSE(HotKeyCodes::keyCodeForQtKey(Qt::Key_Shift));
    EXPECT_EQ(HotKeyCodes::label(QStringLiteral("S"), 6144), QStringLiteral("⌃⌥S"));
    EXPECT_EQ(HotKeyCodes::label(QStringLiteral("2"), 768), QStringLiteral("⇧⌘2"));
    EXPECT_EQ(HotKeyCodes::keyText(999), QStringLiteral("?"));
}

TEST(HotKeyCodes, StoredLabelsAreShownWithTheModifiersAndKeysAsWords)
{
    // The words come out in one fixed order, Ctrl, Alt, Shift, Super, whatever the order of the
    // symbols. Text without symbols passes unchanged, and an empty label stays empty.
    const std::pair<const char16_t *, const char *> cases[] = {
        {u"⌃⌥S", "Ctrl+Alt+S"},
        {u"⇧⌘2", "Shift+Super+2"},
        {u"⌘⇧⌥⌃K", "Ctrl+Alt+Shift+Super+K"}, // written by hand in another order
        {u"⌃⌫", "Ctrl+Backspace"},
        {u"⌥↩", "Alt+Enter"},
        {u"⇧⇥", "Shift+Tab"},
        {u"⌃⇞", "Ctrl+Page Up"},
        {u"⌃⌦", "Ctrl+Delete"},
        {u"⌥⌘←", "Alt+Super+←"},
        {u"⌃⌥Ö", "Ctrl+Alt+Ö"},
        {u"Ctrl+K", "Ctrl+K"}, // already in words
        {u"", ""},
    };
    for (const auto &[stored, shown] : cases)
        EXPECT_EQ(HotKeyCodes::shownLabel(QString::fromUtf16(stored)), QString::fromUtf8(shown)) << shown;
}

namespace {

// Part of a German keyboard map: what the keys type without modifiers.
const std::map<quint32, quint32> kGermanKeys {
    {39, 0x73}, // s
    {11, 0x32}, // 2
    {29, 0x7a}, // z, on the US Y key
    {52, 0x79}, // y, on the US Z key
    {20, 0xdf}, // ß, on the US - key
    {61, 0x2d}, // -, on the US / key
    {34, 0xfc}, // ü, on the US [ key
    {75, 0xffc2}, // F5
};

// Plays the part of the X server's layout lookup: keycode in, unshifted keysym out. Keys missing
// from the map give 0, meaning that they type nothing.
quint32 germanKey(quint32 keycode)
{
    const auto key = kGermanKeys.find(keycode);
    return key == kGermanKeys.end() ? 0 : key->second;
}

struct LayoutCase
{
    const char *name;
    quint32 x11Keycode;
    std::optional<quint32> code; // nothing: the key cannot be stored
    const char16_t *text;
};

class GermanLayout : public ::testing::TestWithParam<LayoutCase>
{
};

} // namespace

TEST_P(GermanLayout, StoresKeysByWhatTheyTypeAndGrabsTheSameKeyAgain)
{
    const LayoutCase c = GetParam();
    // Goes there and back: keycode 29 types z, which is stored as code 6, and looking up code 6
    // has to give 29 again and not 52, where the US layout has Z.
    const std::optional<HotKeyCodes::RecordedKey> key = HotKeyCodes::recordedKey(c.x11Keycode, germanKey);
    ASSERT_EQ(key.has_value(), c.code.has_value());
    if (!key)
        return;
    EXPECT_EQ(key->code, *c.code);
    EXPECT_EQ(key->text, QString::fromUtf16(c.text));
    // Compares the whole list, so a second keycode for the same code would fail as well: it would
    // grab a key the user did not record.
    EXPECT_EQ(HotKeyCodes::x11KeycodesFor(key->code, germanKey), std::vector<quint32> {c.x11Keycode});
}

// Minus is stored as 27 from keycode 61, although a US keyboard has it at 20. This is why ß, on
// 20, cannot fall back to its place: code 27 would then grab the wrong key.
INSTANTIATE_TEST_SUITE_P(Keys, GermanLayout,
    ::testing::Values(LayoutCase {"Z", 29, 6, u"Z"}, LayoutCase {"Y", 52, 16, u"Y"}, LayoutCase {"S", 39, 1, u"S"},
        LayoutCase {"Digit", 11, 19, u"2"}, LayoutCase {"MinusOnTheUsSlashKey", 61, 27, u"-"},
        LayoutCase {"FunctionKey", 75, 96, u"F5"},
        // ü has no row: stored by its place, the US [ key, as no German key types [.
        LayoutCase {"UmlautByPlace", 34, 33, u"Ü"},
        // ß has no row and its place is the US - key, but - sits on another German key.
        LayoutCase {"SharpSRefused", 20, std::nullopt, u""}, LayoutCase {"UnknownKey", 200, std::nullopt, u""}),
    [](const ::testing::TestParamInfo<LayoutCase> &info) { return std::string(info.param.name); });

// The recorder with the X11 backend on a private X server switched to a German layout:
// the key pressed is the key stored, shown and grabbed, also after the layout changes.
TEST(HotKeyRecorderOnX11, AGermanCtrlAltZIsStoredShownAndGrabbedAsZ)
{
    // Declared first so that it is destroyed last: the registrar created below is connected to
    // this server and has to go before it.
    XvfbSession xvfb;
    ASSERT_TRUE(xvfb.isRunning());
    ScopedEnvironment environment;
    environment.set("DISPLAY", xvfb.display().toLatin1());
    environment.unset("WAYLAND_DISPLAY");
    const std::unique_ptr<HotKeyRegistrar> registrar = HotKeyRegistrar::createSystem();
    int snaps = 0;
    registrar->setHandler(HotKeyId::WindowSnap, [&] { ++snaps; });
    // Registered before the layout switch, to be replaced by the recording; pressing Ctrl+Alt+S
    // further down checks that the old grab is gone.
    ASSERT_TRUE(registrar->registerHotKey(HotKeyId::WindowSnap, {1, 6144}, nullptr));
    ASSERT_EQ(xvfb.run(QStringLiteral("setxkbmap"), {QStringLiteral("de")}), 0);

    QWidget window;
    auto *field = new QLineEdit(&window);
    auto *button = new HotKeyRecorderButton(HotKeyId::WindowSnap, 1, 6144, QStringLiteral("⌃⌥S"), *registrar, &window);
    showOffscreen(window);
    click(*button->button());
    // Z on a German keyboard is X11 keycode 29, the US Y key.
    sendKey(*field, Qt::Key_Z, Qt::ControlModifier | Qt::AltModifier, 29);
    EXPECT_FALSE(button->isRecording());
    EXPECT_EQ(button->code(), 6);
    EXPECT_EQ(button->label(), QStringLiteral("⌃⌥Z"));
    EXPECT_TRUE(button->failure().isEmpty()) << button->failure().toStdString();

    // xdotool looks a key up by name in the current layout, so "ctrl+alt+z" presses keycode 29 on
    // the German layout and 52 on the US one. True means that the tool ran and exited with 0.
    const auto press = [&](const char *keys) {
        return xvfb.run(QStringLiteral("xdotool"), {QStringLiteral("key"), QString::fromLatin1(keys)}) == 0;
    };
    ASSERT_TRUE(press("ctrl+alt+z"));
    EXPECT_TRUE(waitUntil([&] { return snaps == 1; }, 15000));
    ASSERT_TRUE(press("ctrl+alt+y"));
    ASSERT_TRUE(press("ctrl+alt+s"));
    // That nothing happens can only be shown by waiting. Both presses are sent first, so one short
    // wait covers them together.
    EXPECT_FALSE(waitUntil([&] { return snaps > 1; }, 300)) << "neither Y nor the old key answers";

    // Back on a US layout Z is another key; the grab follows it.
    ASSERT_EQ(xvfb.run(QStringLiteral("setxkbmap"), {QStringLiteral("us")}), 0);
    // Keycode 52 typed y a moment ago and now types z, so it gives the same stored code 6. Nothing
    // is registered again before the next press; the backend has to move its grab by itself.
    const std::optional<HotKeyCodes::RecordedKey> usZ = registrar->recordedKey(52);
    ASSERT_TRUE(usZ);
    EXPECT_EQ(usZ->code, 6u);
    ASSERT_TRUE(press("ctrl+alt+z"));
    EXPECT_TRUE(waitUntil([&] { return snaps == 2; }, 15000));
}
