/*
 * Texts for display are cut to a number of grapheme clusters that depends on their kind, under a
 * second cap in UTF-16 code units, and the cut must not split a surrogate pair. The first test
 * holds TextBounds::cut to written-out results; after that cut is the reference which decoding
 * from UTF-8 has to match, for stacked marks and for random texts. The last two tests cover absent
 * input and the JSON reader, which applies the same bounds.
 */
#include "core/TextBounds.h"
#include "core/Graphemes.h"
#include "core/JSON.h"

#include <QJsonObject>
#include <QRandomGenerator>
#include <gtest/gtest.h>

using TextBounds::Kind;

namespace {

// The loops below take their bounds from this list, so a new Kind is tested only once it is added
// here.
const Kind kKinds[] = {Kind::Name, Kind::Line, Kind::Paragraph};

// "e" with a combining acute accent: one cluster of two code units.
const QString kAccented = QStringLiteral("e") + QChar(0x0301);
// A family emoji: one cluster of seven surrogate pairs and joiners.
const QString kFamily = QString::fromUtf8("\xf0\x9f\x91\xa8\xe2\x80\x8d\xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x91\xa7");

// Looks both ways: a high surrogate needs a low one after it and a low one needs a high one before
// it, and the ends of the text count as a missing neighbour.
bool hasLoneSurrogate(const QString &text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        // The length test comes first, so the last code unit is not followed by a read past the
        // end.
        if (text.at(i).isHighSurrogate() && (i + 1 == text.size() || !text.at(i + 1).isLowSurrogate()))
            return true;
        if (text.at(i).isLowSurrogate() && (i == 0 || !text.at(i - 1).isHighSurrogate()))
            return true;
    }
    return false;
}

} // namespace

TEST(TextBounds, ATextWithinItsBoundIsKeptWholeAndALongerOneKeepsItsFirstClusters)
{
    for (const Kind kind : kKinds) {
        const qsizetype max = TextBounds::maxClusters(kind);
        SCOPED_TRACE(max);
        struct Case
        {
            const char *name;
            QString text;
            QString kept;
        };
        // Inputs and results are built from max, so the rows hold for each kind. In the emoji row
        // the leading letter uses one cluster and leaves room for max - 1 families of eight code
        // units each; the code unit cap must be wide enough for those, or the row would lose some.
        const Case cases[] = {
            {"empty", QString(), QString()},
            {"short", QStringLiteral("Apple Inc."), QStringLiteral("Apple Inc.")},
            {"exactly the bound", QString(max, u'x'), QString(max, u'x')},
            {"one over", QString(max + 1, u'x'), QString(max, u'x')},
            {"accents: the bound in clusters, not code units", kAccented.repeated(max), kAccented.repeated(max)},
            {"accents one over", kAccented.repeated(max + 1), kAccented.repeated(max)},
            {"emoji never halved", QStringLiteral("a") + kFamily.repeated(max),
                QStringLiteral("a") + kFamily.repeated(max - 1)},
            {"fifteen megabytes", QString(15 * 1024 * 1024, u'n'), QString(max, u'n')},
        };
        for (const Case &c : cases) {
            SCOPED_TRACE(c.name);
            const QString kept = TextBounds::cut(c.text, kind);
            EXPECT_EQ(kept, c.kept);
            EXPECT_EQ(TextBounds::fromUtf8(c.text.toUtf8(), kind), c.kept);
            // The temporary byte array lives until the call has returned, so the pointer stays
            // valid. An empty C string must give an empty text and not nullopt, which would
            // compare unequal.
            EXPECT_EQ(TextBounds::fromCString(c.text.toUtf8().constData(), kind), c.kept);
        }
    }
}

TEST(TextBounds, ClustersOfManyMarksAreCutWithinTheCodeUnitWindowAndNeverInsideAPair)
{
    // A letter under 100 marks, then an astral letter under 100 marks, many times over:
    // every cluster is longer than the window allows on average.
    const QString marks = QString(100, QChar(0x0301));
    const QString astral = QString::fromUtf8("\xf0\x9d\x90\x80"); // a surrogate pair
    // One repeat is 1 + 100 + 2 + 100 = 203 code units in only two clusters, so 4000 repeats make
    // 812000 units in 8000 clusters.
    const QString zalgo = (QStringLiteral("a") + marks + astral + marks).repeated(4000);
    for (const Kind kind : kKinds) {
        SCOPED_TRACE(TextBounds::maxClusters(kind));
        // The leading letters move the repeats along, so the code unit cap meets them at four
        // different offsets.
        for (qsizetype shift = 0; shift < 4; ++shift) {
            const QString text = QString(shift, u'b') + zalgo;
            const QString kept = TextBounds::cut(text, kind);
            // Only upper limits are asked for, and startsWith then makes sure that the result is
            // an untouched beginning of the text.
            EXPECT_LE(kept.size(), TextBounds::maxClusters(kind) * TextBounds::kMaxUnitsPerCluster);
            EXPECT_LE(Graphemes::count(kept), TextBounds::maxClusters(kind));
            EXPECT_TRUE(text.startsWith(kept));
            EXPECT_FALSE(hasLoneSurrogate(kept));
            EXPECT_EQ(TextBounds::fromUtf8(text.toUtf8(), kind), kept);
        }
    }
}

TEST(TextBounds, DecodingOnlyTheKeptBytesGivesWhatDecodingEverythingGives)
{
    // Random texts of one-, two-, three- and four-byte characters and combining marks, around
    // each bound's windows.
    const char32_t pieces[] = {U'a', U' ', 0xe9, 0x0301, 0x20ac, 0x4e2d, 0x1f600, 0x1d400, 0x200d};
    // The fixed seed gives the same texts on each run, so a failure named by its draw and length
    // can be repeated.
    QRandomGenerator random(95);
    for (const Kind kind : kKinds) {
        const qsizetype max = TextBounds::maxClusters(kind);
        // One cluster's worth below and above the bound, well past it, just over the code unit
        // cap, and twice that cap.
        const qsizetype lengths[] = {max - 1, max + 1, max * 3, max * TextBounds::kMaxUnitsPerCluster + 3,
            max * TextBounds::kMaxUnitsPerCluster * 2};
        for (const qsizetype length : lengths) {
            for (int draw = 0; draw < 20; ++draw) {
                QString text;
                // One unit more than length, because a pair added at length - 1 ends one past it.
                text.reserve(length + 1);
                // Draws from the first 1 to 9 pieces: a spread of 1 gives only the letter a, 2
                // stays within ASCII, and 9 mixes everything.
                const int spread = 1 + random.bounded(int(std::size(pieces)));
                while (text.size() < length) {
                    const char32_t piece = pieces[random.bounded(spread)];
                    // Pieces above U+FFFF go in as a whole pair, so a lone surrogate in the result
                    // could only come from the cut.
                    if (QChar::requiresSurrogates(piece)) {
                        text.append(QChar(QChar::highSurrogate(piece)));
                        text.append(QChar(QChar::lowSurrogate(piece)));
                    } else {
                        text.append(QChar(char16_t(piece)));
                    }
                }
                const QByteArray bytes = text.toUtf8();
                const QString expected = TextBounds::cut(text, kind);
                ASSERT_EQ(TextBounds::fromUtf8(bytes, kind), expected) << "draw " << draw << " of length " << length;
                ASSERT_FALSE(hasLoneSurrogate(expected));
            }
        }
    }
}

TEST(TextBounds, NothingStaysNothing)
{
    // Absent input stays apart from empty input, which the first test expects back as an empty
    // text.
    EXPECT_EQ(TextBounds::cut(std::optional<QString>(), Kind::Name), std::nullopt);
    EXPECT_EQ(TextBounds::fromCString(nullptr, Kind::Name), std::nullopt);
}

TEST(TextBounds, TheJsonReaderKeepsAShownTextWithinItsKindAndNumbersAsText)
{
    const JSON json(QJsonObject {{QStringLiteral("name"), QString(3'000'000, u'q')}, {QStringLiteral("id"), 42}});
    // The literal 256 pins the bound of Kind::Name itself, where the other tests read it from
    // maxClusters.
    EXPECT_EQ(json[QStringLiteral("name")].text(Kind::Name), QString(256, u'q'));
    EXPECT_EQ(json[QStringLiteral("id")].text(Kind::Name), QStringLiteral("42"));
    EXPECT_EQ(json[QStringLiteral("missing")].text(Kind::Name), std::nullopt);
}
