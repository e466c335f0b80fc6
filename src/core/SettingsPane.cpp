/*
 * Describes the settings pages through two tables, one of display data and one of search words,
 * both indexed by the numeric value of the page's case. The accessors look up their row and
 * convert the stored text to Qt types on each call. Search runs the same match over the full list
 * of pages, which is itself generated from the size of the first table. The enum, both tables and
 * their lengths therefore have to change together and in the same order.
 */
#include "core/SettingsPane.h"

#include "core/SystemColours.h"

#include <array>

namespace {

// Holds only literals and a packed colour, so the table can be a compile-time constant; QString
// and QColor values are made when an accessor asks.
struct Row
{
    const char *rawValue;
    const char *title;
    const char *caption;
    const char *symbol;
    QRgb tint;
};

// Row order must equal the order of the Case enumerators, since the position is the only link
// between them. A row out of place compiles and gives a page another page's title and symbol. The
// length is written out as well: a count larger than the rows supplied leaves null text pointers
// at the end.
constexpr std::array<Row, 13> kRows {{
    {"general", "General", "How the notch opens, and how it behaves on your computer.", "gearshape.fill",
        SystemColour::gray},
    {"appearance", "Appearance", "The panel's material, its chrome, and what it does with colour.", "eye.fill",
        SystemColour::indigo},
    {"media", "Media", "Where Now Playing comes from, and what the player shows.", "play.rectangle.fill",
        SystemColour::pink},
    {"calendar", "Calendar", "Which calendars appear, and how far ahead the Desk looks.", "calendar",
        SystemColour::red},
    {"huds", "HUDs", "The panels that drop from the notch when something changes.", "dial.medium.fill",
        SystemColour::orange},
    {"battery", "Battery", "The charge indicator beside the notch, and its glimpse.", "battery.100percent.bolt",
        SystemColour::green},
    {"tray", "Tray", "The shelf that holds files you drag onto the notch.", "tray.fill", SystemColour::teal},
    {"widgets", "Widgets", "Which widgets fill the Desk, how wide, and in what order.", "square.grid.2x2.fill",
        SystemColour::blue},
    {"snapping", "Window Snapping", "Drag a window to the notch to lay it out.", "rectangle.split.2x1.fill",
        SystemColour::purple},
    {"presence", "Face & Lock", "Recognise your face to lock when you leave, or to unlock.", "faceid",
        SystemColour::green},
    {"shortcuts", "Shortcuts", "Run your own Shortcuts from the Desk.", "keyboard.fill", SystemColour::purple},
    {"advanced", "Advanced", "Diagnostics, updates, and the settings behind the settings.", "gearshape.2.fill",
        SystemColour::gray},
    {"about", "About", "Version, credits, and where Quillbeam came from.", "info.circle.fill", SystemColour::gray},
}};

const Row &row(SettingsPane pane)
{
    // Unchecked indexing: the value must be one of the 13 declared cases, 0 to 12.
    return kRows[pane.value()];
}

QStringList words(std::initializer_list<const char *> list)
{
    QStringList out;
    out.reserve(int(list.size()));
    for (const char *word : list)
        out.append(QString::fromUtf8(word));
    return out;
}

const std::array<QStringList, 13> &keywordTable()
{
    // The lists follow the order of the Case enumerators, as the rows above do, but carry no page
    // name to show it: the first belongs to general, the last to about. Write the words in lower
    // case, because matches() lowers the query and not the keywords. The table is built once, so
    // keywords() can return references into it.
    static const std::array<QStringList, 13> table {
        words({"open at login", "launch at login", "startup", "hover", "hover delay", "click", "haptic", "haptics",
            "feedback", "vibration", "trackpad", "displays", "screens", "every screen", "menu bar", "menu bar icon",
            "dock icon", "taskbar icon", "remember last tab", "notch size", "width", "height", "nudge", "measured",
            "fine-tune", "cutout", "nook height", "taller", "swipe", "two finger", "gesture", "gestures", "scroll",
            "sideways", "invert", "swap", "sensitivity", "keep awake", "stay awake", "caffeinate", "prevent sleep",
            "sleep", "idle sleep", "permission", "permissions", "access", "allow", "grant", "privacy", "checklist",
            "camera access", "calendar access", "automation", "screen recording access", "notifications", "location"}),
        words({"dividers", "album art", "tint", "colour", "color", "equaliser", "equalizer", "visualiser", "visualizer",
            "bars", "animate", "cpu", "spectrogram", "tabs", "always show tabs", "settings icon", "mirror",
            "mirror shape", "blur", "slider colour", "slider color", "glass", "liquid glass", "material", "translucent",
            "transparent", "frosted", "solid black", "tahoe"}),
        words({"music", "media", "source", "spotify", "apple music", "now playing", "track changes", "live activity",
            "shuffle", "repeat", "controls", "transport", "player", "artwork", "scrubber", "lyrics"}),
        words({"calendar", "events", "event", "today", "agenda", "reminders", "all-day", "week", "month"}),
        words({"hud", "huds", "osd", "volume", "brightness", "keyboard brightness", "backlight", "system popup",
            "built-in", "osduihelper", "replace", "percentage", "overlay"}),
        words({"battery", "charge", "charging", "power", "percentage", "plugged in", "low battery", "energy"}),
        words({"tray", "shelf", "files", "file drop", "drop", "airdrop", "share", "drag", "stash", "attachments"}),
        words({"widget", "widgets", "arrange", "reorder", "nook", "media player", "music", "calendar", "shortcuts",
            "mirror", "camera", "to-do", "todo", "notes", "timer", "width", "cells", "preview", "clipboard",
            "clipboard history", "copy", "paste", "copied", "weather", "forecast", "temperature", "celsius",
            "fahrenheit", "bluetooth", "airpods", "headphones", "pair", "paired", "connect"}),
        words({"snap", "snapping", "window", "windows", "layout", "layouts", "tile", "tiling", "arrange", "split",
            "split screen", "quarters", "focus", "full screen", "halves", "grid", "hotkey", "shortcut", "accessibility",
            "gap"}),
        words({"face", "face id", "faceid", "unlock", "lock", "walk away", "presence", "enrol", "enroll", "enrollment",
            "camera", "spoof", "photo", "liveness", "blink", "strictness", "threshold", "password", "keychain",
            "security", "idle", "privacy"}),
        words({"shortcut", "shortcuts", "hotkey", "hot key", "keyboard shortcut", "key binding", "toggle notch",
            "global"}),
        // "software update" names the update mechanism of the updates card.
        words({"advanced", "accent", "accent colour", "accent color", "shadow", "corner radius", "lock screen",
            "screen recording", "hide", "window", "update", "updates", "check for updates", "auto update", "automatic",
            "new version", "upgrade", "software update", "release", "appcast"}),
        words({"about", "version", "build", "reset", "reset settings", "restore defaults", "quit", "analytics",
            "tracking", "telemetry"}),
    };
    return table;
}

// Spaces and tabs only: a query with a line break keeps it.
QString trimBlanks(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    auto blank = [](QChar c) {
        // The category test also takes in the other Unicode space separators, such as the no-break
        // space. Line breaks belong to a different category and so stop the trimming.
        return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
    };
    while (begin < end && blank(text.at(begin)))
        ++begin;
    // Bounded by begin, so a text made only of blanks ends with both indexes equal and yields an
    // empty string.
    while (end > begin && blank(text.at(end - 1)))
        --end;
    // For "  hud " the loops stop at begin 2 and end 5, and mid(2, 3) gives "hud".
    return text.mid(begin, end - begin);
}

} // namespace

QString SettingsPane::rawValue() const
{
    return QString::fromLatin1(row(*this).rawValue);
}

std::optional<SettingsPane> SettingsPane::fromRawValue(const QString &name)
{
    for (SettingsPane pane : allCases()) {
        // Each raw value occurs once in the table, so the first match is the only one. Empty text
        // matches no row and ends in nullopt.
        if (name == QLatin1String(row(pane).rawValue))
            return pane;
    }
    return std::nullopt;
}

QString SettingsPane::title() const
{
    return QString::fromUtf8(row(*this).title);
}

QString SettingsPane::caption() const
{
    return QString::fromUtf8(row(*this).caption);
}

QString SettingsPane::symbol() const
{
    return QString::fromLatin1(row(*this).symbol);
}

QColor SettingsPane::tint() const
{
    // fromRgb ignores the alpha bits, so the tint is opaque whatever the packed value holds there.
    return QColor::fromRgb(row(*this).tint);
}

const QStringList &SettingsPane::keywords() const
{
    // Refers into the static table, so the reference stays valid after this pane object is gone.
    return keywordTable()[m_case];
}

bool SettingsPane::matches(const QString &query) const
{
    // QString::toLower applies the full case mapping (one character may become several).
    const QString needle = trimBlanks(query).toLower();
    // A blank query matches each page, which makes search() return the full list when the search
    // field is cleared.
    if (needle.isEmpty())
        return true;
    // The title is searched anywhere, not just at word starts: "nap" finds "Window Snapping".
    if (title().toLower().contains(needle))
        return true;
    for (const QString &keyword : keywords()) {
        // Splitting lets a later word of a phrase match, so "delay" finds "hover delay". Only word
        // beginnings count here: "over" finds "overlay" but not "hover".
        const QStringList pieces = keyword.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        for (const QString &piece : pieces) {
            if (piece.startsWith(needle))
                return true;
        }
        // Needed for queries that span words: "hover d" begins the phrase "hover delay", yet no
        // single piece contains a space, so the loop above cannot find it.
        if (keyword.startsWith(needle))
            return true;
    }
    return false;
}

QList<SettingsPane> SettingsPane::search(const QString &query)
{
    QList<SettingsPane> hits;
    for (SettingsPane pane : allCases()) {
        // Hits keep the order of allCases(); they are not ranked by how well they match.
        if (pane.matches(query))
            hits.append(pane);
    }
    return hits;
}

const QList<SettingsPane> &SettingsPane::allCases()
{
    // Built once by the lambda and then shared. Casting the row index to Case works because the
    // enumerators count up from 0 without gaps, so adding a row without its enumerator would
    // produce a page that has no name in the enum.
    static const QList<SettingsPane> all = [] {
        QList<SettingsPane> list;
        for (int i = 0; i < int(kRows.size()); ++i)
            list.append(SettingsPane(Case(i)));
        return list;
    }();
    return all;
}

QList<QList<SettingsPane>> SettingsPane::groups()
{
    // The order of the groups and of the pages inside them is display order, and it is independent
    // of the enum's order.
    QList<QList<SettingsPane>> fixed {
        {general, appearance},
        {media, calendar, huds, battery},
        {tray, widgets, snapping},
        {presence},
        {shortcuts, advanced},
        {about},
    };
    QList<SettingsPane> rest;
    // Catches pages that the fixed groups leave out, so a newly added page still appears in the
    // sidebar. At present the groups hold 2 + 4 + 3 + 1 + 2 + 1 = 13 pages, which is all of them,
    // so rest stays empty.
    for (SettingsPane pane : allCases()) {
        const bool grouped = std::any_of(
            fixed.cbegin(), fixed.cend(), [pane](const QList<SettingsPane> &group) { return group.contains(pane); });
        if (!grouped)
            rest.append(pane);
    }
    // Skipped when nothing is left over, so that callers do not get an empty group.
    if (!rest.isEmpty())
        fixed.append(rest);
    return fixed;
}
