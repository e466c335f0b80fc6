/*
 * Checks how the words of a command line become a launch mode, a fault message or a printed
 * report, by calling the LaunchModes functions directly with argument lists and comparing what
 * they return. One parameterised test feeds a table of flag cases to choose(); the rest are plain
 * tests, two of them looping over local tables. The same command line can matter to several
 * functions: choose() passes over a flag it cannot use, while fault() puts the problem into words.
 * In these lists the first element stands for the program's path, so a flag placed there does not
 * count.
 */
#include "app/LaunchModes.h"

#include <gtest/gtest.h>

using LaunchModes::Choice;
using LaunchModes::Mode;

namespace {

// GoogleTest finds PrintTo for this type by argument-dependent lookup, so the two must stay in the
// same namespace.
struct FlagCase
{
    QStringList arguments; // after the program's path
    // nullopt means that no launch mode is chosen.
    std::optional<Choice> expected;
};

// Fields other than mode and value keep Choice's defaults, so a case built with this also expects
// that no extra option was picked up.
Choice choice(Mode mode, const QString &value = {})
{
    Choice c;
    c.mode = mode;
    c.value = value;
    return c;
}

// Takes the Choice by value and changes that copy, so an expected result with extra fields can be
// written inline in the table.
Choice with(Choice c, const std::function<void(Choice &)> &change)
{
    change(c);
    return c;
}

// Names the case by its arguments, so each test's name says what it tries.
void PrintTo(const FlagCase &c, std::ostream *os)
{
    *os << (c.arguments.isEmpty() ? std::string("no flags") : c.arguments.join(' ').toStdString());
}

class LaunchFlags : public ::testing::TestWithParam<FlagCase>
{
};

} // namespace

TEST_P(LaunchFlags, TheFirstFlagInTheTableDecides)
{
    // A copy, because GetParam() returns a const reference and the program's path has to go in
    // front.
    QStringList arguments = GetParam().arguments;
    arguments.prepend("/usr/bin/quillbeam");
    EXPECT_EQ(LaunchModes::choose(arguments), GetParam().expected) << arguments.join(' ').toStdString();
}

// For "--probe-search x --probe" the result is screenReport although --probe comes last, and with
// --probe-ai given twice the first text wins. "--install" chooses no mode alone; it sets a field
// once --probe-update-live has chosen one. "stash" counts even before its flag.
INSTANTIATE_TEST_SUITE_P(LaunchModes, LaunchFlags,
    ::testing::Values(FlagCase {{}, std::nullopt}, FlagCase {{"--probe"}, choice(Mode::screenReport)},
        // Whole arguments only.
        FlagCase {{"--probe-calls"}, choice(Mode::probeCalls)}, FlagCase {{"--probes"}, std::nullopt},
        FlagCase {{"--probe-update-live"}, choice(Mode::probeUpdateLive)},
        FlagCase {{"--probe-update"}, choice(Mode::probeUpdate)},
        // Table order, not argument order.
        FlagCase {{"--probe-search", "x", "--probe"}, choice(Mode::screenReport)},
        FlagCase {{"--probe-meeting", "--probe-calls"}, choice(Mode::probeCalls)},
        // A value flag as the last argument is passed over.
        FlagCase {{"--render"}, std::nullopt},
        FlagCase {{"--probe-drop", "--render"}, with(choice(Mode::probeDrop), [](Choice &) {})},
        FlagCase {{"--render", "/tmp/shots"}, choice(Mode::render, "/tmp/shots")},
        FlagCase {{"--probe-ai", "what is this", "--probe-ai", "second"}, choice(Mode::probeAI, "what is this")},
        FlagCase {{"--probe-search", ""}, choice(Mode::searchReport, "")}, FlagCase {{"--install"}, std::nullopt},
        FlagCase {{"--install", "--probe-update-live"},
            with(choice(Mode::probeUpdateLive), [](Choice &c) { c.install = true; })},
        FlagCase {{"--probe-shortcuts", "run", "Morning"},
            with(choice(Mode::probeShortcuts), [](Choice &c) { c.shortcutName = "Morning"; })},
        FlagCase {{"--probe-shortcuts", "run"}, choice(Mode::probeShortcuts)},
        FlagCase {{"stash", "--probe-drop"}, with(choice(Mode::probeDrop), [](Choice &c) { c.stash = true; })},
        FlagCase {{"--probe-settings"}, choice(Mode::probeSettings)},
        FlagCase {{"--probe-settings", "widgets", "--width", "720.5"},
            with(choice(Mode::probeSettings),
                [](Choice &c) {
                    // The pane is matched with its case: "widgets" sets it, while "Widgets" in the
                    // next case leaves the default. There "wide" is no number either, so the width
                    // stays at its default too, and the mode is still chosen.
                    c.pane = SettingsPane::widgets;
                    c.width = 720.5;
                })},
        FlagCase {{"--probe-settings", "Widgets", "--width", "wide"}, choice(Mode::probeSettings)},
        FlagCase {{"--probe-settings", "--width", "800"},
            with(choice(Mode::probeSettings), [](Choice &c) { c.width = 800; })},
        // The menu report is looked for later, by the start-up itself.
        FlagCase {{"--probe-menu"}, std::nullopt}));

TEST(LaunchModesMenu, TheMenuReportIsAWholeArgumentAnywhere)
{
    EXPECT_TRUE(LaunchModes::wantsMenuReport({"quillbeam", "x", "--probe-menu"}));
    EXPECT_FALSE(LaunchModes::wantsMenuReport({"quillbeam", "--probe-menus"}));
    // The only element is the program's path, so it is not read as a flag.
    EXPECT_FALSE(LaunchModes::wantsMenuReport({"--probe-menu"}));
}

TEST(LaunchModesReports, TheScreenReportPrintsThreeLinesPerScreen)
{
    ScreenDescription plain;
    plain.name = "HDMI-1";
    plain.frame = QRectF(0, 0, 1440, 900);
    plain.menuBarThickness = 38;
    ScreenDescription housing;
    housing.name = "eDP-1";
    housing.frame = QRectF(1440, -100, 1512, 982);
    // The frame spans y from -100 to 882, and the two areas below span 850 to 882: 32 high, they
    // touch the edge with the larger y, so y grows upwards here.
    housing.safeAreaTopInset = 32;
    housing.auxiliaryTopLeftArea = QRectF(1440, 850, 662.5, 32);
    housing.auxiliaryTopRightArea = QRectF(2287.5, 850, 664.5, 32);
    // The second notch is the gap between the areas: the left one ends at 1440 + 662.5 = 2102.5
    // and the right one starts at 2287.5, which leaves 185. Its height is the inset of 32. The
    // plain screen has no areas, so its notch is not physical, and its height of 38 is the menu
    // bar's thickness.
    EXPECT_EQ(LaunchModes::screenReport({plain, housing}),
        "screen HDMI-1 frame=(0.0, 0.0, 1440.0, 900.0) safeTop=0.0\n"
        "  auxLeft=nil auxRight=nil\n"
        "  notch 200.0 x 38.0 physical=false\n"
        "screen eDP-1 frame=(1440.0, -100.0, 1512.0, 982.0) safeTop=32.0\n"
        "  auxLeft=Optional((1440.0, 850.0, 662.5, 32.0)) auxRight=Optional((2287.5, 850.0, 664.5, 32.0))\n"
        "  notch 185.0 x 32.0 physical=true");
    EXPECT_EQ(LaunchModes::screenReport({}), "");
}

TEST(LaunchModesReports, TheSearchReportNamesTheMatchingPagesOrSaysNoResults)
{
    // None of these page names contains "key", so the search looks at more than the names.
    EXPECT_EQ(LaunchModes::searchReport("key"), "key -> HUDs, Face & Lock, Shortcuts");
    EXPECT_EQ(LaunchModes::searchReport("x"), "x -> no results");
    // Spaces around the query are ignored for matching but kept in the output, hence the two
    // spaces before the arrow.
    EXPECT_EQ(LaunchModes::searchReport(" hud "), " hud  -> HUDs");
    EXPECT_TRUE(LaunchModes::searchReport("").startsWith("(empty) -> General, Appearance, "));
    EXPECT_TRUE(LaunchModes::searchReport("").endsWith(", Advanced, About"));
}

TEST(LaunchModesOptions, HelpIsAnOptionButNotTheValueOfAnotherFlag)
{
    // A help flag is not seen when an earlier flag takes it as its value; --probe-shortcuts takes
    // two words, so "-h" after "run" is a shortcut's name.
    const std::pair<QStringList, bool> cases[] = {
        {{"--help"}, true},
        {{"-h"}, true},
        {{"--probe", "--help"}, true},
        {{"--probe-search", "--help"}, false},
        {{"--probe-ai", "-h"}, false},
        {{"--probe-shortcuts", "run", "-h"}, false},
        {{"--helpful"}, false},
        {{}, false},
    };
    for (const auto &[arguments, expected] : cases)
        EXPECT_EQ(LaunchModes::wantsHelp(QStringList {"quillbeam"} + arguments), expected)
            << arguments.join(' ').toStdString();
}

TEST(LaunchModesOptions, AFaultIsNamedAndOurFlagsTheirValuesAndQtsOptionsAreNot)
{
    // Messages are compared whole. A value may begin with a dash, as "-x" and "-5" do, so an
    // option's value has to be consumed before the next word is judged. The curly quotes sit in
    // narrow literals that QString decodes as UTF-8, so the compiler must encode them that way.
    const std::pair<QStringList, std::optional<QString>> cases[] = {
        {{}, std::nullopt},
        {{"--verbose"}, "unknown option --verbose"},
        {{"-x"}, "unknown option -x"},
        {{"-"}, "unknown option -"},
        {{"--probe", "--probes"}, "unknown option --probes"},
        {{"--render"}, "--render is missing its FOLDER"},
        {{"--probe-search"}, "--probe-search is missing its QUERY"},
        {{"--probe-ai"}, "--probe-ai is missing its TEXT"},
        {{"--probe", "--export-icon"}, "--export-icon is missing its FOLDER"},
        {{"--probe-settings", "widgets", "--width"}, "--width is missing its POINTS"},
        {{"--render", "--not-a-flag-but-a-folder"}, std::nullopt},
        {{"--probe-search", "-x", "--bogus"}, "unknown option --bogus"},
        {{"--probe-update-live", "--install"}, std::nullopt},
        {{"--install"}, "--install belongs to --probe-update-live"},
        {{"--width", "800"}, "--width belongs to --probe-settings"},
        {{"--probe-settings", "widgets", "--width", "-5"}, std::nullopt},
        {{"--probe-settings", "--width", "800"}, std::nullopt},
        {{"--probe-shortcuts", "run", "-odd name-"}, std::nullopt},
        {{"--probe-shortcuts", "run"}, std::nullopt},
        {{"--probe-shortcuts", "list"}, std::nullopt},
        {{"--probe-shortcuts", "list", "more"}, "unexpected argument \u201cmore\u201d"},
        {{"--probe-drop", "stash"}, std::nullopt},
        {{"stash", "--probe-drop"}, std::nullopt},
        {{"--probe-menu", "-h", "--help", "--version"}, std::nullopt},
        // A word no option takes starts nothing.
        {{"stash"}, "unexpected argument \u201cstash\u201d"},
        {{"hello"}, "unexpected argument \u201chello\u201d"},
        {{"--probe", "hello"}, "unexpected argument \u201chello\u201d"},
        // Qt's own options, with their values, belong to Qt.
        {{"-display", ":3", "--probe"}, std::nullopt},
        {{"--platform", "offscreen", "-reverse"}, std::nullopt},
        {{"-display"}, "-display is missing its value"},
    };
    for (const auto &[arguments, expected] : cases)
        EXPECT_EQ(LaunchModes::fault(QStringList {"quillbeam"} + arguments), expected)
            << arguments.join(' ').toStdString();
}

TEST(LaunchModesOptions, TheVersionIsAnOptionButNotTheValueOfAnotherFlag)
{
    EXPECT_TRUE(LaunchModes::wantsVersion({"quillbeam", "--version"}));
    EXPECT_TRUE(LaunchModes::wantsVersion({"quillbeam", "--probe", "--version"}));
    EXPECT_FALSE(LaunchModes::wantsVersion({"quillbeam", "--probe-search", "--version"}));
    EXPECT_FALSE(LaunchModes::wantsVersion({"quillbeam", "-v"}));
    // The text ends with its own newline, unlike the screen report.
    EXPECT_EQ(LaunchModes::versionText("2026.0.1-beta"), "quillbeam 2026.0.1-beta\n");
}

TEST(LaunchModesOptions, TheHelpListsEveryLaunchModeAndTheMenuReport)
{
    const QString help = LaunchModes::helpText();
    // Written out by hand, so a new Mode is not checked here until it is added to this list.
    for (Mode mode : {Mode::screenReport, Mode::render, Mode::probeCalls, Mode::probeAI, Mode::probeUpdateLive,
             Mode::probeUpdate, Mode::probeOnboarding, Mode::exportIcon, Mode::probeShortcuts, Mode::searchReport,
             Mode::probeDrop, Mode::probeMeeting, Mode::probeSettings}) {
        const QString flag = LaunchModes::flag(mode);
        // The space after the flag keeps "--probe" from being satisfied by the line for
        // "--probe-calls".
        EXPECT_TRUE(help.contains(QStringLiteral("  ") + flag + QLatin1Char(' '))) << flag.toStdString();
        // Each line names one flag only: no option is listed as a value of another.
        EXPECT_FALSE(LaunchModes::fault({"quillbeam", flag, "x"}).value_or("").startsWith("unknown"))
            << flag.toStdString();
    }
    EXPECT_TRUE(help.contains("  --probe-menu "));
    EXPECT_TRUE(help.contains("  --version "));
}
