// The media bridge's line reader: lines split at line feeds whatever the chunks, and strings
// past their caps cut at a character or, for artwork, dropped.
#include "services/BridgeLineReader.h"
#include "services/SystemTunewire.h"

#include <gtest/gtest.h>

namespace {

// Each line the reader hands on, fed whole and then a byte at a time: both must agree.
QList<QByteArray> linesOf(const QByteArray &bytes)
{
    // The callbacks append to these two lists by reference, so they are declared before the
    // readers and outlive them.
    QList<QByteArray> whole, single;
    BridgeLineReader wholeReader([&whole](const QByteArray &line) { whole << line; });
    wholeReader.consume(bytes);
    BridgeLineReader singleReader([&single](const QByteArray &line) { single << line; });
    // Single-byte chunks put a boundary at every position, also inside an escape or a multi-byte
    // character, so this run passes only if the reader keeps its state between calls.
    for (const char c : bytes)
        singleReader.consume(QByteArray(1, c));
    EXPECT_EQ(whole, single);
    return whole;
}

// Gives the decoded record of input that should hold one line. The size check doesn't stop the
// test, so the empty case is handled before first() is called.
std::optional<SystemNowPlaying> only(const QByteArray &bytes)
{
    const QList<QByteArray> lines = linesOf(bytes);
    EXPECT_EQ(lines.size(), 1);
    return lines.isEmpty() ? std::nullopt : SystemNowPlaying::decode(lines.first());
}

constexpr qsizetype kCap = BridgeLineReader::kMaxTextBytes;

TEST(BridgeLineReader, ShortLinesPassUnchangedAndEmptyOnesAreSkipped)
{
    // A raw string, so the backslashes reach the reader as JSON escapes; the escaped quotes must
    // not end the title.
    const QByteArray line = R"({"type":"nowPlaying","title":"a \"b\" \\ \u00e9","artwork":"QUJD","pid":7})";
    // The blank line between the copies gives nothing, and the unfinished tail is held back
    // because no line feed follows it.
    EXPECT_EQ(linesOf(line + "\n\n" + line + "\n{\"tit"), (QList<QByteArray> {line, line}));
}

TEST(BridgeLineReader, AnOverlongStringIsCutWhereACharacterEnds)
{
    struct Case
    {
        const char *name;
        QByteArray unit; // repeated far past the cap
        QString character; // what each unit reads as
    };
    const Case cases[] = {
        {"plain letters", "x", QStringLiteral("x")},
        {"two-byte characters", "\xc3\xa9", QStringLiteral("\u00e9")},
        {"four-byte characters", "\xf0\x9f\x8e\xb5", QString::fromUtf8("\xf0\x9f\x8e\xb5")},
        {"escapes", "\\u00e9", QStringLiteral("\u00e9")},
        {"escaped pairs", "\\ud83c\\udfb5", QString::fromUtf8("\xf0\x9f\x8e\xb5")},
        {"escaped quotes", "\\\"", QStringLiteral("\"")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Offsets so the cap falls at every place inside a unit.
        for (int offset = 0; offset < 12; ++offset) {
            // The repeated part is about twice the cap in bytes whatever the unit's width. Offsets
            // 0 to 11 cover the longest unit, the escaped pair, which takes 12 bytes.
            const QByteArray title = QByteArray(offset, 'o') + c.unit.repeated(2 * kCap / c.unit.size());
            const auto record = only("{\"title\":\"" + title + "\",\"playing\":true}\n");
            ASSERT_TRUE(record) << offset;
            ASSERT_TRUE(record->title);
            const QString text = record->title->mid(offset);
            EXPECT_EQ(record->title->left(offset), QString(offset, u'o'));
            EXPECT_GT(text.size(), 0);
            // Lengths count UTF-16 units, so a four-byte character has size 2. Half a pair left at
            // the end would give an odd length: 5 / 2 repeats the character twice, 4 units, and
            // the comparison fails.
            EXPECT_EQ(text, c.character.repeated(text.size() / c.character.size())) << offset;
            // This field comes after the cut title, so it shows that the reader found the title's
            // real closing quote.
            EXPECT_EQ(record->playing, true);
        }
    }
}

TEST(BridgeLineReader, ArtworkPastItsCapIsDroppedAndTheTrackKept)
{
    const QByteArray art = QByteArray(BridgeLineReader::kMaxArtworkBytes, 'A');
    // The pid follows the artwork, so it also shows that the rest of the line is kept when the
    // picture goes.
    const auto record = only("{\"title\":\"Song\",\"artwork\":\"" + art + "\",\"pid\":3}\n");
    ASSERT_TRUE(record);
    EXPECT_EQ(record->title, QStringLiteral("Song"));
    EXPECT_EQ(record->artwork, std::nullopt);
    EXPECT_EQ(record->pid, 3);

    const QByteArray small = QByteArray(BridgeLineReader::kMaxTextBytes * 4, 'A');
    EXPECT_EQ(only("{\"artwork\":\"" + small + "\"}\n")->artwork, QString::fromLatin1(small))
        << "a picture is not held to a title's cap";
    EXPECT_EQ(only("{\"x\":{\"artwork\":\"" + small + "\"},\"title\":\"t\"}\n")->title, QStringLiteral("t"))
        << "only the top level's artwork is a picture";
}

TEST(BridgeLineReader, ALineThatStaysTooLongIsDroppedAndTheNextRead)
{
    // Digits are no string that could be cut, so the line itself stays over its cap.
    const QByteArray digits(BridgeLineReader::kMaxLineBytes + 1, '1');
    EXPECT_EQ(linesOf("{\"pid\":" + digits + "}\n{\"title\":\"next\"}\n"), QList<QByteArray> {"{\"title\":\"next\"}"});
}

} // namespace
