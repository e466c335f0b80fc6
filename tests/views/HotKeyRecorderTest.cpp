// Recording a global shortcut, its stored form, and the Linux backend's honest refusal.
#include "ViewTesting.h"
#include "platform/HotKeyCodes.h"
#include "platform/HotKeyRegistrar.h"
#include "support/FakeHotKeyRegistrar.h"
#include "support/TestEnvironment.h"
#include "views/kit/HotKeyRecorderButton.h"
#include "views/kit/Skin.h"
#include "views/kit/StyledButton.h"

#include <QLineEdit>
#include <gtest/gtest.h>

namespace {

constexpr quint32 kX11Offset = 8;

struct Recorder
{
    FakeHotKeyRegistrar registrar;
    QWidget window;
    QLineEdit *field;
    HotKeyRecorderButton *button;

    Recorder()
    {
        field = new QLineEdit(&window);
        button = new HotKeyRecorderButton(
            HotKeyId::WindowSnap, 1, 0x1000 | 0x800, QStringLiteral("⌃⌥S"), registrar, &window);
        button->move(0, 40);
        window.resize(300, 100);
        showOffscreen(window);
    }
};

struct Combination
{
    const char *name;
    int qtKey;
    Qt::KeyboardModifiers modifiers;
    quint32 evdev;
    quint32 code;
    quint32 mask;
    const char16_t *label;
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
    QObject::connect(recorder.button, &HotKeyRecorderButton::hotKeyChanged, [&] { ++changed; });
    click(*recorder.button->button());
    ASSERT_TRUE(recorder.button->isRecording());
    EXPECT_EQ(recorder.button->title(), QStringLiteral("Press a key combination…"));
    sendKey(*recorder.field, c.qtKey, c.modifiers, c.evdev + kX11Offset);
    EXPECT_FALSE(recorder.button->isRecording());
    EXPECT_EQ(recorder.button->code(), int(c.code));
    EXPECT_EQ(recorder.button->modifiers(), int(c.mask));
    EXPECT_EQ(recorder.button->label(), QString::fromUtf16(c.label));
    EXPECT_EQ(recorder.button->title(), QString::fromUtf16(c.label));
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(recorder.registrar.registered(HotKeyId::WindowSnap), (HotKey {c.code, c.mask}));
    EXPECT_TRUE(recorder.field->text().isEmpty()) << "the combination was swallowed";
}

INSTANTIATE_TEST_SUITE_P(Keys, RecordedCombinations,
    ::testing::Values(
        Combination {"ControlOptionS", Qt::Key_S, Qt::ControlModifier | Qt::AltModifier, 31, 1, 6144, u"⌃⌥S"},
        Combination {"ShiftCommand2", Qt::Key_At, Qt::ShiftModifier | Qt::MetaModifier, 3, 19, 768, u"⇧⌘2"},
        Combination {"ShiftA", Qt::Key_A, Qt::ShiftModifier, 30, 0, 0x200, u"⇧A"},
        Combination {"ControlF5", Qt::Key_F5, Qt::ControlModifier, 63, 96, 0x1000, u"⌃F5"},
        Combination {"OptionCommandLeft", Qt::Key_Left, Qt::AltModifier | Qt::MetaModifier, 105, 123, 0x900, u"⌥⌘←"}),
    [](const ::testing::TestParamInfo<Combination> &info) { return std::string(info.param.name); });

TEST(HotKeyRecorder, EscapeCancelsAndKeepsTheOldShortcut)
{
    for (Qt::KeyboardModifiers modifiers : {Qt::KeyboardModifiers(), Qt::KeyboardModifiers(Qt::ControlModifier)}) {
        Recorder recorder;
        click(*recorder.button->button());
        sendKey(*recorder.field, Qt::Key_Escape, modifiers, 1 + kX11Offset);
        EXPECT_FALSE(recorder.button->isRecording());
        EXPECT_EQ(recorder.button->code(), 1);
        EXPECT_EQ(recorder.button->label(), QStringLiteral("⌃⌥S"));
        EXPECT_EQ(recorder.button->title(), QStringLiteral("⌃⌥S"));
        EXPECT_EQ(recorder.registrar.attempts(), 0);
    }
}

TEST(HotKeyRecorder, PlainKeysAndLoneModifiersPassOnWhileItKeepsRecording)
{
    Recorder recorder;
    recorder.field->setFocus();
    click(*recorder.button->button());
    sendKey(*recorder.field, Qt::Key_K, Qt::NoModifier, 37 + kX11Offset, QStringLiteral("k"));
    EXPECT_EQ(recorder.field->text(), QStringLiteral("k")) << "typed into the focused field";
    sendKey(*recorder.field, Qt::Key_Control, Qt::ControlModifier, 29 + kX11Offset);
    EXPECT_TRUE(recorder.button->isRecording());
    EXPECT_EQ(recorder.button->title(), QStringLiteral("Press a key combination…"));
    EXPECT_EQ(recorder.registrar.attempts(), 0);
}

TEST(HotKeyRecorder, ASecondClickOrLeavingThePaneStopsWithoutStoring)
{
    Recorder recorder;
    click(*recorder.button->button());
    click(*recorder.button->button());
    EXPECT_FALSE(recorder.button->isRecording());

    click(*recorder.button->button());
    recorder.window.hide();
    EXPECT_FALSE(recorder.button->isRecording());
    sendKey(*recorder.field, Qt::Key_S, Qt::ControlModifier, 31 + kX11Offset);
    EXPECT_EQ(recorder.button->code(), 1);
    EXPECT_EQ(recorder.registrar.attempts(), 0) << "no key is captured any more";
}

TEST(HotKeyRecorder, AKeyThatCannotBeRegisteredLeavesTheOldOneAndSaysWhy)
{
    Recorder recorder;
    ASSERT_TRUE(recorder.registrar.registerHotKey(HotKeyId::WindowSnap, {1, 6144}, nullptr));
    recorder.registrar.refuse({19, 768}, QStringLiteral("Another program holds this shortcut."));
    int changed = 0;
    QObject::connect(recorder.button, &HotKeyRecorderButton::hotKeyChanged, [&] { ++changed; });
    click(*recorder.button->button());
    sendKey(*recorder.field, Qt::Key_At, Qt::ShiftModifier | Qt::MetaModifier, 3 + kX11Offset);
    EXPECT_FALSE(recorder.button->isRecording());
    EXPECT_EQ(changed, 0);
    EXPECT_EQ(recorder.button->code(), 1);
    EXPECT_EQ(recorder.button->modifiers(), 6144);
    EXPECT_EQ(recorder.button->title(), QStringLiteral("⌃⌥S"));
    EXPECT_EQ(recorder.button->failure(), QStringLiteral("⇧⌘2 could not be set: Another program holds this shortcut."));
    EXPECT_EQ(recorder.registrar.registered(HotKeyId::WindowSnap), (HotKey {1, 6144})) << "still answers";
    renderToPng(recorder.window, QStringLiteral("hot-key-recorder-refused"), Skin::ground());

    click(*recorder.button->button());
    EXPECT_TRUE(recorder.button->failure().isEmpty()) << "a new recording clears the message";
}

TEST(HotKeyRecorder, TheLinuxBackendRefusesHonestlyWithoutADisplay)
{
    ScopedEnvironment environment;
    environment.unset("DISPLAY");
    const std::unique_ptr<HotKeyRegistrar> system = HotKeyRegistrar::createSystem();
    QString error;
    EXPECT_FALSE(system->registerHotKey(HotKeyId::CircleSearch, {19, 768}, &error));
    EXPECT_EQ(error, QStringLiteral("Global shortcuts are not available on this system: no X11 display."));
}

TEST(HotKeyCodes, TranslateBetweenTheStoredFormAndX11)
{
    EXPECT_EQ(HotKeyCodes::modifierMask(Qt::ControlModifier | Qt::AltModifier), 6144u);
    EXPECT_EQ(HotKeyCodes::modifierMask(Qt::ShiftModifier | Qt::MetaModifier | Qt::KeypadModifier), 768u);
    EXPECT_EQ(HotKeyCodes::qtModifiers(6144), Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(HotKeyCodes::keysym(1), 0x73u); // s
    EXPECT_EQ(HotKeyCodes::x11Keycode(1), 39u);
    EXPECT_EQ(HotKeyCodes::keyCodeForX11Keycode(39), 1u);
    EXPECT_EQ(HotKeyCodes::keyCodeForQtKey(Qt::Key_At), 19u) << "shifted characters find their key";
    EXPECT_FALSE(HotKeyCodes::keyCodeForQtKey(Qt::Key_Shift));
    EXPECT_EQ(HotKeyCodes::label(1, 6144), QStringLiteral("⌃⌥S"));
    EXPECT_EQ(HotKeyCodes::label(19, 768), QStringLiteral("⇧⌘2"));
    EXPECT_EQ(HotKeyCodes::keyText(999), QStringLiteral("?"));
    for (quint32 code = 0; code < 128; ++code) {
        if (const auto keycode = HotKeyCodes::x11Keycode(code))
            EXPECT_EQ(HotKeyCodes::keyCodeForX11Keycode(*keycode), code) << code;
    }
}
