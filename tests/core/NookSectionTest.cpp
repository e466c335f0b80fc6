/*
 * Pins down the catalogue of sections: the exact names and their order, which sections are
 * offered, and how a stored order becomes the one shown. The helper turns sections into their raw
 * values, so results are compared as plain strings. The arrangement cases build on the offered
 * list, so a change to the catalogue shows up in more than one test.
 */
#include "core/NookSection.h"

#include <gtest/gtest.h>

namespace {

QStringList names(const QList<NookSection> &sections)
{
    QStringList list;
    for (NookSection section : sections)
        list << section.rawValue();
    return list;
}

} // namespace

TEST(NookSection, RawValuesMatchExactlyAndCaseSensitively)
{
    EXPECT_EQ(names(NookSection::allCases()),
        (QStringList {"music", "calendar", "shortcuts", "mirror", "todo", "notes", "timer", "ai", "meeting", "sports",
            "stocks", "clipboard", "weather", "bluetooth"}));
    // Round trip: each raw value must lead back to its own section, so two sections can't share a
    // name.
    for (NookSection section : NookSection::allCases())
        EXPECT_EQ(NookSection::fromRawValue(section.rawValue()), section);
    EXPECT_EQ(NookSection::fromRawValue("calendar"), NookSection::calendar);
    EXPECT_EQ(NookSection::fromRawValue("Calendar"), std::nullopt);
    EXPECT_EQ(NookSection::fromRawValue(""), std::nullopt);
    EXPECT_EQ(NookSection(NookSection::todo).title(), "To-dos");
    EXPECT_EQ(NookSection(NookSection::stocks).symbol(), "chart.line.uptrend.xyaxis");
    EXPECT_EQ(NookSection(NookSection::weather).tint(), QColor::fromRgb(92, 176, 245));
}

TEST(NookSection, OfferedLeavesOutAiAndMeetings)
{
    const QList<NookSection> offered = NookSection::offered();
    EXPECT_EQ(offered.size(), 12);
    EXPECT_FALSE(offered.contains(NookSection::ai));
    EXPECT_FALSE(offered.contains(NookSection::meeting));
}

TEST(NookSection, ArrangementPlacesNamedSectionsFirstThenTheMissingOnesInCatalogueOrder)
{
    // The offered sections less weather and music, which the case using this list names itself.
    const QStringList rest {
        "calendar", "shortcuts", "mirror", "todo", "notes", "timer", "sports", "stocks", "clipboard", "bluetooth"};
    struct Case
    {
        QStringList stored;
        QStringList shown;
    };
    // Unknown names drop out, "Music" among them because case counts, and so do ai and meeting.
    // Duplicates stay: notes stored twice is shown twice, but isn't appended a third time.
    const Case cases[] = {
        {{}, names(NookSection::offered())},
        {{"weather", "music"}, QStringList {"weather", "music"} + rest},
        {{"Music", "radio", "music"}, names(NookSection::offered())},
        {{"ai", "meeting"}, names(NookSection::offered())},
        {{"nothing", "notes", "notes"},
            {"notes", "notes", "music", "calendar", "shortcuts", "mirror", "todo", "timer", "sports", "stocks",
                "clipboard", "weather", "bluetooth"}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(names(NookSection::arrangement(c.stored)).join(",").toStdString(), c.shown.join(",").toStdString())
            << qPrintable(c.stored.join(","));
}
