/*
 * Checks a reader over Qt JSON values: typed reads that answer nothing when a value does not fit,
 * subscripts that can be chained through missing nodes, and a cost taken from the text. The first
 * and last tests walk tables whose rows hold an input with the answers wanted, and a scoped trace
 * names the row in a failure. The middle one takes many paths through a single parsed document. No
 * test leaves state for another.
 */
#include "core/JSON.h"

#include <QJsonArray>
#include <QJsonObject>
#include <gtest/gtest.h>
#include <limits>

namespace {

// The answers wanted for one value. The reads are independent: a value may have text and a number
// yet no integer. The flag has no empty state, so a value that cannot be read as a flag shows as
// false.
struct Reads
{
    std::optional<QString> string;
    std::optional<double> number;
    std::optional<qint64> integer;
    bool flag;
};

// The kind is added because 12 and "12" print the same text. An empty reader has no raw value to
// dereference, so it is answered first.
std::string describe(const JSON &json)
{
    if (!json.raw())
        return "empty reader";
    return QJsonValue(*json.raw()).toVariant().toString().toStdString() + " (kind "
        + std::to_string(int(json.raw()->type())) + ")";
}

} // namespace

TEST(JSON, TypedReadsCoerceNumbersAndTextAsStated)
{
    const auto none = std::nullopt;
    // A number is cut towards zero for the integer, so -3.9 gives -3, while 1e30 gives none as it
    // is past qint64. Text is stricter: the whole of it must spell an integer, so "2.5" and "1e3"
    // read as doubles only. The flag is true for numbers other than zero and for true, but false
    // for every text here, "true" and "12" included.
    const struct
    {
        JSON json;
        Reads reads;
    } cases[] = {
        {JSON(), {none, none, none, false}},
        {JSON(QJsonValue::Null), {none, none, none, false}},
        {JSON(QJsonArray {1}), {none, none, none, false}},
        {JSON(QJsonObject {}), {none, none, none, false}},
        {JSON(3.9), {QString("3.9"), 3.9, 3, true}},
        {JSON(-3.9), {QString("-3.9"), -3.9, -3, true}},
        {JSON(12), {QString("12"), 12.0, 12, true}},
        {JSON(0), {QString("0"), 0.0, 0, false}},
        {JSON(1e30), {QString("1e+30"), 1e30, none, true}},
        {JSON(true), {QString("1"), 1.0, 1, true}},
        {JSON(false), {QString("0"), 0.0, 0, false}},
        {JSON("12"), {QString("12"), 12.0, 12, false}},
        {JSON("true"), {QString("true"), none, none, false}},
        {JSON("2.5"), {QString("2.5"), 2.5, none, false}},
        {JSON("1e3"), {QString("1e3"), 1000.0, none, false}},
        {JSON("2.5 kg"), {QString("2.5 kg"), none, none, false}},
        {JSON(" 2.5"), {QString(" 2.5"), none, none, false}},
        {JSON(""), {QString(""), none, none, false}},
        {JSON("-7"), {QString("-7"), -7.0, -7, false}},
        {JSON("+42"), {QString("+42"), 42.0, 42, false}},
        {JSON(" 42"), {QString(" 42"), none, none, false}},
        {JSON("-"), {QString("-"), none, none, false}},
        {JSON("+-5"), {QString("+-5"), none, none, false}},
        {JSON("4.2"), {QString("4.2"), 4.2, none, false}},
        {JSON("9223372036854775807"),
            {QString("9223372036854775807"), 9223372036854775807.0, std::numeric_limits<qint64>::max(), false}},
        {JSON("9223372036854775808"), {QString("9223372036854775808"), 9223372036854775808.0, none, false}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(describe(c.json));
        EXPECT_EQ(c.json.string(), c.reads.string);
        EXPECT_EQ(c.json.doubleValue(), c.reads.number);
        EXPECT_EQ(c.json.intValue(), c.reads.integer);
        EXPECT_EQ(c.json.boolValue(), c.reads.flag);
    }
}

TEST(JSON, SubscriptsReachIntoObjectsAndArraysAndGiveEmptyReadersOtherwise)
{
    const JSON json = JSON::parse(R"({"a": [1, 2], "n": null, "o": {"x": "y"}})");
    EXPECT_EQ(json["a"][1].intValue(), 2);
    EXPECT_FALSE(json["a"][2].raw());
    EXPECT_FALSE(json["a"][-1].raw());
    EXPECT_FALSE(json["b"].raw());
    EXPECT_FALSE(json["A"].raw()) << "keys are case-sensitive";
    // The pointer is tested before it is dereferenced, so a missing node fails the check instead
    // of ending the test program.
    EXPECT_TRUE(json["n"].raw() && json["n"].raw()->isNull()) << "null is a node of its own";
    EXPECT_FALSE(json["n"]["x"].raw());
    EXPECT_EQ(json["o"]["x"].string(), QString("y"));
    EXPECT_EQ(json["a"].array().size(), 2);
    EXPECT_TRUE(json.array().isEmpty()) << "array over an object";
    EXPECT_FALSE(json["a"]["x"].raw()) << "a key over an array";
    EXPECT_FALSE(json["o"][0].raw()) << "an index over an object";
    // An empty reader can be subscripted again, so a long path needs just one check at its end.
    EXPECT_FALSE(JSON()["a"][0]["b"].raw());
    EXPECT_TRUE(JSON().array().isEmpty());
    // Text that does not parse gives the same empty reader as a missing node; the result does not
    // tell the two apart.
    EXPECT_FALSE(JSON::parse("not json").raw());
}

TEST(JSON, TheCostCountsWhatAParseWouldBuildAndSkipsStrings)
{
    const struct
    {
        const char *text;
        // The wanted figures follow containers plus commas plus one: "[1, 2, 3]" has 1 container
        // and 2 commas, giving 4. An empty container counts as if it held a value, so "[]" gives 2
        // and the empty text gives 1.
        qsizetype values;
        qsizetype containers;
        // Deepest nesting reached, not the number of containers: three arrays side by side inside
        // another give 2, not 4.
        int depth;
    } cases[] = {
        {"", 1, 0, 0},
        {"[]", 2, 1, 1},
        {"[1, 2, 3]", 4, 1, 1},
        {"[[0],[0],[0]]", 7, 4, 2},
        {R"({"a": {"b": [1, {"c": 2}]}})", 6, 4, 4},
        // Brackets, commas and escaped quotes inside strings are text.
        {R"(["[[,]]", "\"[,", "\\"])", 4, 1, 1},
        // Unbalanced closers never make the depth negative.
        {"]]][[", 3, 2, 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        const JSON::Cost cost = JSON::costOf(QByteArray(c.text));
        EXPECT_EQ(cost.values, c.values);
        EXPECT_EQ(cost.containers, c.containers);
        EXPECT_EQ(cost.depth, c.depth);
    }
}
