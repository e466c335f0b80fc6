// The widget files: their folder, the records' keys and value forms, the strict and optional
// key rules on reading, and writes that fail or are skipped leaving the old file.
#include "WidgetDataStore.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <sys/stat.h>

namespace {

// Stored times count seconds from this instant, so a moment one day after it is written as
// 86400.0.
const QDateTime kReference(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);

// A complete snapshot with all nine values set. Tests compare against it or copy it and change one
// field, and the exact bytes expected elsewhere depend on these values.
NowPlayingSnapshot sample()
{
    return NowPlayingSnapshot {QStringLiteral("Song"), QStringLiteral("Band"), QStringLiteral("Rhythmbox"), true, 60.5,
        180.0, kReference.addSecs(86400), QStringLiteral("#6B72FA"), false};
}

// An unopenable file and an empty one both give an empty array, so compare the result with known
// content to tell them apart.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Returns void because ASSERT_TRUE leaves the function with a bare return; a failed open therefore
// ends this helper but not the calling test. Opening with WriteOnly truncates, so each call
// replaces the earlier content, and the file is closed on return, before the store reads it.
void putFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

class WidgetDataStoreTest : public ::testing::Test
{
protected:
    // GoogleTest builds a new fixture object for each test, so this is constructed before and
    // destroyed after every test body.
    TemporaryHome home;
};

} // namespace

TEST_F(WidgetDataStoreTest, FilesLiveInTheGroupContainersWidgetDataFolder)
{
    const QString folder = qEnvironmentVariable("XDG_DATA_HOME") + "/quillbeam/group.com.quillbeam.app/WidgetData";
    EXPECT_EQ(WidgetDataStore::directory(), folder);
    EXPECT_EQ(WidgetDataStore::nowPlayingPath(), folder + "/nowplaying.json");
    EXPECT_EQ(WidgetDataStore::artworkPath(), folder + "/nowplaying-artwork.png");
    EXPECT_EQ(WidgetDataStore::todosPath(), folder + "/todos.json");
}

TEST_F(WidgetDataStoreTest, SnapshotWritesItsNineKeysCompactlyAndReadsBack)
{
    // The folder and its parents do not exist yet.
    ASSERT_FALSE(QFileInfo::exists(WidgetDataStore::directory()));
    WidgetDataStore::write(sample(), WidgetDataStore::nowPlayingPath());
    // Compares raw bytes, because parsing would hide the key order and the number form.
    // QJsonDocument would sort the keys and print 180, whereas the file keeps this order and
    // writes 180.0.
    EXPECT_EQ(fileBytes(WidgetDataStore::nowPlayingPath()),
        R"({"title":"Song","artist":"Band","sourceName":"Rhythmbox","isPlaying":true,"elapsed":60.5,)"
        R"("duration":180.0,"sampledAt":86400.0,"accentHex":"#6B72FA","hasArtwork":false})");
    // The read result is an optional, so a failed read also compares unequal here.
    EXPECT_EQ(WidgetDataStore::readSnapshot(WidgetDataStore::nowPlayingPath()), sample());
}

TEST_F(WidgetDataStoreTest, SampledAtTheReferenceDateIsZero)
{
    NowPlayingSnapshot snapshot = sample();
    snapshot.sampledAt = kReference;
    WidgetDataStore::write(snapshot, WidgetDataStore::nowPlayingPath());
    const QJsonObject object = QJsonDocument::fromJson(fileBytes(WidgetDataStore::nowPlayingPath())).object();
    // The default of -1 separates a stored zero from a key that is missing or not a number.
    EXPECT_EQ(object.value("sampledAt").toDouble(-1), 0.0);
    EXPECT_EQ(WidgetDataStore::readSnapshot(WidgetDataStore::nowPlayingPath())->sampledAt, kReference);
}

TEST_F(WidgetDataStoreTest, NonFiniteNumbersSkipTheWriteAndKeepTheOldFile)
{
    WidgetDataStore::write(sample(), WidgetDataStore::nowPlayingPath());
    const QByteArray before = fileBytes(WidgetDataStore::nowPlayingPath());
    for (double bad : {std::nan(""), std::numeric_limits<double>::infinity()}) {
        NowPlayingSnapshot elapsed = sample();
        // The new title makes any write that does go through visible in the bytes, even if the bad
        // number were replaced by a valid one.
        elapsed.title = "new";
        elapsed.elapsed = bad;
        WidgetDataStore::write(elapsed, WidgetDataStore::nowPlayingPath());
        NowPlayingSnapshot duration = elapsed;
        // Makes elapsed finite again so that duration alone is at fault. Negating the infinity
        // also covers the negative one, while a negated NaN is still NaN.
        duration.elapsed = 1;
        duration.duration = -bad;
        WidgetDataStore::write(duration, WidgetDataStore::nowPlayingPath());
    }
    EXPECT_EQ(fileBytes(WidgetDataStore::nowPlayingPath()), before);
}

TEST_F(WidgetDataStoreTest, SnapshotNeedsEveryKeyWithItsType)
{
    const QJsonObject good = QJsonDocument::fromJson(*sample().encode()).object();
    ASSERT_TRUE(NowPlayingSnapshot::decode(good));
    QJsonObject extra = good;
    extra.insert("volume", 3);
    EXPECT_EQ(NowPlayingSnapshot::decode(extra), sample()) << "unknown keys are ignored";
    // Breaks one key at a time, starting from a fresh copy of the good object, so a rejection can
    // only come from that key.
    for (const QString &key : good.keys()) {
        QJsonObject missing = good;
        missing.remove(key);
        EXPECT_FALSE(NowPlayingSnapshot::decode(missing)) << "missing " << key.toStdString();
        QJsonObject null = good;
        // Inserting Null keeps the key present with a null value, which differs from removing it,
        // yet both must be refused.
        null.insert(key, QJsonValue::Null);
        EXPECT_FALSE(NowPlayingSnapshot::decode(null)) << "null " << key.toStdString();
        QJsonObject wrong = good;
        // Text values become the number 1, while numbers and booleans become the text "1". So
        // elapsed given as "1" must be refused, not converted.
        wrong.insert(key, good.value(key).isString() ? QJsonValue(1) : QJsonValue("1"));
        EXPECT_FALSE(NowPlayingSnapshot::decode(wrong)) << "wrong type " << key.toStdString();
    }
    EXPECT_FALSE(NowPlayingSnapshot::decode(QJsonValue(QJsonArray())));
}

TEST_F(WidgetDataStoreTest, BrokenOrMissingSnapshotFilesReadAsNothing)
{
    EXPECT_FALSE(WidgetDataStore::readSnapshot(WidgetDataStore::nowPlayingPath()));
    // Valid JSON cut off after a key, as a half-written file would be.
    putFile(WidgetDataStore::nowPlayingPath(), "{\"title\":");
    EXPECT_FALSE(WidgetDataStore::readSnapshot(WidgetDataStore::nowPlayingPath()));
}

TEST_F(WidgetDataStoreTest, TodoRowsFollowTheRequiredAndOptionalKeyRules)
{
    const QString id = "0F8FAD5B-D9CB-469F-A165-70867728950E";
    // %2 sits just before the closing brace, so its text must be empty or begin with a comma. For
    // example, ,"overdue":"yes" gives ..."favorite":true,"overdue":"yes"}.
    const QString row = R"({"id":"%1","title":"Milk","done":false,"favorite":true%2})";
    struct Case
    {
        const char *name;
        QString file;
        // nullopt means the whole file is refused; an empty list means it was read and holds no
        // rows.
        std::optional<QList<WidgetTodoItem>> expected;
    };
    const WidgetTodoItem plain {QUuid::fromString(id), "Milk", false, true, std::nullopt, std::nullopt};
    WidgetTodoItem dated = plain;
    dated.dueText = "Today";
    dated.overdue = true;
    // One bad row discards the whole list, not just itself. Braces need their own case because
    // QUuid::fromString accepts them, while the reader must not. Letter case does not matter, as
    // the parsed ids compare equal.
    const QList<Case> cases {
        {"no optional keys", "[" + row.arg(id, "") + "]", QList {plain}},
        {"both optional keys", "[" + row.arg(id, R"(,"dueText":"Today","overdue":true)") + "]", QList {dated}},
        {"null optional keys", "[" + row.arg(id, R"(,"dueText":null,"overdue":null)") + "]", QList {plain}},
        {"extra keys", "[" + row.arg(id, R"(,"createdAt":3.5,"colour":"red")") + "]", QList {plain}},
        {"lower-case id", "[" + row.arg(id.toLower(), "") + "]", QList {plain}},
        {"empty array", "[]", QList<WidgetTodoItem> {}},
        {"missing id", R"([{"title":"Milk","done":false,"favorite":true}])", std::nullopt},
        {"braced id", "[" + row.arg("{" + id + "}", "") + "]", std::nullopt},
        {"bad id", "[" + row.arg("not-an-id", "") + "]", std::nullopt},
        {"missing done", QString(R"([{"id":"%1","title":"Milk","favorite":true}])").arg(id), std::nullopt},
        {"null title", QString(R"([{"id":"%1","title":null,"done":false,"favorite":true}])").arg(id), std::nullopt},
        {"one bad row of two", "[" + row.arg(id, "") + "," + row.arg("x", "") + "]", std::nullopt},
        {"overdue as text", "[" + row.arg(id, R"(,"overdue":"yes")") + "]", std::nullopt},
        {"object, not array", row.arg(id, ""), std::nullopt},
    };
    for (const Case &c : cases) {
        putFile(WidgetDataStore::todosPath(), c.file.toUtf8());
        const auto read = WidgetDataStore::readTodos(WidgetDataStore::todosPath());
        EXPECT_EQ(read, c.expected) << c.name;
        if (read && !read->isEmpty()) {
            // An absent or null flag counts as not overdue.
            EXPECT_EQ(read->first().isOverdue(), read->first().overdue.value_or(false)) << c.name;
        }
    }
    // The last case left a JSON object here, which also reads as nothing, so it has to go before
    // the missing file can be tested.
    WidgetDataStore::remove(WidgetDataStore::todosPath());
    EXPECT_EQ(WidgetDataStore::readTodos(WidgetDataStore::todosPath()), std::nullopt)
        << "a missing file gives nothing, unlike an empty array";
}

TEST_F(WidgetDataStoreTest, TodoRowsWriteOptionalKeysOnlyWhenPresent)
{
    // Given in lower case, yet expected in the file in upper case and without braces.
    const QUuid id = QUuid::fromString(QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e"));
    // An overdue of false is still a present value and is written; only nullopt drops the key. The
    // shared id shows that repeated ids are neither merged nor refused.
    const QList<WidgetTodoItem> rows {
        {id, "Open", false, false, QStringLiteral("Fri"), false},
        {id, "Done", true, false, std::nullopt, false},
        {id, "Bare", false, true, std::nullopt, std::nullopt},
    };
    WidgetDataStore::write(rows, WidgetDataStore::todosPath());
    EXPECT_EQ(fileBytes(WidgetDataStore::todosPath()),
        R"([{"id":"0F8FAD5B-D9CB-469F-A165-70867728950E","title":"Open","done":false,"favorite":false,)"
        R"("dueText":"Fri","overdue":false},)"
        R"({"id":"0F8FAD5B-D9CB-469F-A165-70867728950E","title":"Done","done":true,"favorite":false,"overdue":false},)"
        R"({"id":"0F8FAD5B-D9CB-469F-A165-70867728950E","title":"Bare","done":false,"favorite":true}])");
    EXPECT_EQ(WidgetDataStore::readTodos(WidgetDataStore::todosPath()), rows);
    // An empty list replaces the old rows with [] and does not delete the file, which keeps it
    // distinct from a missing one when read.
    WidgetDataStore::write(QList<WidgetTodoItem> {}, WidgetDataStore::todosPath());
    EXPECT_EQ(fileBytes(WidgetDataStore::todosPath()), "[]");
}

TEST_F(WidgetDataStoreTest, RemovingAMissingFileIsAcceptedAndWritesFailSilently)
{
    WidgetDataStore::remove(WidgetDataStore::artworkPath());
    EXPECT_FALSE(QFileInfo::exists(WidgetDataStore::artworkPath()));
    // A folder standing where the file should be: the write fails, nothing is thrown.
    QDir().mkpath(WidgetDataStore::todosPath());
    // writeBytes reports the failure through its result; write returns nothing to check, so the
    // test looks at the folder afterwards.
    EXPECT_FALSE(WidgetDataStore::writeBytes("[]", WidgetDataStore::todosPath()));
    WidgetDataStore::write(QList<WidgetTodoItem> {}, WidgetDataStore::todosPath());
    EXPECT_TRUE(QFileInfo(WidgetDataStore::todosPath()).isDir());
}

TEST_F(WidgetDataStoreTest, UnderAnOpenUmaskTheFolderAndFilesArePrivate)
{
    // Masking with 0777 drops the file type bits. A failed stat gives 0, which matches neither
    // expected mode.
    const auto mode = [](const QString &path) {
        struct stat st
        {
        };
        return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 0777 : 0;
    };
    const mode_t ownerReadWrite = 0600;
    const mode_t ownerAll = 0700;
    // With no umask, nothing is stripped from the modes asked for, so the private bits must come
    // from the store itself. The mask belongs to the whole process and is put back right after the
    // writes.
    const mode_t previous = ::umask(0);
    WidgetDataStore::write(QList<WidgetTodoItem> {}, WidgetDataStore::todosPath());
    WidgetDataStore::write(sample(), WidgetDataStore::nowPlayingPath());
    ::umask(previous);
    // The parent of WidgetData, the group folder, which the first write creates as well.
    const QString container = QFileInfo(WidgetDataStore::directory()).absolutePath();
    EXPECT_EQ(mode(container), ownerAll);
    EXPECT_EQ(mode(WidgetDataStore::directory()), ownerAll);
    EXPECT_EQ(mode(WidgetDataStore::todosPath()), ownerReadWrite);
    EXPECT_EQ(mode(WidgetDataStore::nowPlayingPath()), ownerReadWrite);

    // A file an older version left open to all is private after the next write.
    ASSERT_TRUE(QFile::setPermissions(WidgetDataStore::todosPath(), QFileDevice::Permissions(0x6666)));
    WidgetDataStore::write(QList<WidgetTodoItem> {}, WidgetDataStore::todosPath());
    // Qt's 0x6666 grants read and write to owner, user, group and others, which is mode 0666 on
    // disk. Ending at 0600 shows that a rewrite does not carry over the old file's mode.
    EXPECT_EQ(mode(WidgetDataStore::todosPath()), ownerReadWrite);
}
