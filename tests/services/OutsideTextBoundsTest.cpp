// Every reader of text from outside, fed a text far longer than anything it shows in each text
// field it reads: what it keeps is the text cut to where it is shown, never the whole.
#include "NowPlayingSnapshot.h"
#include "WidgetTodoItem.h"
#include "core/JSON.h"
#include "core/TextBounds.h"
#include "platform/BluezBluetoothBackend.h"
#include "platform/ICalendarFile.h"
#include "platform/ScriptedPlayerLinux.h"
#include "services/DropReader.h"
#include "services/FileNames.h"
#include "services/OpenCodeGoClient.h"
#include "services/SportsClient.h"
#include "services/StocksClient.h"
#include "services/SystemTunewire.h"
#include "services/WebSearch.h"
#include "services/update/UpdateFeed.h"

#include <QDBusObjectPath>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTimeZone>
#include <functional>
#include <gtest/gtest.h>

using TextBounds::Kind;

namespace {

// One text field as its reader returned it, with the length the test demands of it. The length is
// exact and not a limit: a value cut shorter fails just as one left too long.
struct Kept
{
    QString field;
    QString value;
    qsizetype length; // what the reader keeps of a long text there, in clusters
};

// The kind says where the field is shown, and TextBounds turns it into the expected length, so the
// expectations follow when a bound changes. Clusters can be compared with QString::size() because
// the test's text is all 'w', where one cluster is one UTF-16 unit.
Kept kept(const QString &field, const QString &value, Kind kind)
{
    return Kept {field, value, TextBounds::maxClusters(kind)};
}

// An absent optional becomes "(nothing)", which can't pass for a run of 'w', so a dropped field
// fails the comparison and shows plainly in the failure message.
Kept kept(const QString &field, const std::optional<QString> &value, Kind kind)
{
    return kept(field, value.value_or(QStringLiteral("(nothing)")), kind);
}

// For the readers that take raw bytes instead of parsed JSON. The compact form has no line breaks,
// so the object stays on one line.
QByteArray compact(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// The request names the symbol "LONG", yet the quote's symbol must come out as a full-length run
// of 'w'. It therefore has to be taken from the answer's meta object and not from the request.
QList<Kept> stocksAnswer(const QString &text)
{
    const QJsonObject meta {{"symbol", text}, {"longName", text}, {"currency", text}, {"regularMarketPrice", 10.0}};
    // One timestamp goes with one close, so the two arrays are equally long and only the texts in
    // meta are unusual.
    const JSON result(QJsonObject {{"meta", meta}, {"timestamp", QJsonArray {1}},
        {"indicators", QJsonObject {{"quote", QJsonArray {QJsonObject {{"close", QJsonArray {10.0}}}}}}}});
    const StocksClient::Day day
        = StocksClient::readDay(result, QStringLiteral("LONG"), QDateTime::currentDateTimeUtc());
    return {kept("symbol", day.quote.symbol, Kind::Name), kept("name", day.quote.name, Kind::Name),
        kept("currency", day.quote.currency, Kind::Name)};
}

// Both sides of a game are built alike apart from homeAway, so the caller may check some fields on
// the home team and the others on the away team.
QJsonObject competitor(const QString &side, const QString &text)
{
    const QJsonObject team {{"id", text}, {"abbreviation", text}, {"shortDisplayName", text}};
    return {
        {"homeAway", side}, {"team", team}, {"score", text}, {"records", QJsonArray {QJsonObject {{"summary", text}}}}};
}

// Puts the text into each displayed field of one event, while "state" keeps a real value. The
// venue and team fields are held to a name's length, the short detail to a line's.
QList<Kept> sportsScoreboard(const QString &text)
{
    const QJsonObject status {{"type", QJsonObject {{"state", "in"}, {"shortDetail", text}}}};
    const QJsonObject competition {{"competitors", QJsonArray {competitor("home", text), competitor("away", text)}},
        {"status", status}, {"venue", QJsonObject {{"fullName", text}}}};
    const QJsonObject event {{"id", text}, {"competitions", QJsonArray {competition}}};
    const QList<SportsGame> games
        = SportsClient::parseScoreboard(JSON(QJsonObject {{"events", QJsonArray {event}}}), SportsLeague::nba);
    // An empty list is how these functions report that the reader didn't produce the expected
    // items. The test turns it into a failure, and first() below is not called on an empty list.
    if (games.size() != 1)
        return {};
    const SportsGame &game = games.first();
    return {kept("id", game.id, Kind::Name), kept("detail", game.detail, Kind::Line),
        kept("venue", game.venue, Kind::Name), kept("team id", game.home.id, Kind::Name),
        kept("abbreviation", game.home.abbreviation, Kind::Name), kept("team name", game.away.name, Kind::Name),
        kept("score", game.home.score, Kind::Name), kept("record", game.away.record, Kind::Name)};
}

// One answer feeds three results: the list of plays, a player table and the comparison of the two
// teams. Each holds a single item, so first() reaches the item built from the long text.
QList<Kept> sportsDetail(const QString &text)
{
    const QJsonObject play {{"id", text}, {"text", text}, {"period", QJsonObject {{"displayValue", text}}},
        {"clock", QJsonObject {{"displayValue", text}}}, {"awayScore", text}, {"homeScore", text}};
    const QJsonObject athlete {
        {"athlete", QJsonObject {{"id", text}, {"shortName", text}}}, {"stats", QJsonArray {text}}};
    const QJsonObject group {{"name", text}, {"labels", QJsonArray {text}}, {"athletes", QJsonArray {athlete}}};
    const QJsonObject players {{"team", QJsonObject {{"abbreviation", text}}}, {"statistics", QJsonArray {group}}};
    // The same stat is given to both teams. Two entries named "points" make one compared row,
    // which is why detail.compare must have size 1 and not 2.
    const QJsonObject stat {{"name", "points"}, {"label", text}, {"displayValue", text}};
    const QJsonObject home {{"homeAway", "home"}, {"statistics", QJsonArray {stat}}};
    const QJsonObject away {{"homeAway", "away"}, {"statistics", QJsonArray {stat}}};
    const QJsonObject root {{"plays", QJsonArray {play}},
        {"boxscore", QJsonObject {{"teams", QJsonArray {away, home}}, {"players", QJsonArray {players}}}}};
    const GameDetail detail = SportsClient::parseDetail(JSON(root), SportsSport::basketball);
    // The order matters: the lines of players.first() are looked at only after players is known to
    // hold one table, because || stops at the first condition that is true.
    if (detail.plays.size() != 1 || detail.players.size() != 1 || detail.players.first().lines.size() != 1
        || detail.compare.size() != 1)
        return {};
    const PlayEntry &entry = detail.plays.first();
    const PlayerTable &table = detail.players.first();
    const PlayerLine &line = table.lines.first();
    // value(0) gives an empty string when a list has no items, where an index would assert. A lost
    // label or player value then shows up as a wrong length.
    return {kept("play id", entry.id, Kind::Name), kept("play", entry.text, Kind::Line),
        kept("period", entry.period, Kind::Name), kept("clock", entry.clock, Kind::Name),
        kept("away score", entry.awayScore, Kind::Name), kept("home score", entry.homeScore, Kind::Name),
        kept("table team", table.team, Kind::Name), kept("table title", table.title, Kind::Name),
        kept("label", table.labels.value(0), Kind::Name), kept("player id", line.id, Kind::Name),
        kept("player", line.name, Kind::Name), kept("player value", line.values.value(0), Kind::Name),
        kept("compared label", detail.compare.first().label, Kind::Name),
        kept("compared value", detail.compare.first().home, Kind::Name)};
}

// The group object has no id of its own, only a name and its standings, yet the group id is
// expected at full name length. The reader has to fill it from one of the long texts, and that
// copy must be cut as well.
QList<Kept> sportsStandings(const QString &text)
{
    const QJsonObject team {{"id", text}, {"abbreviation", text}, {"shortDisplayName", text}};
    const QJsonObject entry {
        {"team", team}, {"stats", QJsonArray {QJsonObject {{"name", "wins"}, {"displayValue", text}}}}};
    const QJsonObject group {{"name", text}, {"standings", QJsonObject {{"entries", QJsonArray {entry}}}}};
    const QList<StandingsGroup> groups = SportsClient::parseStandings(JSON(group), SportsLeague::nba);
    if (groups.size() != 1 || groups.first().rows.size() != 1)
        return {};
    const StandingsRow &row = groups.first().rows.first();
    return {kept("group", groups.first().name, Kind::Name), kept("group id", groups.first().id, Kind::Name),
        kept("row id", row.id, Kind::Name), kept("abbreviation", row.abbreviation, Kind::Name),
        kept("name", row.name, Kind::Name), kept("value", row.values.value(0), Kind::Name)};
}

// The URLs stay short and well formed, so only the texts test the bounds. A related topic has one
// "Text", which gives both a title and a snippet, and each has to be cut to its own kind.
QList<Kept> instantAnswer(const QString &text)
{
    const QJsonObject answer {{"Heading", text}, {"AbstractText", text}, {"AbstractURL", "https://example.org/a"},
        {"RelatedTopics", QJsonArray {QJsonObject {{"Text", text}, {"FirstURL", "https://example.org/b"}}}}};
    const auto results = WebSearch::readInstantAnswer(answer, QStringLiteral("query"));
    // Two results are due: the abstract first, then the related topic. The optional is tested
    // before its size is read.
    if (!results || results->size() != 2)
        return {};
    return {kept("heading", results->at(0).title, Kind::Name),
        kept("abstract", results->at(0).snippet, Kind::Paragraph),
        kept("topic title", results->at(1).title, Kind::Name), kept("topic", results->at(1).snippet, Kind::Paragraph)};
}

// The page's key stays short, and the long text is only in the two fields that are shown, the
// title and the excerpt.
QList<Kept> encyclopedia(const QString &text)
{
    const QJsonObject page {{"key", "Key"}, {"title", text}, {"excerpt", text}};
    const auto results = WebSearch::readEncyclopedia(QJsonObject {{"pages", QJsonArray {page}}});
    if (!results || results->size() != 1)
        return {};
    return {
        kept("title", results->first().title, Kind::Name), kept("excerpt", results->first().snippet, Kind::Paragraph)};
}

// Covers two ways text gets out of an AI reply. firstContent reads the message inside a JSON body,
// while detailOf is given the bare text, which is not JSON. The second has its own limit,
// kDetailLength, so its Kept is built by hand instead of from a kind.
QList<Kept> aiAnswer(const QString &text)
{
    const QJsonObject choice {{"message", QJsonObject {{"content", text}}}};
    const QByteArray body = compact(QJsonObject {{"choices", QJsonArray {choice}}});
    return {kept("answer", OpenCodeGoClient::firstContent(body), Kind::Paragraph),
        Kept {"refusal detail", OpenCodeGoClient::detailOf(text.toUtf8()).value_or(QString()),
            OpenCodeGoClient::kDetailLength}};
}

// decode takes the line as bytes and returns an optional; a refused line gives the empty list that
// the test reports.
QList<Kept> bridgeLine(const QString &text)
{
    const auto record = SystemNowPlaying::decode(
        compact(QJsonObject {{"type", "nowPlaying"}, {"title", text}, {"artist", text}, {"album", text}}));
    if (!record)
        return {};
    return {kept("title", record->title, Kind::Name), kept("artist", record->artist, Kind::Name),
        kept("album", record->album, Kind::Name)};
}

// The player's properties are flattened into one string with the character 0x1F between the
// fields, so the answer is split again to measure each one. The artist is a list of two long
// texts: the bound has to hold for the joined names, not for each name alone.
QList<Kept> scriptedPlayer(const QString &text)
{
    const QVariantMap metadata {
        {"xesam:title", text}, {"xesam:artist", QStringList {text, text}}, {"xesam:album", text}};
    const QVariantMap properties {{"PlaybackStatus", "Playing"}, {"Metadata", metadata}};
    const QStringList fields = MprisScriptedPlayer::queryAnswer(properties).split(QChar(0x1F));
    // The indexes 1 to 3 are read below, so at least four parts are needed. An empty answer splits
    // into a single part and is reported as refused.
    if (fields.size() < 4)
        return {};
    return {kept("title", fields[1], Kind::Name), kept("artists", fields[2], Kind::Name),
        kept("album", fields[3], Kind::Name)};
}

// Builds a calendar by hand with the long text on single unfolded lines ending in CRLF. The times
// and the UID stay valid, so the event can be placed in the window asked for.
QList<Kept> calendarFile(const QString &text)
{
    const QByteArray line = text.toUtf8();
    const QByteArray ics = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nX-WR-CALNAME:" + line
        + "\r\nBEGIN:VEVENT\r\nUID:1\r\nDTSTART:20261215T100000Z\r\nDTEND:20261215T110000Z\r\nSUMMARY:" + line
        + "\r\nLOCATION:" + line + "\r\nDESCRIPTION:" + line + "\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
    const std::optional<ICalendarFile> file = ICalendarFile::parse(ics);
    if (!file)
        return {};
    // The window runs from midnight on 14 December to midnight on 16 December 2026, UTC. The event
    // lasts from 10:00 to 11:00 on the 15th and has no repeat rule, so exactly one occurrence
    // falls inside.
    const QList<CalendarOccurrence> events
        = file->occurrences(QDateTime(QDate(2026, 12, 14), QTime(0, 0), QTimeZone::utc()),
                  QDateTime(QDate(2026, 12, 16), QTime(0, 0), QTimeZone::utc()))
              .occurrences;
    if (events.size() != 1)
        return {};
    return {kept("calendar", file->title(), Kind::Name), kept("title", events.first().title, Kind::Name),
        kept("location", events.first().location, Kind::Line), kept("notes", events.first().notes, Kind::Paragraph)};
}

// snapshotOf works on a plain map, so no bus is needed. Name and alias are separate fields and
// each is checked for itself.
QList<Kept> bluetoothDevice(const QString &text)
{
    const QVariantMap device {{"Address", "00:11:22:33:44:55"}, {"Name", text}, {"Alias", text}, {"Paired", true}};
    BluezBluetoothBackend::ManagedObjects objects;
    // The map has the shape of a D-Bus ObjectManager reply: object path, then interface name, then
    // that interface's properties.
    objects.insert(QDBusObjectPath("/org/bluez/hci0/dev_00_11_22_33_44_55"), {{"org.bluez.Device1", device}});
    const BluetoothSnapshot snapshot = BluezBluetoothBackend::snapshotOf(objects);
    if (snapshot.devices.size() != 1)
        return {};
    return {kept("name", snapshot.devices.first().name, Kind::Name),
        kept("alias", snapshot.devices.first().alias, Kind::Name)};
}

// Two decoders share this function, and the list is empty if either one refuses its object. The
// numbers, flags and the to-do's id keep valid values, so the long texts are the only thing out of
// the ordinary.
QList<Kept> desktopWidgetFiles(const QString &text)
{
    const QJsonObject playing {{"title", text}, {"artist", text}, {"sourceName", text}, {"accentHex", text},
        {"isPlaying", true}, {"hasArtwork", false}, {"elapsed", 1.0}, {"duration", 2.0}, {"sampledAt", 3.0}};
    const auto snapshot = NowPlayingSnapshot::decode(playing);
    const QJsonObject todo {{"id", "3F2504E0-4F89-11D3-9A0C-0305E82C3301"}, {"title", text}, {"done", false},
        {"favorite", false}, {"dueText", text}};
    const auto item = WidgetTodoItem::decode(todo);
    if (!snapshot || !item)
        return {};
    return {kept("title", snapshot->title, Kind::Name), kept("artist", snapshot->artist, Kind::Name),
        kept("source", snapshot->sourceName, Kind::Name), kept("accent", snapshot->accentHex, Kind::Name),
        kept("to-do", item->title, Kind::Line), kept("due", item->dueText.value_or(QString()), Kind::Name)};
}

// The version, URL and signature are well formed so that the item gets through parse; only the
// description is long. The signature is base64 of 64 bytes, which makes 88 characters.
QList<Kept> updateFeed(const QString &text)
{
    const QJsonObject item {{"version", "2.0"}, {"url", "https://example.org/q.tar.gz"},
        {"signature", QString::fromLatin1(QByteArray(64, 's').toBase64())}, {"description", text}};
    const QList<UpdateItem> items = UpdateFeed::parse(
        JSON(QJsonObject {{"items", QJsonArray {item}}}), QUrl(QStringLiteral("https://example.org/feed.json")));
    if (items.size() != 1)
        return {};
    return {kept("description", items.first().description, Kind::Paragraph)};
}

// The picture comes as bytes with a suggested name, and the name of the resulting file is what
// gets measured. The scratch folder is removed on return, which does no harm because only the name
// is kept.
QList<Kept> droppedPicture(const QString &text)
{
    QTemporaryDir scratch;
    DropReader::Payload payload;
    // The length is given explicitly, so the data is exactly these eight bytes, the signature that
    // opens a PNG file.
    payload.data = QByteArray("\x89PNG\r\n\x1a\n", 8);
    payload.extension = QStringLiteral("png");
    payload.suggestedName = text + QStringLiteral(".png");
    payload.defaultName = QStringLiteral("Screenshot");
    payload.scratch = scratch.path();
    const QList<QUrl> files = DropReader::fileUrls(payload);
    if (files.size() != 1)
        return {};
    // completeBaseName drops only the last suffix. sizeof(".png") is 5 with its terminating zero,
    // so 4 bytes are taken off kMaxNameBytes for the suffix and the rest is left for the name. A
    // 'w' is one byte in UTF-8, so bytes and characters count the same here.
    const QString name = QFileInfo(files.first().toLocalFile()).completeBaseName();
    // File names are bounded in bytes, which the system counts.
    return {Kept {"file name", name, FileNames::kMaxNameBytes - qsizetype(sizeof(".png") - 1)}};
}

// One row of the test: the name goes into the failure trace, and read builds the input around the
// text and returns the fields kept, or an empty list when the reader gave nothing usable.
struct Reader
{
    const char *name;
    std::function<QList<Kept>(const QString &)> read;
};

} // namespace

TEST(OutsideTextBounds, EveryReaderKeepsALongTextOnlyAsFarAsWhereItIsShown)
{
    // A new reader of outside text needs a function above and a row here; the loop below does the
    // rest.
    const Reader readers[] = {
        {"stocks answer", stocksAnswer},
        {"sports scoreboard", sportsScoreboard},
        {"sports game detail", sportsDetail},
        {"sports standings", sportsStandings},
        {"instant answer", instantAnswer},
        {"encyclopedia search", encyclopedia},
        {"AI answer", aiAnswer},
        {"media bridge line", bridgeLine},
        {"player on the bus", scriptedPlayer},
        {"calendar file", calendarFile},
        {"Bluetooth device", bluetoothDevice},
        {"desktop widget files", desktopWidgetFiles},
        {"update feed", updateFeed},
        {"dropped picture's name", droppedPicture},
    };
    // Far beyond every bound and every window a cut looks through.
    const QString longText(1'000'000, u'w');
    for (const Reader &reader : readers) {
        SCOPED_TRACE(reader.name);
        const QList<Kept> fields = reader.read(longText);
        // Without this a reader that refused its input would pass, since the loop over its fields
        // would run zero times. The assertion ends the whole test, so the rows after it are not
        // tried.
        ASSERT_FALSE(fields.isEmpty()) << "the reader refused the answer";
        for (const Kept &field : fields) {
            SCOPED_TRACE(field.field.toStdString());
            EXPECT_EQ(field.value.size(), field.length);
            // toLower lets a reader change the case of what it keeps. Anything else fails: the
            // value must be 'w' to its end, with no ellipsis or other mark where it was cut.
            EXPECT_EQ(field.value.toLower(), QString(field.length, u'w'));
        }
    }
}
