/*
 * Translates leagues and dashboard sections to their text forms and back through fixed tables, and
 * holds two text helpers, one for trimming and one for reading hex colours. Going from enum to
 * text is an array index, so the tables must follow the order of the enums. Going from text to
 * enum is a linear search that returns nothing for an unknown name.
 */
#include "services/SportsGame.h"

#include <array>

namespace {

struct LeagueRow
{
    SportsLeague league;
    const char *rawValue;
    const char *path;
    const char *shortName;
    SportsSport sport;
};

// Row order is part of the contract: row() indexes by the enum's value, so a new league must take
// the same position here as in the enum. allCases() lists the leagues in this order too.
constexpr std::array kLeagues {
    LeagueRow {SportsLeague::nba, "nba", "basketball/nba", "NBA", SportsSport::basketball},
    LeagueRow {SportsLeague::wnba, "wnba", "basketball/wnba", "WNBA", SportsSport::basketball},
    LeagueRow {SportsLeague::nfl, "nfl", "football/nfl", "NFL", SportsSport::football},
    LeagueRow {SportsLeague::mlb, "mlb", "baseball/mlb", "MLB", SportsSport::baseball},
    LeagueRow {SportsLeague::nhl, "nhl", "hockey/nhl", "NHL", SportsSport::hockey},
    LeagueRow {SportsLeague::mls, "mls", "soccer/usa.1", "MLS", SportsSport::soccer},
    LeagueRow {SportsLeague::epl, "epl", "soccer/eng.1", "Premier League", SportsSport::soccer},
    LeagueRow {SportsLeague::laliga, "laliga", "soccer/esp.1", "La Liga", SportsSport::soccer},
    LeagueRow {SportsLeague::bundesliga, "bundesliga", "soccer/ger.1", "Bundesliga", SportsSport::soccer},
    LeagueRow {SportsLeague::seriea, "seriea", "soccer/ita.1", "Serie A", SportsSport::soccer},
    LeagueRow {SportsLeague::ucl, "ucl", "soccer/uefa.champions", "Champions League", SportsSport::soccer},
    LeagueRow {SportsLeague::ncaaf, "ncaaf", "football/college-football", "NCAA Football", SportsSport::football},
    LeagueRow {
        SportsLeague::ncaab, "ncaab", "basketball/mens-college-basketball", "NCAA Basketball", SportsSport::basketball},
};

const LeagueRow &row(SportsLeague league)
{
    // The index is not checked, so `league` must be a declared enumerator with a row of its own.
    return kLeagues[size_t(league)];
}

// Indexed by the section's enum value, so the order must match the enum. fromRawValue compares
// against these same strings, so a renamed entry no longer matches text saved under the old name.
constexpr std::array kSectionNames {"Compare", "Plays", "Standings", "Players"};

} // namespace

namespace SportsLeagues {

const QList<SportsLeague> &allCases()
{
    // Built once, on the first call; later calls return a reference to the same list.
    static const QList<SportsLeague> all = [] {
        QList<SportsLeague> list;
        for (const LeagueRow &league : kLeagues)
            list << league.league;
        return list;
    }();
    return all;
}

std::optional<SportsLeague> fromRawValue(const QString &rawValue)
{
    for (const LeagueRow &league : kLeagues) {
        // The match is exact: "nba" is found, while "NBA" or " nba" is not.
        if (rawValue == QLatin1String(league.rawValue))
            return league.league;
    }
    return std::nullopt;
}

QString rawValue(SportsLeague league)
{
    return QString::fromLatin1(row(league).rawValue);
}

QString path(SportsLeague league)
{
    return QString::fromLatin1(row(league).path);
}

QString shortName(SportsLeague league)
{
    return QString::fromLatin1(row(league).shortName);
}

SportsSport sport(SportsLeague league)
{
    return row(league).sport;
}

} // namespace SportsLeagues

namespace SportsDashboardSections {

const QList<SportsDashboardSection> &allCases()
{
    static const QList<SportsDashboardSection> all {SportsDashboardSection::compare, SportsDashboardSection::plays,
        SportsDashboardSection::standings, SportsDashboardSection::players};
    return all;
}

QString rawValue(SportsDashboardSection section)
{
    return QString::fromLatin1(kSectionNames[size_t(section)]);
}

std::optional<SportsDashboardSection> fromRawValue(const QString &rawValue)
{
    for (SportsDashboardSection section : allCases()) {
        // The namespace is spelled out because the parameter `rawValue` hides the function of that
        // name.
        if (rawValue == SportsDashboardSections::rawValue(section))
            return section;
    }
    return std::nullopt;
}

} // namespace SportsDashboardSections

// Strips spaces and tabs at both ends and keeps those inside. For a tab, a space, "LAL" and a
// space, begin stops at 2 and end at 5, leaving three characters. Text of blanks alone yields an
// empty string, as begin meets end.
QString trimmedBlanks(const QString &text)
{
    qsizetype begin = 0, end = text.size();
    auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    while (begin < end && blank(text[begin]))
        ++begin;
    while (end > begin && blank(text[end - 1]))
        --end;
    return text.mid(begin, end - begin);
}

// Reads six hex digits with an optional "#" and gives nothing for other input. "#E31837" becomes
// red 227, green 24, blue 55.
std::optional<QColor> colorFromHexString(const QString &text)
{
    // Spaces and tabs only: a line break around the digits spoils the colour.
    const QString trimmed = trimmedBlanks(text);
    // The view points into `trimmed`, which therefore has to be a named local that outlives it.
    QStringView digits = trimmed;
    if (digits.startsWith(u'#'))
        digits = digits.mid(1);
    // A sign counts towards the six characters, and three- or eight-digit forms are refused. The
    // check also guarantees that front() below has a character to read.
    if (digits.size() != 6)
        return std::nullopt;
    auto hexValue = [](QChar c) -> int {
        if (c >= u'0' && c <= u'9')
            return c.unicode() - '0';
        if (c >= u'a' && c <= u'f')
            return c.unicode() - 'a' + 10;
        if (c >= u'A' && c <= u'F')
            return c.unicode() - 'A' + 10;
        return -1;
    };
    // The first character may be a sign, as an unsigned base-16 read takes it: "+" before five
    // digits, or "-" before five zeros (which reads as zero).
    QStringView number = digits;
    if (digits.front() == u'+') {
        number = digits.mid(1);
    } else if (digits.front() == u'-') {
        if (digits.mid(1) != u"00000")
            return std::nullopt;
        number = digits.mid(1);
    }
    // At most six digits are read, so the value fits in 24 bits and can't overflow. "+12345"
    // leaves five digits, 0x012345, which gives red 1, green 35, blue 69.
    quint32 value = 0;
    for (QChar c : number) {
        const int digit = hexValue(c);
        if (digit < 0)
            return std::nullopt;
        value = value * 16 + quint32(digit);
    }
    return QColor::fromRgb(int((value >> 16) & 0xff), int((value >> 8) & 0xff), int(value & 0xff));
}
