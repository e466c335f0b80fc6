// The meeting files: the clock text, one session byte for byte in its private folder, what a
// folder of mixed files loads, what decodes, and deleting by the parsed identifier.
#include "MeetingsFixture.h"

#include "core/ReferenceDate.h"

#include <sys/stat.h>

namespace {

using MeetingStoreTest = MeetingsFixture;

// Checks the stored form of a meeting from the exact bytes up to the controller's list, and what
// loading and deleting do with files that do not fit. session() builds meetings with fixed
// contents, so whole sessions and files can be compared. writeFile() goes round the store, which
// lets broken, misnamed or foreign files lie beside those from MeetingStore::write(). It does not
// create the folder, so ensurePrivateDir() or a first write() has to come before it. The files
// must also be in place before meetings() is first called, since the controller's list comes from
// them.
QUuid uuid(const char *text)
{
    return QUuid::fromString(QLatin1String(text));
}

// The identifier, start and title are the caller's; the duration and the single line are the same
// in each session made here, so two of them differ just in what the caller passed. startedAt is a
// number on the ReferenceDate scale, as in the files.
MeetingSession session(const char *id, double startedAt, const QString &title = QStringLiteral("Meeting"))
{
    MeetingSession made;
    made.id = uuid(id);
    made.title = title;
    made.startedAt = ReferenceDate::toDateTime(startedAt);
    made.duration = 61.5;
    made.lines = {{uuid("11111111-2222-3333-4444-555555555555"), 3.25, QStringLiteral("hello")}};
    return made;
}

// Returns void because ASSERT_TRUE leaves the function without a value. A failure ends this helper
// but not the calling test. The file is closed, and so flushed, when the QFile goes out of scope.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Keeps just the permission bits. A path that cannot be read gives -1, which equals no real mode,
// so a missing file fails the comparison.
int mode(const QString &path)
{
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 0777) : -1;
}

} // namespace

TEST(MeetingClock, RoundsHalvesUpAndAddsHoursOnlyFromOneHour)
{
    // Rounding comes before the split into fields, so a carry runs through: 3599.5 becomes 3600
    // and shows as 1:00:00, not 59:60. The leading field is not padded, the later ones are: 3725 =
    // 3600 + 2 x 60 + 5 gives 1:02:05.
    const std::pair<double, const char *> cases[] = {{0, "0:00"}, {59.4, "0:59"}, {59.5, "1:00"}, {754, "12:34"},
        {3599.4, "59:59"}, {3599.5, "1:00:00"}, {3725, "1:02:05"}, {36000, "10:00:00"}};
    for (const auto &[seconds, text] : cases)
        EXPECT_EQ(MeetingController::clock(seconds), QLatin1String(text)) << seconds;
}

TEST_F(MeetingStoreTest, WritesOneSessionByteForByteAsAPrivateFileInAPrivateFolder)
{
    // Chosen to exercise the encoder: a lower-case identifier, a fractional start, and quotes and
    // a slash in the title.
    MeetingSession written = session("a1b2c3d4-0000-4000-8000-00000000abcd", 778000000.5,
        QStringLiteral("Meeting 3 Sep, 14:30 \"Q3/Q4\""));
    // A whole number, to show that numbers are still written with a fraction, as 1845.0.
    written.duration = 1845;
    written.lines << MeetingLine {uuid("aaaaaaaa-bbbb-cccc-dddd-eeeeeeeeeeee"), 12, QStringLiteral("either/or\nnext")};
    const QString folder = MeetingStore::folder();
    ASSERT_TRUE(MeetingStore::write(folder, written));

    // The file name carries the identifier in upper case although it was given in lower case.
    const QString path = folder + QStringLiteral("/A1B2C3D4-0000-4000-8000-00000000ABCD.json");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The adjacent literals join into one line without spaces or a final line feed. The key order
    // is fixed, slashes are escaped, and an absent summary leaves no key behind.
    EXPECT_EQ(file.readAll(),
        QByteArray(R"({"id":"A1B2C3D4-0000-4000-8000-00000000ABCD","title":"Meeting 3 Sep, 14:30 \"Q3\/Q4\"",)"
                   R"("startedAt":778000000.5,"duration":1845.0,"lines":[)"
                   R"({"id":"11111111-2222-3333-4444-555555555555","at":3.25,"text":"hello"},)"
                   R"({"id":"AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE","at":12.0,"text":"either\/or\nnext"}]})"));
    EXPECT_EQ(mode(path), 0600);
    EXPECT_EQ(mode(folder), 0700);
    EXPECT_EQ(storedFiles(), QStringList {QStringLiteral("A1B2C3D4-0000-4000-8000-00000000ABCD.json")})
        << "no temporary is left behind";
    EXPECT_EQ(MeetingStore::decode(MeetingStore::encode(written)), written);

    // Once set, the summary is written as the last key, after the lines.
    written.summary = QStringLiteral("Ship Thursday.");
    EXPECT_TRUE(MeetingStore::encode(written).endsWith(R"(],"summary":"Ship Thursday."})"));
}

TEST_F(MeetingStoreTest, AFolderOfMixedFilesLoadsOnlyTheGoodLowerCaseJsonOnesLaterFirst)
{
    const QString folder = MeetingStore::folder();
    ASSERT_TRUE(Paths::ensurePrivateDir(folder));
    const MeetingSession earlier = session("00000000-0000-4000-8000-000000000001", 700000000);
    const MeetingSession later = session("00000000-0000-4000-8000-000000000002", 800000000);
    // Cut off in the middle of an object, so it cannot be parsed; the other files must load
    // regardless.
    writeFile(folder + QStringLiteral("/broken.json"), R"({"id":"00000000-0000-4000-8000-000000000003","title":)");
    // This file and notes.txt hold valid sessions that start later than the two good ones. If
    // either name were accepted, its session would head the list.
    writeFile(folder + QStringLiteral("/capital.JSON"),
        MeetingStore::encode(session("00000000-0000-4000-8000-000000000004", 900000000)));
    writeFile(folder + QStringLiteral("/notes.txt"),
        MeetingStore::encode(session("00000000-0000-4000-8000-000000000005", 900000000)));
    // Written in the order opposite to the expected one, and their names sort that way too, so the
    // result must come from the start times.
    ASSERT_TRUE(MeetingStore::write(folder, earlier));
    ASSERT_TRUE(MeetingStore::write(folder, later));

    EXPECT_EQ(MeetingStore::load(folder), (QList<MeetingSession> {later, earlier}));
    EXPECT_EQ(meetings().sessions(), (QList<MeetingSession> {later, earlier}));
    EXPECT_EQ(meetings().lastSession(), later);
}

TEST(MeetingStoreDecode, ReadsAnyKeyOrderAndCaseAndSkipsWhatLacksAField)
{
    // Keys out of the written order, a lower-case identifier, a whole number for "at" and an
    // escaped slash: the decoder has to take each of them.
    const QByteArray line = R"({"text":"a\/b","at":1,"id":"aaaaaaaa-bbbb-cccc-dddd-eeeeeeeeeeee"})";
    // Left open on purpose; each case below but the last two completes the object from "duration"
    // on.
    const QByteArray head = R"({"id":"a1b2c3d4-0000-4000-8000-00000000abcd","title":"T","startedAt":0,)";
    // A null summary counts as none and an unknown key is skipped, but a missing field or a wrong
    // type rejects the session: "2" is not a number, and 3 is not a summary. One line with a bad
    // identifier rejects the whole session, not just that line.
    const struct
    {
        QByteArray json;
        bool loads;
        std::optional<QString> summary;
    } cases[] = {
        {head + R"("duration":2,"lines":[)" + line + "]}", true, {}},
        {head + R"("duration":2,"lines":[],"summary":null,"extra":[1]})", true, {}},
        {head + R"("duration":2.5,"lines":[],"summary":"S"})", true, QStringLiteral("S")},
        {head + R"("duration":2})", false, {}},
        {head + R"("duration":"2","lines":[]})", false, {}},
        {head + R"("duration":2,"lines":[{"id":"x","at":1,"text":"t"}]})", false, {}},
        {head + R"("duration":2,"lines":[],"summary":3})", false, {}},
        {R"({"id":"not-a-uuid","title":"T","startedAt":0,"duration":2,"lines":[]})", false, {}},
        {"[]", false, {}},
    };
    for (const auto &c : cases) {
        const std::optional<MeetingSession> decoded = MeetingStore::decode(c.json);
        ASSERT_EQ(decoded.has_value(), c.loads) << c.json.constData();
        if (decoded) {
            EXPECT_EQ(decoded->summary, c.summary) << c.json.constData();
        }
    }
    const std::optional<MeetingSession> first = MeetingStore::decode(cases[0].json);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->id, uuid("A1B2C3D4-0000-4000-8000-00000000ABCD"));
    // value(0) gives an empty line when the list is empty, so a decoding failure shows up as a
    // failed comparison and not as a bad access.
    EXPECT_EQ(first->lines.value(0).text, "a/b");
}

TEST(MeetingSessionTranscript, JoinsTheLinesWithLineFeedsAndNothingAfterTheLast)
{
    // A session without lines gives an empty text, not a lone line feed.
    MeetingSession meeting;
    EXPECT_EQ(meeting.transcript(), "");
    meeting.lines = {{QUuid::createUuid(), 0, QStringLiteral("one")}, {QUuid::createUuid(), 1, QStringLiteral("two")}};
    EXPECT_EQ(meeting.transcript(), "one\ntwo");
}

TEST_F(MeetingStoreTest, DiscardDeletesOnlyTheFileNamedByTheInnerIdentifier)
{
    const QString folder = MeetingStore::folder();
    ASSERT_TRUE(Paths::ensurePrivateDir(folder));
    // The file's name and the identifier inside it differ; the name is never used to delete.
    const MeetingSession inner = session("00000000-0000-4000-8000-0000000000aa", 800000000);
    writeFile(folder + QStringLiteral("/other-name.json"), MeetingStore::encode(inner));
    const QString innerFile = folder + QLatin1Char('/') + MeetingStore::fileName(inner.id);
    // The same session now lies in two files, one under its proper name and one under another.
    writeFile(innerFile, MeetingStore::encode(inner));
    writeFile(folder + QStringLiteral("/broken.json"), "{");

    MeetingController &controller = meetings();
    // The broken file is left out, and the two copies are both listed: loading does not merge
    // equal identifiers.
    ASSERT_EQ(controller.sessions().size(), 2);
    // Removes both list entries, since they share the identifier, but deletes one file: the name
    // is built from the identifier, so other-name.json is not reached.
    controller.discard(inner);
    EXPECT_TRUE(controller.sessions().isEmpty()) << "both copies hold that identifier";
    EXPECT_FALSE(controller.lastSession());
    EXPECT_FALSE(QFile::exists(innerFile));
    EXPECT_EQ(storedFiles(), (QStringList {QStringLiteral("broken.json"), QStringLiteral("other-name.json")}));

    controller.discard(session("00000000-0000-4000-8000-0000000000bb", 1)); // never written: nothing to report
    // The list is already empty, so there are no identifiers left to build file names from, and
    // both remaining files stay.
    controller.discardAll();
    EXPECT_EQ(storedFiles(), (QStringList {QStringLiteral("broken.json"), QStringLiteral("other-name.json")}))
        << "files that did not load stay";
}

TEST_F(MeetingStoreTest, DiscardAllDeletesTheListedSessionsFilesAndEmptiesTheLists)
{
    const QString folder = MeetingStore::folder();
    // The first write also creates the folder that writeFile() below depends on.
    ASSERT_TRUE(MeetingStore::write(folder, session("00000000-0000-4000-8000-000000000001", 1)));
    ASSERT_TRUE(MeetingStore::write(folder, session("00000000-0000-4000-8000-000000000002", 2)));
    writeFile(folder + QStringLiteral("/keep.txt"), "x");
    MeetingController &controller = meetings();
    ASSERT_EQ(controller.sessions().size(), 2);
    // Deletes file by file for the listed sessions and does not clear the folder, so the foreign
    // keep.txt survives.
    controller.discardAll();
    EXPECT_TRUE(controller.sessions().isEmpty());
    EXPECT_FALSE(controller.lastSession());
    EXPECT_EQ(storedFiles(), QStringList {QStringLiteral("keep.txt")});
}
