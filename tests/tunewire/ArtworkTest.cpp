// Artwork in the now-playing lines: read from file:// and data: URLs only, Base64
// encoded, sent only when its byte length or the track changed (or the program asked
// afresh), never so large that the line passes the program's cap; web addresses are
// named on the line for the program to fetch.
#include "BridgeFixture.h"
#include "support/Wait.h"

#include <QFile>
#include <QTemporaryDir>
#include <sys/stat.h>

namespace {

// The largest picture the bridge sends, and the longest line the program takes.
constexpr qsizetype kLargestPicture = 3000000;
// 4194304 bytes. The largest picture takes 4000000 characters in Base64, which leaves 194304 for
// all other keys of the line.
constexpr qsizetype kProgramLineCap = 4 * 1024 * 1024;
// The longest art address the bridge reads: the largest picture in Base64, with room to spare
// for the address around it.
constexpr qsizetype kLongestArtAddress = (kLargestPicture + 2) / 3 * 4 + 1024;
// A bound, not a pause: megabytes of inline data cross the bus slowly on a busy machine.
constexpr int kLineWaitMs = 30000;

// Each test writes its pictures into `folder`, wraps their address in a player state with
// withArt() and hands that to artworkAfter(), which returns the Base64 text found on the resulting
// line. Since the comparison is on that text, the tests see both whether a picture was sent and
// which one.
class Artwork : public BridgeFixture
{
protected:
    QTemporaryDir folder;

    // Returns the address of the written file. The QFile closes when the function returns, so the
    // bytes are on disk before the player can announce them. The name goes into the address as it
    // is; a caller whose name needs percent escapes has to add them.
    QString writeFile(const QString &name, const QByteArray &bytes)
    {
        QFile file(folder.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return QStringLiteral("file://") + file.fileName();
    }

    // An empty `artUrl` leaves the key out instead of sending an empty address. The album key is
    // present even when empty. track() gives each item the same track id, so items built here
    // differ only in title, album and artwork.
    static QJsonObject withArt(const QString &title, const QString &artUrl, const QString &album = {})
    {
        QJsonObject more {{QStringLiteral("xesam:album"), album}};
        if (!artUrl.isEmpty())
            more.insert(QStringLiteral("mpris:artUrl"), artUrl);
        return playing(track(title, more));
    }

    // A change of the player that leaves its item as it is.
    static QJsonObject sameItem() { return {{QStringLiteral("seeked"), 1e6}}; }

    // The artwork of the line the bridge writes after `change` ("refresh" when empty), or
    // "(none)". A busy machine may deliver a line of the item before after the change is made,
    // so a change that names a title is answered by the first line naming it.
    static std::string artworkAfter(FakeMprisPlayer &player, BridgeProcess &bridge, const QJsonObject &change)
    {
        // Counted before the change is made, so lines that were already there cannot be taken for
        // the answer.
        const int before = int(bridge.lines().size());
        if (change.isEmpty())
            bridge.send("refresh\n");
        else
            EXPECT_TRUE(player.apply(change));
        // Missing keys yield an empty string all the way down, so "refresh" and sameItem() leave
        // the title empty and the first new line is accepted.
        const QString title =
            change.value(QStringLiteral("metadata")).toObject().value(QStringLiteral("xesam:title")).toString();
        // The title is searched for without JSON escaping, so tests must use titles that need
        // none.
        const QByteArray named = R"("title":")" + title.toUtf8() + '"';
        QByteArray line;
        const bool came = waitUntil(
            [&] {
                const QList<QByteArray> lines = bridge.lines();
                for (int i = before; i < lines.size(); ++i) {
                    if (title.isEmpty() || lines[i].contains(named)) {
                        line = lines[i];
                        return true;
                    }
                }
                return false;
            },
            kLineWaitMs);
        // Kept apart from "(none)", so that a bridge that stays silent fails the tests that expect
        // a line without artwork.
        if (!came)
            return "(no line)";
        // The closing quote of the key is part of the pattern, so "artworkUrl" does not match.
        const qsizetype start = line.indexOf(R"(,"artwork":")");
        if (start < 0)
            return "(none)";
        EXPECT_TRUE(line.endsWith("\"}")) << "artwork is the last key";
        // The pattern has 12 characters and the line ends with a quote and a brace. In
        // {"a":1,"artwork":"QQ=="} the pattern starts at 6 and the line has 24 characters, so 24 -
        // 6 - 12 - 2 = 4 are taken from position 18: QQ==.
        return line.mid(start + 12, line.size() - start - 12 - 2).toStdString();
    }
};

// Base64 turns three bytes into four characters, so the remainder decides the padding: one byte
// ends in "==", two in "=", three in none. Files of 1, 2, 4 and 3 bytes cover each case.
TEST_F(Artwork, IsBase64WithPaddingForShortPictures)
{
    auto player = startPlayer(QStringLiteral("art"));
    auto bridge = startBridge();
    EXPECT_EQ(artworkAfter(*player, *bridge, withArt(QStringLiteral("one"), writeFile("1", "A"))), "QQ==");
    EXPECT_EQ(artworkAfter(*player, *bridge, withArt(QStringLiteral("two"), writeFile("2", "AB"))), "QUI=");
    // The length 4 is given because the bytes contain a zero, at which a plain string would end.
    // It also shows that the bridge does not stop reading there.
    EXPECT_EQ(artworkAfter(*player, *bridge,
                  withArt(QStringLiteral("three"), writeFile("3", QByteArray("\xff\xfe\x00\x01", 4)))),
        "//4AAQ==");
    // The data is already Base64 and has to come out as the same text, not encoded a second time.
    EXPECT_EQ(artworkAfter(*player, *bridge,
                  withArt(QStringLiteral("inline"), QStringLiteral("data:image/png;base64,iVBORw0KGgo="))),
        "iVBORw0KGgo=");
    // The file on disk has a real space in its name while the address says %20, so the bridge has
    // to decode the address before opening the file.
    EXPECT_EQ(artworkAfter(*player, *bridge,
                  withArt(QStringLiteral("spaces"), writeFile("with space", "xyz").replace(" ", "%20"))),
        "eHl6");
}

// The steps build on each other: what each line carries depends on the track and picture length
// the bridge remembers from the steps before. Inserting or moving a step changes what the later
// ones should expect.
TEST_F(Artwork, TravelsOnlyWhenItsLengthOrTheTrackChangesOrTheProgramAsksAfresh)
{
    // Red and blue are both 4 bytes long and large is 8, so a switch between red and blue cannot
    // be noticed by length alone.
    const QString red = writeFile("red", "RRRR");
    const QString blue = writeFile("blue", "BBBB");
    const QString large = writeFile("large", "LLLLLLLL");
    auto player = startPlayer(QStringLiteral("art"));
    auto bridge = startBridge();

    EXPECT_EQ(artworkAfter(*player, *bridge, withArt(QStringLiteral("Song 1"), red)), "UlJSUg==");
    EXPECT_EQ(artworkAfter(*player, *bridge, sameItem()), "(none)") << "same track, same picture";
    EXPECT_EQ(artworkAfter(*player, *bridge, {}), "UlJSUg==") << "\"refresh\" sends it again";
    EXPECT_EQ(artworkAfter(*player, *bridge, sameItem()), "(none)");
    // Same title and album, but the length goes from 4 to 8; the next step goes back from 8 to 4
    // and has to send again too.
    EXPECT_EQ(artworkAfter(*player, *bridge, withArt(QStringLiteral("Song 1"), large)), "TExMTExMTEw=");
    EXPECT_EQ(artworkAfter(*player, *bridge, withArt(QStringLiteral("Song 1"), red)), "UlJSUg==");
    EXPECT_EQ(artworkAfter(*player, *bridge, withArt(QStringLiteral("Song 2"), blue)), "QkJCQg==")
        << "a new track sends its picture even when the length matches";
    EXPECT_EQ(
        artworkAfter(*player, *bridge, withArt(QStringLiteral("Song 2"), blue, QStringLiteral("Album"))), "QkJCQg==")
        << "so does a change of album";
    // Without an address the remembered picture is dropped, which the next step shows. Compare the
    // empty file further down, which leaves it in place.
    EXPECT_EQ(artworkAfter(*player, *bridge, withArt(QStringLiteral("Song 2"), {}, QStringLiteral("Album"))), "(none)");
    EXPECT_EQ(
        artworkAfter(*player, *bridge, withArt(QStringLiteral("Song 2"), blue, QStringLiteral("Album"))), "QkJCQg==")
        << "after a state without artwork the same picture travels again";
    EXPECT_EQ(artworkAfter(
                  *player, *bridge, withArt(QStringLiteral("Song 2"), writeFile("empty", ""), QStringLiteral("Album"))),
        "(none)");
    EXPECT_EQ(
        artworkAfter(*player, *bridge, withArt(QStringLiteral("Song 2"), blue, QStringLiteral("Album"))), "(none)")
        << "an empty picture leaves the remembered length alone";

    // artworkAfter() would look for artwork; here the whole line matters, so the lines are counted
    // by hand.
    const int before = int(bridge->lines().size());
    ASSERT_TRUE(player->apply(
        {{QStringLiteral("status"), QStringLiteral("Stopped")}, {QStringLiteral("metadata"), QJsonObject()}}));
    ASSERT_TRUE(bridge->waitForLines(before + 1));
    EXPECT_EQ(bridge->lastLine().toStdString(), R"({"type":"nowPlaying","empty":true})");
    // Title, album and length equal those of the last picture sent, so only the empty line in
    // between can make it travel again.
    EXPECT_EQ(
        artworkAfter(*player, *bridge, withArt(QStringLiteral("Song 2"), blue, QStringLiteral("Album"))), "QkJCQg==")
        << "the empty form forgets the picture";
}

// Each address here must give a line without artwork, and must not stall the bridge: a read that
// never returns would show up as "(no line)".
TEST_F(Artwork, IsReadOnlyFromLocalFilesAndInlineDataWithinTheCap)
{
    // One byte more than allowed, to catch a limit that is off by one.
    const QByteArray tooLarge(kLargestPicture + 1, 'x');
    const QString fifo = folder.filePath(QStringLiteral("fifo"));
    // Nobody writes to this FIFO, so opening it for reading in the ordinary way would block for
    // good.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString device = folder.filePath(QStringLiteral("device"));
    // /dev/zero never ends and reports no useful size. The link gives it an ordinary path inside
    // the folder, so the path alone does not reveal a device.
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), device));
    const QString inlineHead = QStringLiteral("data:image/png;base64,");
    // Sized so that head and data together are one character over the longest address: the head
    // has 22, so 4001024 - 22 + 1 = 4001003 letters follow, 4001025 in all.
    const QString inlineOver = inlineHead + QString(kLongestArtAddress - inlineHead.size() + 1, u'A');
    const struct
    {
        const char *name;
        QString url;
    } cases[] = {
        {"a web address is never fetched", QStringLiteral("https://127.0.0.1:1/cover.jpg")},
        {"a missing file", QStringLiteral("file:///nonexistent/cover.jpg")},
        {"a folder", QStringLiteral("file://") + folder.path()},
        {"a file over the size cap", writeFile("huge", tooLarge)},
        {"a FIFO", QStringLiteral("file://") + fifo},
        {"a link to a device", QStringLiteral("file://") + device},
        {"a file on another host", QStringLiteral("file://elsewhere/cover.jpg")},
        {"malformed inline data", QStringLiteral("data:image/png;base64,@@@@")},
        // Refused as it is read from the player's message, before any copy or decoding.
        {"inline data over the cap", inlineOver},
    };
    auto player = startPlayer(QStringLiteral("art"));
    auto bridge = startBridge();
    int song = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A new title per case makes each one a new track. Artwork missing from the line then
        // means that it was refused, not that it was held back as already sent.
        EXPECT_EQ(artworkAfter(*player, *bridge, withArt(QString::number(++song), c.url)), "(none)");
        EXPECT_TRUE(bridge->lastLine().contains(R"("title":")" + QByteArray::number(song) + '"'))
            << "the item itself still travels";
    }
}

// Takes a picture of exactly the permitted size, together with a title and an album of 200
// characters each, so that the other keys take up room as well.
TEST_F(Artwork, TheLargestPictureStillFitsTheProgramsLineCap)
{
    const QByteArray largest(kLargestPicture, '\x5a');
    auto player = startPlayer(QStringLiteral("art"));
    auto bridge = startBridge();
    const std::string sent = artworkAfter(*player, *bridge,
        withArt(QString(200, QLatin1Char('t')), writeFile("largest", largest), QString(200, QLatin1Char('a'))));
    // Compares all 4000000 characters, so a picture cut short to fit the line would fail.
    EXPECT_EQ(sent, largest.toBase64().toStdString());
    EXPECT_LE(bridge->lastLine().size(), kProgramLineCap);
}

TEST_F(Artwork, AWebAddressIsNamedOnTheLineInsteadOfBytes)
{
    const QString local = writeFile("local", "LOCAL");
    // The quotes in the address have to arrive escaped, or the line would no longer be valid JSON.
    const QString web = QStringLiteral("https://images.example.org/cover \"1\".jpg");
    auto player = startPlayer(QStringLiteral("art"));
    auto bridge = startBridge();
    EXPECT_EQ(artworkAfter(*player, *bridge, withArt(QStringLiteral("Web"), web)), "(none)");
    // In the raw string the backslashes are literal, so this is the exact text on the line. It
    // also fixes the place of the key: right after "pid" and last.
    EXPECT_TRUE(bridge->lastLine().endsWith(R"("pid":)" + QByteArray::number(player->pid())
        + R"(,"artworkUrl":"https://images.example.org/cover \"1\".jpg"})"))
        << bridge->lastLine().toStdString();
    // Unlike picture bytes, which stay away while the item is unchanged, the address is repeated.
    EXPECT_EQ(artworkAfter(*player, *bridge, sameItem()), "(none)");
    EXPECT_TRUE(bridge->lastLine().contains(R"("artworkUrl":)")) << "on every line of the item";

    EXPECT_EQ(artworkAfter(*player, *bridge, withArt(QStringLiteral("Plain"), QStringLiteral("http://127.0.0.1/a"))),
        "(none)");
    EXPECT_TRUE(bridge->lastLine().contains(R"("artworkUrl":"http://127.0.0.1/a")"));

    // A local file, a scheme that is not http or https, and no address at all. The result of
    // artworkAfter() is not needed, since only the absence of the key counts here.
    for (const QString &other : {local, QStringLiteral("ftp://example.org/a.jpg"), QString()}) {
        SCOPED_TRACE(other.toStdString());
        artworkAfter(*player, *bridge, withArt(QStringLiteral("Other"), other));
        EXPECT_FALSE(bridge->lastLine().contains(R"("artworkUrl":)")) << bridge->lastLine().left(300).toStdString();
    }
}

} // namespace
