// The compiled-in release notes: which versions a user missed, the running version, and the
// catalogue's every text.
#include "core/ReleaseNotes.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Keeps the order of the entries, so a comparison with its result checks order as well as content.
QStringList versions(const QList<ReleaseNotesEntry> &entries)
{
    QStringList out;
    for (const ReleaseNotesEntry &entry : entries)
        out << entry.version;
    return out;
}

class ReleaseNotesTest : public ::testing::Test
{
protected:
    // The overrides are set through static calls and would leak into the next test. Clearing them
    // here also covers a test that an ASSERT leaves early, and it happens before m_dir deletes the
    // file that the override names.
    ~ReleaseNotesTest() override
    {
        ReleaseNotes::setEntriesForTesting(std::nullopt);
        ReleaseNotes::setVersionFileForTesting(std::nullopt);
    }

    // Writes to the same path each time and truncates it, so a second call replaces the first
    // content. The file is closed on return, which flushes it before the caller reads it, and it
    // lives only as long as m_dir.
    QString versionFile(const QByteArray &content)
    {
        const QString path = m_dir.filePath("VERSION");
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
        return path;
    }

    QTemporaryDir m_dir;
};

} // namespace

// The version is looked up by exact text, not compared by size: "0.9" is lower than both entries
// and still lists nothing, as do the unlisted "2026.0.2" and "1.0 " with its trailing blank.
TEST_F(ReleaseNotesTest, SinceListsOnlyTheEntriesAfterAnExactlyListedVersion)
{
    const struct
    {
        const char *version;
        QStringList expected;
    } cases[] = {
        {"", {}},
        {"1.0", {"2026.0.1-beta"}},
        {"2026.0.1-beta", {}},
        {"0.9", {}},
        {"2026.0.2", {}},
        {"1.0 ", {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(versions(ReleaseNotes::since(QString::fromLatin1(c.version))), c.expected) << '"' << c.version << '"';
}

TEST_F(ReleaseNotesTest, TheRunningVersionIsTheInstalledFilesThenTheNewestEntryThenOnePointZero)
{
    EXPECT_EQ(ReleaseNotes::currentVersion(), "2026.0.1-beta") << "the build's own file";
    ReleaseNotes::setVersionFileForTesting(versionFile("2026.0.2\n"));
    EXPECT_EQ(ReleaseNotes::currentVersion(), "2026.0.2");
    // An empty file counts as no version, just like the missing one below, and the newest entry
    // takes over.
    ReleaseNotes::setVersionFileForTesting(versionFile(""));
    EXPECT_EQ(ReleaseNotes::currentVersion(), "2026.0.1-beta");
    ReleaseNotes::setVersionFileForTesting(m_dir.filePath("missing"));
    EXPECT_EQ(ReleaseNotes::currentVersion(), "2026.0.1-beta");
    // The version file is still the missing one here, so with the catalogue empty as well only the
    // last fallback is left.
    ReleaseNotes::setEntriesForTesting(QList<ReleaseNotesEntry> {});
    EXPECT_EQ(ReleaseNotes::currentVersion(), "1.0");
    EXPECT_EQ(ReleaseNotes::latest(), std::nullopt);
}

TEST_F(ReleaseNotesTest, TheCatalogueHasTwoEntriesWithTheirCounts)
{
    const QList<ReleaseNotesEntry> all = ReleaseNotes::all();
    // Must stop the test on failure, since the lines below index both entries.
    ASSERT_EQ(all.size(), 2);
    EXPECT_EQ(std::tuple(all[0].highlights.size(), all[0].alsoNew.size(), all[0].fixes.size()), std::tuple(2, 5, 4));
    EXPECT_EQ(std::tuple(all[1].highlights.size(), all[1].alsoNew.size(), all[1].fixes.size()), std::tuple(0, 5, 5));
    EXPECT_EQ(all[0].highlights[0].tile, FeatureHighlight::Preview::todo);
    EXPECT_EQ(all[0].highlights[1].tile, FeatureHighlight::Preview::scrubber);
    EXPECT_EQ(ReleaseNotes::latest()->version, "2026.0.1-beta");
    // Fixes carry no symbol and stay white, while each "also new" note must bring a symbol.
    for (const ReleaseNotesEntry &entry : all) {
        for (const ReleaseNote &fix : entry.fixes) {
            EXPECT_EQ(fix.symbol, std::nullopt);
            EXPECT_EQ(fix.tint, QColor(Qt::white));
        }
        for (const ReleaseNote &note : entry.alsoNew)
            EXPECT_TRUE(note.symbol.has_value());
    }
}

// Flattens the catalogue into one text per fixture line: version, tagline, each highlight's title
// and detail, the other news, then the fixes. With the counts checked above, that is 2+4+5+4 = 15
// texts for the first entry and 2+0+5+5 = 12 for the second, so 27 lines. A text that holds a line
// break would shift every later line.
TEST_F(ReleaseNotesTest, EveryTextMatchesTheFixtureByteForByte)
{
    QFile fixture(QStringLiteral(QB_SOURCE_DIR "/tests/support/fixtures/release-notes.txt"));
    ASSERT_TRUE(fixture.open(QIODevice::ReadOnly));
    QList<QByteArray> expected = fixture.readAll().split('\n');
    // The fixture ends in a line break, so split leaves an empty piece after the last text.
    expected.removeLast();
    QList<QByteArray> texts;
    for (const ReleaseNotesEntry &entry : ReleaseNotes::all()) {
        texts << entry.version.toUtf8() << entry.tagline.toUtf8();
        for (const FeatureHighlight &highlight : entry.highlights)
            texts << highlight.title.toUtf8() << highlight.detail.toUtf8();
        for (const ReleaseNote &note : entry.alsoNew)
            texts << note.text.toUtf8();
        for (const ReleaseNote &fix : entry.fixes)
            texts << fix.text.toUtf8();
    }
    ASSERT_EQ(texts.size(), expected.size());
    for (qsizetype i = 0; i < texts.size(); ++i)
        EXPECT_EQ(texts[i], expected[i]) << i;
    // Three em dashes, and only ASCII apostrophes.
    int dashes = 0;
    for (const QByteArray &text : texts) {
        // The texts are UTF-8 bytes here, so the em dash is counted as its three-byte sequence;
        // the one below is the curly apostrophe U+2019.
        dashes += text.count("\xE2\x80\x94");
        EXPECT_FALSE(text.contains("\xE2\x80\x99")) << text.constData();
    }
    EXPECT_EQ(dashes, 3);
}
