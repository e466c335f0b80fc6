/*
 * Tests a JSON object reader that keeps long top-level strings as checked bytes and parses one
 * only when its value is asked for. The quick reading either answers with the members or declines
 * the text as a whole, and the main table holds both outcomes against Qt's own parser over the
 * same bytes. Reading a value changes its state, so whether it is unparsed has to be asked before
 * value() is called. A copy has a state of its own, which lets it be parsed on another thread
 * while the original stays as it was.
 */
#include "core/LazyJsonValue.h"
#include "core/JsonWriter.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>
#include <gtest/gtest.h>

namespace {

// Long enough to be kept unparsed at the tests' threshold, short enough to read in a failure.
constexpr qsizetype kLazyFrom = 16;

// For texts spelt with \x escapes, which a raw string literal would leave as they stand. The
// length is found by the first NUL, so the text must not contain one.
QByteArray utf8(const char *text)
{
    return QByteArray(text);
}

} // namespace

// Every text reads as the parser reads it whole, or is left to the parser; long plain strings
// of the top-level object are kept unparsed, anything the quick reading cannot be sure of is not.
TEST(LazyJsonValue, AnObjectReadsAsTheParserReadsItWhole)
{
    struct Case
    {
        // Named in a failure, but also read by the test: a row with "twice" in its name may be
        // declined although the parser takes the text, so that word must stay in those names.
        const char *what;
        QByteArray text;
        // Whether readObject answers (false: the parser decides), and the keys kept unparsed.
        bool answers;
        // No row lists more than one key, so the order in which the members are walked plays no
        // part in the comparison.
        QStringList unparsed;
    };
    // Being answered and being kept unparsed are separate matters. A lone surrogate, an escaped
    // NUL, a raw tab or an unknown escape still gets an answer, but its string is parsed at once.
    // The same goes for long strings that are nested, used as a key or stored under an escaped
    // key.
    const Case cases[] = {
        {"short values only", R"({"a":1,"b":"x","c":[true,null],"d":{"e":"f"}})", true, {}},
        {"a long string beside others", R"({"list":"[{\"text\":\"a copy\"}]","n":2})", true, {"list"}},
        {"escapes and a surrogate pair", R"({"t":"\"\\\/\b\f\n\r\t \u00e9 \ud83d\ude00 end"})", true, {"t"}},
        {"raw multi-byte text", utf8("{\"t\":\"Beyonc\xc3\xa9 \xf0\x9f\x98\x80 \xe2\x82\xac \xf4\x8f\xbf\xbf.\"}"),
            true, {"t"}},
        {"blanks around everything", " \n{ \"t\" :\t\"a string long enough\" , \"u\" : 1 }\r\n", true, {"t"}},
        {"a long string inside an array", R"({"a":["a string long enough"]})", true, {}},
        {"a long string inside an object", R"({"a":{"b":"a string long enough"}})", true, {}},
        {"a long string as a key", R"({"a string long enough":1})", true, {}},
        {"an escaped key", R"({"k\u0065y":"a string long enough"})", true, {}},
        {"a lone high surrogate escaped", R"({"t":"\ud800 and more text"})", true, {}},
        {"a lone low surrogate escaped", R"({"t":"\udc00 and more text"})", true, {}},
        {"an escaped NUL", R"({"t":"\u0000 and more text"})", true, {}},
        {"a raw tab", "{\"t\":\"a\tstring long enough\"}", true, {}},
        // The parser lets an unknown escape through; the quick reading leaves it to the parser.
        {"an unknown escape", R"({"t":"a string \x long enough"})", true, {}},
        {"the empty object", "{}", true, {}},
        // Cut or lying texts.
        {"cut inside a long string", R"({"t":"a string long eno)", false, {}},
        {"cut after a long string", R"({"t":"a string long enough")", false, {}},
        {"cut inside an escape", R"({"t":"a string long enough\u00)", false, {}},
        {"a member without a comma", R"({"t":"a string long enough" "u":"a string long enough"})", false, {}},
        {"a member without a colon", R"({"t" "a string long enough"})", false, {}},
        {"a key named twice", R"({"t":"a string long enough","t":"another string long enough"})", false, {}},
        {"a key named twice, once short", R"({"t":1,"t":"a string long enough"})", false, {}},
        {"a key named twice, once escaped", R"({"t":"a string long enough","\u0074":2})", false, {}},

        {"an overlong form", utf8("{\"t\":\"a string \xc0\xaf long enough\"}"), false, {}},
        {"a raw surrogate", utf8("{\"t\":\"a string \xed\xa0\x80 long enough\"}"), false, {}},
        {"past U+10FFFF", utf8("{\"t\":\"a string \xf4\x90\x80\x80 long enough\"}"), false, {}},
        {"a stray continuation byte", utf8("{\"t\":\"a string \x80 long enough\"}"), false, {}},
        {"a multi-byte sequence cut by the quote", utf8("{\"t\":\"a string long enough\xe2\x82\"}"), false, {}},
        {"text after the object", R"({"t":"a string long enough"} x)", false, {}},
        {"two objects", R"({"t":"a string long enough"}{})", false, {}},
        {"an array", R"(["a string long enough"])", false, {}},
        {"a bare string", R"("a string long enough")", false, {}},
        {"a closing bracket too many", R"({"t":"a string long enough"}])", false, {}},
        {"mismatched brackets", R"({"t":["a string long enough"}})", false, {}},
        {"nothing", "", false, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QJsonParseError error {};
        // The reference for the row. Its error is kept so that a declined text can be checked as
        // well.
        const QJsonDocument whole = QJsonDocument::fromJson(c.text, &error);
        const auto members = LazyJsonValue::readObject(c.text, kLazyFrom);
        ASSERT_EQ(members.has_value(), c.answers);
        // A text may also parse without error and still be declined because it is not an object,
        // as in the array row.
        if (!members) {
            // Left to the parser: either it refuses the text too, or it names a key twice.
            EXPECT_TRUE(error.error != QJsonParseError::NoError || !whole.isObject()
                || std::string(c.what).find("twice") != std::string::npos);
            continue;
        }
        ASSERT_EQ(error.error, QJsonParseError::NoError);
        const QJsonObject object = whole.object();
        // The loop below visits only the keys the quick reading found, so a member it missed would
        // show up here and nowhere else.
        ASSERT_EQ(qsizetype(members->size()), object.size());
        QStringList unparsed;
        for (const auto &[key, value] : *members) {
            // Asked before value(), which parses and so changes the answer; the check at the end
            // of the loop body expects that change.
            if (value.isUnparsed())
                unparsed << key;
            EXPECT_EQ(value.value(), object.value(key)) << key.toStdString();
            EXPECT_FALSE(value.isUnparsed());
        }
        EXPECT_EQ(unparsed, c.unparsed);
    }
}

TEST(LazyJsonValue, AStringUnderTheThresholdIsParsedAtOnce)
{
    // The threshold counts the quotes.
    const QByteArray text = R"({"short":"0123456789abc","long":"0123456789abcd"})";
    // The first string has 13 characters, 15 bytes with its quotes, one short of the 16 asked for.
    // The second has 14, which makes 16 and is enough.
    const auto members = LazyJsonValue::readObject(text, kLazyFrom);
    ASSERT_TRUE(members);
    EXPECT_FALSE(members->at("short").isUnparsed());
    EXPECT_TRUE(members->at("long").isUnparsed());
}

TEST(LazyJsonValue, AnUnparsedValueIsWrittenAsItWasReadAndComparesByValue)
{
    const QByteArray kept = R"("[{\"text\":\"caf\u00e9\"}]")";
    const auto members = LazyJsonValue::readObject("{\"list\":" + kept + "}", kLazyFrom);
    ASSERT_TRUE(members);
    // Refers into members, which has to outlive it.
    const LazyJsonValue &value = members->at("list");
    ASSERT_TRUE(value.isUnparsed());
    EXPECT_FALSE(value.isNull());
    JsonWriter writer;
    writer.beginObject().key(u"list");
    // The writer stands after a key here, so the value supplies only what follows the colon.
    value.write(writer);
    writer.endObject();
    EXPECT_EQ(writer.text(), "{\"list\":" + kept + "}");
    EXPECT_TRUE(value.isUnparsed());

    // A copy compares with its original without parsing either, and with the parsed value too.
    const LazyJsonValue copy = value;
    EXPECT_TRUE(copy == value);
    EXPECT_TRUE(value.isUnparsed());
    // Holds é as a character while the kept text spells it as an escape, so the two are equal by
    // value and not byte by byte.
    const LazyJsonValue parsed(QJsonValue(QString::fromUtf8("[{\"text\":\"caf\xc3\xa9\"}]")));
    EXPECT_TRUE(parsed == copy);
    EXPECT_FALSE(LazyJsonValue(QJsonValue(QStringLiteral("other"))) == value);
    // Comparing with a parsed value had to parse the copy; the earlier comparison with its twin
    // did not.
    EXPECT_FALSE(copy.isUnparsed());
    EXPECT_TRUE(LazyJsonValue(QJsonValue()).isNull());
    // A default value is undefined, which differs from the null checked just above.
    EXPECT_TRUE(LazyJsonValue().value().isUndefined());
}

TEST(LazyJsonValue, ACopyHandedToAnotherThreadIsParsedThereAndTheOriginalIsNot)
{
    const auto members = LazyJsonValue::readObject(R"({"list":"a list stored as text"})", kLazyFrom);
    ASSERT_TRUE(members);
    const LazyJsonValue &original = members->at("list");
    const LazyJsonValue copy = original;
    QString read;
    // Both copy and read are captured by reference, so they must outlive the thread. Once wait()
    // has returned the thread is over, and read can be used here without a lock. The caller owns
    // the QThread and deletes it afterwards.
    QThread *thread = QThread::create([&] { read = copy.value().toString(); });
    thread->start();
    thread->wait();
    delete thread;
    EXPECT_EQ(read, QStringLiteral("a list stored as text"));
    // Had the two shared their parsed state, reading the copy would have changed the original as
    // well.
    EXPECT_TRUE(original.isUnparsed());
}

TEST(LazyJsonValue, OnlyAWholeStringThatTheParserTakesIsChecked)
{
    // The input must be one string from quote to quote. Half a surrogate pair and a raw control
    // byte are turned down although the quotes match, and two strings in a row fail on what
    // follows the first.
    const std::pair<QByteArray, bool> cases[] = {
        {R"("plain")", true},
        {R"("")", true},
        {R"("\ud83d\ude00")", true},
        {R"("\ud83d")", false},
        {R"("two" "strings")", false},
        {R"("cut)", false},
        {R"(plain)", false},
        {"", false},
        {"\"a\x01\"", false},
    };
    for (const auto &[text, checked] : cases) {
        EXPECT_EQ(LazyJsonValue::isCheckedString(text), checked) << text.toStdString();
        // Wrapped in an array so that acceptance can be counted: a text the parser refuses would
        // give an empty array, of size 0.
        if (checked)
            EXPECT_EQ(QJsonDocument::fromJson("[" + text + "]").array().size(), 1);
    }
}
