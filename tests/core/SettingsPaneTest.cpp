/*
 * Pins down the catalogue of settings pages: order, titles, tints, keywords, sidebar groups and
 * search. The tests turn pages into their raw values and compare whole lists, so a page that is
 * added, dropped or moved shows up at once. Search is run once per query from a table of
 * parameters, and its results are expected in catalogue order.
 */
#include "core/SettingsPane.h"

#include <gtest/gtest.h>

namespace {

// Uses raw values rather than titles, so a reworded title does not disturb the order checks.
QStringList names(const QList<SettingsPane> &panes)
{
    QStringList list;
    for (SettingsPane pane : panes)
        list << pane.rawValue();
    return list;
}

} // namespace

TEST(SettingsPane, CataloguesThirteenPagesInTheirFixedOrder)
{
    EXPECT_EQ(names(SettingsPane::allCases()),
        (QStringList {"general", "appearance", "media", "calendar", "huds", "battery", "tray", "widgets", "snapping",
            "presence", "shortcuts", "advanced", "about"}));
    EXPECT_EQ(SettingsPane(SettingsPane::presence).title(), "Face & Lock");
    EXPECT_EQ(SettingsPane(SettingsPane::snapping).title(), "Window Snapping");
    EXPECT_EQ(
        SettingsPane(SettingsPane::huds).caption(), "The panels that drop from the notch when something changes.");
    EXPECT_EQ(SettingsPane(SettingsPane::battery).symbol(), "battery.100percent.bolt");
    // Some pages share a tint on purpose, so a tint alone cannot identify a page.
    EXPECT_EQ(SettingsPane(SettingsPane::battery).tint(), SettingsPane(SettingsPane::presence).tint());
    EXPECT_EQ(SettingsPane(SettingsPane::snapping).tint(), SettingsPane(SettingsPane::shortcuts).tint());
    EXPECT_NE(SettingsPane(SettingsPane::general).tint(), SettingsPane(SettingsPane::widgets).tint());
}

TEST(SettingsPane, KeywordListsHaveTheirFixedLengthsAndAreLowerCase)
{
    // General carries "taskbar icon" beside the "dock icon" of other desktops.
    const QList<int> lengths {56, 29, 16, 9, 13, 8, 10, 34, 20, 22, 8, 20, 10};
    for (SettingsPane pane : SettingsPane::allCases()) {
        EXPECT_EQ(pane.keywords().size(), lengths.at(pane.value())) << pane.rawValue().toStdString();
        for (const QString &keyword : pane.keywords())
            EXPECT_EQ(keyword, keyword.toLower());
    }
}

// Each raw value must lead back to its own page, while another case, a leading blank or empty text
// gives no page instead of a default.
TEST(SettingsPane, RawValuesMatchExactlyWithoutTrimmingOrFoldingCase)
{
    for (SettingsPane pane : SettingsPane::allCases())
        EXPECT_EQ(SettingsPane::fromRawValue(pane.rawValue()), pane);
    EXPECT_EQ(SettingsPane::fromRawValue("presence"), SettingsPane::presence);
    EXPECT_EQ(SettingsPane::fromRawValue("General"), std::nullopt);
    EXPECT_EQ(SettingsPane::fromRawValue(" general"), std::nullopt);
    EXPECT_EQ(SettingsPane::fromRawValue(""), std::nullopt);
}

TEST(SettingsPane, SidebarGroupsCoverEveryPageOnce)
{
    const QList<QList<SettingsPane>> groups = SettingsPane::groups();
    // Stops the test on failure, because groups.at(5) below needs all six groups.
    ASSERT_EQ(groups.size(), 6);
    EXPECT_EQ(names(groups.at(1)), (QStringList {"media", "calendar", "huds", "battery"}));
    EXPECT_EQ(names(groups.at(5)), (QStringList {"about"}));
    QList<SettingsPane> flat;
    for (const auto &group : groups)
        flat += group;
    EXPECT_EQ(flat.size(), SettingsPane::allCases().size());
}

struct SearchCase
{
    const char *query;
    QStringList expected;
};

// Names the case by its query, its white space spelled out.
void PrintTo(const SearchCase &c, std::ostream *os)
{
    // GoogleTest finds this printer by argument lookup, so it has to stay in the namespace of
    // SearchCase. Without it the parameter would be printed in a generic form.
    std::string text = "query ";
    if (!*c.query)
        text += "<empty>";
    // Blanks, tabs and line breaks are spelled out because "   " and "\t " would look alike in the
    // output; " hud " becomes "query <space>hud<space>".
    for (const char *p = c.query; *p; ++p)
        text += *p == ' ' ? std::string("<space>") : *p == '\t' ? std::string("<tab>") : *p == '\n' ? std::string("<newline>") : std::string(1, *p);
    *os << text;
}

class SettingsSearch : public ::testing::TestWithParam<SearchCase>
{
};

// The order of the result is checked along with its content, as names keeps it.
TEST_P(SettingsSearch, FindsTheTitlesAndWordBeginnings)
{
    EXPECT_EQ(names(SettingsPane::search(QString::fromUtf8(GetParam().query))), GetParam().expected)
        << GetParam().query;
}

// What a blank query must return: the whole catalogue in its own order.
const QStringList kEveryPage {"general", "appearance", "media", "calendar", "huds", "battery", "tray", "widgets",
    "snapping", "presence", "shortcuts", "advanced", "about"};

// "ing" finds snapping from the middle of its title, Window Snapping, whereas keywords count only
// from the start of a word. "PERM" shows that case is ignored, " hud " that outer blanks are
// dropped, and "screen rec" that a query may run across a blank into the next word.
INSTANTIATE_TEST_SUITE_P(SettingsPane, SettingsSearch,
    ::testing::Values(SearchCase {"", kEveryPage}, SearchCase {"   ", kEveryPage}, SearchCase {"\t ", kEveryPage},
        SearchCase {"PERM", {"general"}}, SearchCase {"ear", {"appearance"}}, SearchCase {"ing", {"snapping"}},
        SearchCase {"bar", {"general", "appearance"}}, SearchCase {"key", {"huds", "presence", "shortcuts"}},
        SearchCase {"win", {"snapping", "advanced"}}, SearchCase {"x", {}}, SearchCase {" hud ", {"huds"}},
        SearchCase {"screen rec", {"general", "advanced"}},
        // Other desktops' word and ours find the same page.
        SearchCase {"dock", {"general"}}, SearchCase {"taskbar", {"general"}},
        // A line break is not trimmed, so it never matches.
        SearchCase {"hud\n", {}}));
