// The typist on fake keys and a fake session lock: what it types, with which pauses, and when
// it types nothing at all.
#include "services/ScreenTypist.h"
#include "support/FakeSessionLock.h"
#include "support/FakeSyntheticKeys.h"

#include <gtest/gtest.h>

namespace {

using ScreenTypist::Outcome;

constexpr quint32 kReturn = 0xff0d;
constexpr quint32 kShiftLeft = 0xffe1;

// Starts each test with a lock that accepts typing and a small keymap; a test then changes one of
// them to see the typing refused.
class ScreenTypistTest : public ::testing::Test
{
protected:
    ScreenTypistTest()
    {
        // Maps a keysym to a key code and whether Shift is held: b and B share key 56 and differ
        // only in Shift. The letter c and the euro sign are left out on purpose for the test of
        // missing characters.
        keys.keymap = {{'a', {38, false}}, {'b', {56, false}}, {'B', {56, true}}, {0xe9, {19, false}},
            {0x101f600, {200, false}}, {kReturn, {36, false}}, {kShiftLeft, {50, false}}};
        lock.setLocked(true);
    }

    FakeSyntheticKeys keys;
    FakeSessionLock lock;
};

TEST(ScreenTypistKeysyms, LatinOneAsItselfOthersAsUnicodeKeysymsControlsNot)
{
    // Beyond Latin-1 the keysym is 0x1000000 plus the code point: the euro sign, U+20AC, gives
    // 0x10020ac. The controls 0x7f and 0x85 have none, though they lie below 0x100.
    const struct
    {
        char32_t character;
        std::optional<quint32> keysym;
    } cases[] = {{U'a', 0x61}, {U' ', 0x20}, {U'~', 0x7e}, {U'é', 0xe9}, {U'ÿ', 0xff}, {U'€', 0x10020ac},
        {U'😀', 0x101f600}, {U'\n', std::nullopt}, {U'\t', std::nullopt}, {0x7f, std::nullopt}, {0x85, std::nullopt}};
    for (const auto &c : cases) {
        SCOPED_TRACE(quint32(c.character));
        EXPECT_EQ(ScreenTypist::keysymOf(c.character), c.keysym);
    }
}

TEST_F(ScreenTypistTest, TypesEachCharacterWithItsShiftLevelThenReturnWithThePauses)
{
    // Four characters but five UTF-16 units, since the emoji takes two; it must still come out as
    // one key press.
    EXPECT_EQ(ScreenTypist::typeAndSubmit(QStringLiteral("aBé😀"), lock, keys), Outcome::typed);
    // Each step is the key, its Shift state and the pause before it in milliseconds. The 28 before
    // Return fits the 8 between keys plus the 20 that Return gets on its own in the next test.
    const std::vector<KeyStep> expected {
        {{38, false}, 0}, {{56, true}, 8}, {{19, false}, 8}, {{200, false}, 8}, {{36, false}, 28}};
    EXPECT_EQ(keys.pressed, expected);
}

TEST_F(ScreenTypistTest, AnEmptyTextPressesOnlyReturnAfterTwentyMilliseconds)
{
    EXPECT_EQ(ScreenTypist::typeAndSubmit(QString(), lock, keys), Outcome::typed);
    EXPECT_EQ(keys.pressed, (std::vector<KeyStep> {{{36, false}, 20}}));
}

TEST_F(ScreenTypistTest, ACharacterTheMapLacksTypesNothingNotEvenReturn)
{
    // In "abc" only the third character is missing, so the whole text has to be looked up before
    // the first press. The line break has no keysym; the euro sign has one, but no key.
    for (const QString &text : {QStringLiteral("abc"), QStringLiteral("a\nb"), QStringLiteral("€")}) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_EQ(ScreenTypist::typeAndSubmit(text, lock, keys), Outcome::layout);
        EXPECT_TRUE(keys.pressed.empty());
    }
}

TEST_F(ScreenTypistTest, TypesOnlyIntoALockerThatHoldsTheKeyboard)
{
    const struct
    {
        const char *what;
        bool locked;
        bool held;
        Outcome outcome;
    } cases[] = {
        {"locked and held", true, true, Outcome::typed},
        {"locked, a locker on another terminal", true, false, Outcome::noLocker},
        {"a forged lock: not locked, keyboard grabbed by a menu", false, true, Outcome::noLocker},
        {"unlocked", false, false, Outcome::noLocker},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        keys.pressed.clear();
        // Set one by one, as the cases need a lock and a held keyboard independently of each
        // other.
        lock.locked = c.locked;
        lock.keyboardHeld = c.held;
        EXPECT_EQ(ScreenTypist::wake(lock, keys), c.outcome);
        EXPECT_EQ(keys.pressed.size(), c.outcome == Outcome::typed ? 1u : 0u);
        keys.pressed.clear();
        EXPECT_EQ(ScreenTypist::typeAndSubmit(QStringLiteral("ab"), lock, keys), c.outcome);
        // Two letters and Return make 3 presses.
        EXPECT_EQ(keys.pressed.size(), c.outcome == Outcome::typed ? 3u : 0u);
    }
}

TEST_F(ScreenTypistTest, TheWakeIsTheLeftShiftKey)
{
    EXPECT_EQ(ScreenTypist::wake(lock, keys), Outcome::typed);
    EXPECT_EQ(keys.pressed, (std::vector<KeyStep> {{{50, false}, 0}}));
    // The lock still accepts typing here, so the answer is failed and not noLocker.
    keys.available = false;
    EXPECT_EQ(ScreenTypist::wake(lock, keys), Outcome::failed);
}

} // namespace
