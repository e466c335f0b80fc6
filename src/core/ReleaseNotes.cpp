/*
 * Holds the release notes as one list built into the program and answers questions about it by
 * position: the last entry is the newest, and the entries behind a given version are the ones a
 * user has missed. The lookups read the list through all(), so a list installed by a test replaces
 * the built-in one for each of them at once. The running version comes from a version file first
 * and from the list only when that file yields nothing. The two overrides are plain globals
 * without a lock, so set them before other threads read.
 */
#include "core/ReleaseNotes.h"

#include "core/InstalledVersion.h"
#include "core/SystemColours.h"

namespace ReleaseNotes {
namespace {

// An optional rather than a plain list, so that a test can install an empty list and still have it
// count as an override.
std::optional<QList<ReleaseNotesEntry>> s_testEntries;
std::optional<QString> s_testVersionFile;

ReleaseNote note(const char *text, const char *symbol, const QColor &tint)
{
    return {QString::fromUtf8(text), QString::fromLatin1(symbol), tint};
}

ReleaseNote fix(const char *text)
{
    // The missing symbol is what makes this entry a small dot; the white only fills the tint
    // field.
    return {QString::fromUtf8(text), std::nullopt, Qt::white};
}

const QList<ReleaseNotesEntry> &catalogue()
{
    // Built on the first call and kept for the life of the process, so returning a reference is
    // sound. Append new releases at the end: latest(), since() and currentVersion() rely on the
    // position and never compare version numbers.
    static const QList<ReleaseNotesEntry> entries {
        {
            QStringLiteral("1.0"),
            QStringLiteral("Music, calendar, todos, and a lot more."),
            {
                {QStringLiteral("New To-do list widget"),
                    QStringLiteral("A quick task list with favourites, completion, and auto-archiving."),
                    FeatureHighlight::Preview::todo},
                {QStringLiteral("New progress scrubber"),
                    QStringLiteral(
                        "Drag the playhead to scrub the current track, with live elapsed and remaining times."),
                    FeatureHighlight::Preview::scrubber},
            },
            {
                note("Now playing from Spotify and your other media players, with transport controls and a draggable "
                     "scrubber.",
                    "music.note", QColor(SystemColour::pink)),
                note("A flickable strip of days, dots on the ones with events, and today's agenda underneath.",
                    "calendar", QColor(SystemColour::red)),
                note("A live camera preview, for checking yourself before a call.", "web.camera",
                    QColor(SystemColour::teal)),
                note("Pin two of your shortcuts to the Nook and run them with one click.", "sparkles",
                    QColor(SystemColour::indigo)),
                note("Drag files onto the notch to stash them, then drag them back out wherever you need them.",
                    "tray.full.fill", QColor(SystemColour::orange)),
            },
            {
                fix("The closing animation no longer paints widgets outside the pill."),
                fix("Content mid-transition keeps its layout instead of reflowing as the panel shrinks."),
                fix("Querying a media player that isn't running no longer launches it."),
                fix("A panel opened from the tray icon now closes itself if nobody comes to it."),
            },
        },
        {
            QStringLiteral("2026.0.1-beta"),
            QStringLiteral("Calls, updates in the notch, and a first run worth having."),
            {},
            {
                note("An incoming call arrives in the notch, with Answer and Decline on it \u2014 calls to this "
                     "computer's voice modem.",
                    "phone.fill", QColor(SystemColour::green)),
                note("Updates install from the notch itself: one button, a progress bar, and a relaunch. No window to "
                     "go and find.",
                    "square.and.arrow.down", QColor(SystemColour::blue)),
                note("Click the Media Player and now playing takes the whole panel \u2014 artwork, a scrubber that "
                     "counts down, and the transport.",
                    "music.note", QColor(SystemColour::pink)),
                note("First run is a setup rather than a tour: three lessons that show the gesture, then pick your "
                     "widgets, then only the permissions those widgets need.",
                    "sparkles", QColor(SystemColour::purple)),
                note("The Widgets pane was rebuilt around a preview drawn to scale, so adding a widget or widening one "
                     "visibly changes the panel. Width now lives on the widget's own row.",
                    "square.grid.2x2", QColor(SystemColour::indigo)),
            },
            {
                fix("The volume bar no longer sits behind the notch at the screen's top edge."),
                fix("Widgets no longer start at the screen's top edge \u2014 every panel keeps a gap under the "
                    "notch."),
                fix("Dragging a widget in Settings drags the widget, not the whole window."),
                fix("A ringing call, an update and first run can no longer be knocked off the panel by a track change "
                    "or a volume key."),
                fix("A rejected update now says so instead of vanishing, and the notch can no longer be left "
                    "unopenable after one."),
            },
        },
    };
    return entries;
}

} // namespace

QList<ReleaseNotesEntry> all()
{
    // Returns the list by value. QList shares its data until one side changes it, so the copy is
    // cheap and a caller cannot alter the catalogue.
    return s_testEntries ? *s_testEntries : catalogue();
}

QString currentVersion()
{
    // With a test path set, only that file is read, and the real installation is not consulted.
    const QString installed
        = s_testVersionFile ? InstalledVersion::readFile(*s_testVersionFile) : InstalledVersion::read();
    if (!installed.isEmpty())
        return installed;
    // With the built-in list this fallback gives "2026.0.1-beta"; the literal "1.0" is reached
    // only when a test has installed an empty list.
    const QList<ReleaseNotesEntry> entries = all();
    return entries.isEmpty() ? QStringLiteral("1.0") : entries.last().version;
}

QList<ReleaseNotesEntry> since(const QString &version)
{
    // Without a known starting version nothing counts as missed, so an empty version does not
    // bring up the whole history.
    if (version.isEmpty())
        return {};
    const QList<ReleaseNotesEntry> entries = all();
    for (qsizetype i = 0; i < entries.size(); ++i) {
        // The match is on exact text, so "1.0.0" does not find "1.0". With the built-in list,
        // "1.0" is found at 0 and mid(1) gives the one later entry; the newest version is found at
        // 1 and mid(2) is empty.
        if (entries.at(i).version == version)
            return entries.mid(i + 1);
    }
    // An unlisted version gives the same empty list as the newest one, so a caller cannot tell the
    // two apart from this result.
    return {};
}

std::optional<ReleaseNotesEntry> latest()
{
    const QList<ReleaseNotesEntry> entries = all();
    // last() must not be called on an empty list, which a test can install.
    if (entries.isEmpty())
        return std::nullopt;
    return entries.last();
}

void setEntriesForTesting(const std::optional<QList<ReleaseNotesEntry>> &entries)
{
    s_testEntries = entries;
}

void setVersionFileForTesting(const std::optional<QString> &path)
{
    s_testVersionFile = path;
}

} // namespace ReleaseNotes
