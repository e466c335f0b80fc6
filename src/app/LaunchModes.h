// The developer flags that replace the normal start with a self-test, report or export,
// and the three reports start-up prints itself (screens, settings search, menu).
#pragma once

#include "core/ScreenDescription.h"
#include "core/SettingsPane.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace LaunchModes {

// In the order the flags are looked for.
enum class Mode {
    screenReport, // --probe
    render, // --render <folder>
    probeCalls, // --probe-calls
    probeAI, // --probe-ai <text>
    probeUpdateLive, // --probe-update-live [--install]
    probeUpdate, // --probe-update
    probeOnboarding, // --probe-onboarding
    exportIcon, // --export-icon <folder>
    probeShortcuts, // --probe-shortcuts [run <name>]
    searchReport, // --probe-search <query>
    probeDrop, // --probe-drop [stash]
    probeMeeting, // --probe-meeting
    probeSettings, // --probe-settings [<pane>] [--width <points>]
};

QString flag(Mode mode);

struct Choice
{
    Mode mode = Mode::screenReport;
    // The folder, text or query of a flag with a value.
    QString value;
    bool install = false; // probeUpdateLive
    std::optional<QString> shortcutName; // probeShortcuts
    bool stash = false; // probeDrop
    SettingsPane pane = SettingsPane::general; // probeSettings
    double width = 960; // probeSettings

    bool operator==(const Choice &) const = default;
};

// The first flag found among `arguments` (element 0, the program, is never a flag), or
// nothing for the normal start. A flag that needs a value and is the last argument is passed over.
std::optional<Choice> choose(const QStringList &arguments);
// "--probe-menu" anywhere among the arguments.
bool wantsMenuReport(const QStringList &arguments);

// The command line is read before any display is opened: a fault, the help or the version
// needs none. Qt's own options (-display, -platform, …) pass, with their values.
// "--help" or "-h" as an option (not as the value of another flag); it wins over every mode.
bool wantsHelp(const QStringList &arguments);
// What "--help" prints: the usage and every launch mode, one per line.
QString helpText();
// "--version" as an option; it wins over every mode but the help.
bool wantsVersion(const QStringList &arguments);
// What "--version" prints: "quillbeam <version>" and a line feed.
QString versionText(const QString &version);
// Why the command line cannot be run, for the first argument at fault: an option of neither
// ours nor Qt's, a flag that needs a value and is the last argument, a word no option takes,
// or an option of a mode that is not asked for. Nothing when every argument has its place.
std::optional<QString> fault(const QStringList &arguments);

// Three lines per screen: its name, frame and top inset; its side areas; its notch.
QString screenReport(const QList<ScreenDescription> &screens);
// "<query> -> <titles>", "(empty)" for an empty query and "no results" for no match.
QString searchReport(const QString &query);

// Rectangles and optional rectangles in the reports' form: "(0.0, 0.0, 1440.0, 900.0)",
// "Optional((…))" or "nil".
QString rectText(const QRectF &rect);
QString optionalRectText(const std::optional<QRectF> &rect);

} // namespace LaunchModes
