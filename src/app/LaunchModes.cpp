/*
 * Turns the command line into a start-up decision and formats the texts that go with it. Two
 * readings share the argument list: choose() searches for each mode's flag in a fixed order, while
 * walk() goes from left to right and knows which words belong to which flag. The help, version and
 * fault checks are small visitors handed to walk(), so they agree on what counts as a value. The
 * help table also tells walk() which flags need a value, so a new mode needs its entry in kOrder,
 * flag() and kOptions alike. No state is kept between calls.
 */
#include "app/LaunchModes.h"

#include "core/DecimalText.h"
#include "core/NotchGeometry.h"
#include "platform/QtCommandLine.h"

#include <functional>

namespace LaunchModes {
namespace {

// Whole-argument position of `flag`, or -1.
qsizetype indexOf(const QStringList &arguments, const QString &flag)
{
    // Starts at 1 so that the program's own path is not compared with a flag.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        // Whole equality, not a prefix test: "--probe" is not found in "--probe-calls".
        if (arguments.at(i) == flag)
            return i;
    }
    return -1;
}

bool has(const QStringList &arguments, const char *flag)
{
    return indexOf(arguments, QString::fromLatin1(flag)) >= 0;
}

// The argument after the first occurrence of the flag; nothing when absent or last.
std::optional<QString> valueOf(const QStringList &arguments, const QString &flag)
{
    const qsizetype at = indexOf(arguments, flag);
    if (at < 0 || at + 1 >= arguments.size())
        return std::nullopt;
    // Returned as it stands, even when it starts with a dash: for "--probe-ai --x" the value is
    // "--x".
    return arguments.at(at + 1);
}

// The modes that cannot run without a value; choose() moves on to the next mode when it is absent.
// The optional words of --probe-shortcuts and --probe-settings are read in choose()'s inner switch
// instead.
bool takesValue(Mode mode)
{
    return mode == Mode::render || mode == Mode::probeAI || mode == Mode::exportIcon || mode == Mode::searchReport;
}

// The place in this array decides between several flags, not their place on the command line:
// "--render out --probe" gives screenReport, which is tried first. A mode missing here could not
// be chosen at all.
constexpr Mode kOrder[] = {Mode::screenReport, Mode::render, Mode::probeCalls, Mode::probeAI, Mode::probeUpdateLive,
    Mode::probeUpdate, Mode::probeOnboarding, Mode::exportIcon, Mode::probeShortcuts, Mode::searchReport,
    Mode::probeDrop, Mode::probeMeeting, Mode::probeSettings};

} // namespace

QString flag(Mode mode)
{
    // There is no default case, so a compiler that warns about unhandled enumerators points at a
    // mode added without its flag.
    switch (mode) {
    case Mode::screenReport:
        return QStringLiteral("--probe");
    case Mode::render:
        return QStringLiteral("--render");
    case Mode::probeCalls:
        return QStringLiteral("--probe-calls");
    case Mode::probeAI:
        return QStringLiteral("--probe-ai");
    case Mode::probeUpdateLive:
        return QStringLiteral("--probe-update-live");
    case Mode::probeUpdate:
        return QStringLiteral("--probe-update");
    case Mode::probeOnboarding:
        return QStringLiteral("--probe-onboarding");
    case Mode::exportIcon:
        return QStringLiteral("--export-icon");
    case Mode::probeShortcuts:
        return QStringLiteral("--probe-shortcuts");
    case Mode::searchReport:
        return QStringLiteral("--probe-search");
    case Mode::probeDrop:
        return QStringLiteral("--probe-drop");
    case Mode::probeMeeting:
        return QStringLiteral("--probe-meeting");
    case Mode::probeSettings:
        return QStringLiteral("--probe-settings");
    }
    // Reached only with a number cast to Mode that matches no enumerator.
    return {};
}

std::optional<Choice> choose(const QStringList &arguments)
{
    for (Mode mode : kOrder) {
        // A new Choice for each mode tried, so the fields of the other modes keep their defaults.
        Choice choice;
        choice.mode = mode;
        if (takesValue(mode)) {
            const auto value = valueOf(arguments, flag(mode));
            // With "--probe-ai --render", render is tried first but has no word after it; the loop
            // goes on and probeAI then takes "--render" as its text.
            if (!value)
                continue;
            choice.value = *value;
            return choice;
        }
        const qsizetype at = indexOf(arguments, flag(mode));
        if (at < 0)
            continue;
        switch (mode) {
        case Mode::probeUpdateLive:
            choice.install = has(arguments, "--install");
            break;
        case Mode::probeShortcuts:
            // The name must exist before it is read: "--probe-shortcuts run Name" has the flag at
            // 1 and a size of 4, so 3 is a valid index. When "run" is the last word, shortcutName
            // stays unset.
            if (at + 2 < arguments.size() && arguments.at(at + 1) == QLatin1String("run"))
                choice.shortcutName = arguments.at(at + 2);
            break;
        case Mode::probeDrop:
            // Looked for anywhere on the line, not just after the flag; walk() accepts the word on
            // the same terms.
            choice.stash = has(arguments, "stash");
            break;
        case Mode::probeSettings: {
            // The pane is optional, so whatever follows is tried as one, and a word fromRawValue()
            // does not know falls back to the general pane.
            if (at + 1 < arguments.size())
                choice.pane = SettingsPane::fromRawValue(arguments.at(at + 1)).value_or(SettingsPane::general);
            // A missing or unreadable number leaves the default width of 960: "--width 700" sets
            // 700, "--width wide" changes nothing.
            if (const auto width = valueOf(arguments, QStringLiteral("--width"))) {
                bool ok = false;
                const double points = width->toDouble(&ok);
                if (ok)
                    choice.width = points;
            }
            break;
        }
        default:
            break;
        }
        return choice;
    }
    return std::nullopt;
}

// Mode has no enumerator for this flag, so choose() does not report it and the menu report must be
// asked for separately.
bool wantsMenuReport(const QStringList &arguments)
{
    return has(arguments, "--probe-menu");
}

namespace {

// One row of the help, which also steers the parsing: a value whose text starts with '[' is
// optional, and any other value makes the flag consume the next argument.
struct Option
{
    const char *flag;
    const char *value; // for the help text; the flag then takes the next argument
    const char *summary;
};

// Every option, in the order the help lists them: the modes in the order they are looked for.
constexpr Option kOptions[] = {
    {"--probe", nullptr, "print each screen and its notch size"},
    {"--render", "FOLDER", "write every picture of the interface from sample data"},
    {"--probe-calls", nullptr, "the call service and the call peek's rules"},
    {"--probe-ai", "TEXT", "routing, web search and a grounded answer"},
    {"--probe-update-live", "[--install]", "the updater's settings and a live check"},
    {"--probe-update", nullptr, "the update flow's self-test"},
    {"--probe-onboarding", nullptr, "the tour's self-test"},
    {"--export-icon", "FOLDER", "the application icon in its ten sizes"},
    {"--probe-shortcuts", "[run NAME]", "the shortcuts runner, or one shortcut"},
    {"--probe-search", "QUERY", "which settings pages a search finds"},
    {"--probe-drop", "[stash]", "what a drop onto the notch accepts"},
    {"--probe-meeting", nullptr, "system-audio capture and on-device speech"},
    {"--probe-settings", "[PANE] [--width POINTS]", "a settings page's layout"},
    {"--probe-menu", nullptr, "the Edit menu's keys"},
    {"--version", nullptr, "the version, then nothing else"},
    {"--help", nullptr, "this text"},
};

// What the flag's value is called in the help, when the flag takes the next argument whatever
// it looks like.
const char *valueName(const QString &argument)
{
    // --width has no row of its own in kOptions, where it appears only inside the text for
    // --probe-settings, so its value is named here.
    if (argument == QLatin1String("--width"))
        return "POINTS";
    for (const Option &option : kOptions) {
        // "FOLDER" passes this test and "[stash]" does not, so --render takes the next argument
        // and --probe-drop leaves it to be visited on its own.
        if (argument == QLatin1String(option.flag) && option.value && option.value[0] != '[')
            return option.value;
    }
    return nullptr;
}

bool isOurs(const QString &argument)
{
    // These three are accepted without a row of their own in kOptions.
    if (argument == QLatin1String("-h") || argument == QLatin1String("--install")
        || argument == QLatin1String("--width"))
        return true;
    for (const Option &option : kOptions) {
        if (argument == QLatin1String(option.flag))
            return true;
    }
    return false;
}

// One argument as the walk over the command line finds it.
struct Step
{
    QString argument;
    // Set when the argument is a flag that takes the next argument and is the last one.
    const char *missingValue = nullptr;
    // A plain word that no option takes.
    bool stray = false;
};

// Walks the arguments, passing over the values of the flags that take them, the words of the
// flags with optional words, and Qt's options; stops when `visit` returns true and returns that
// step.
std::optional<Step> walk(const QStringList &arguments, const std::function<bool(const Step &)> &visit)
{
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        const bool hasNext = i + 1 < arguments.size();
        Step step {argument};
        // Qt's options are asked about first. An engaged result settles the matter, even when it
        // says that no value follows; only an empty one leads to our own table.
        const std::optional<bool> qtValue = QtCommandLine::optionTakesValue(argument);
        const char *value = qtValue ? (*qtValue ? "value" : nullptr) : valueName(argument);
        // A missing value is noted before the stray test, and a word with a leading dash is not
        // called stray here; fault() judges unknown options itself.
        if (value && !hasNext)
            step.missingValue = value;
        else if (!argument.startsWith(QLatin1Char('-')))
            step.stray = !(argument == QLatin1String("stash") && has(arguments, "--probe-drop"));
        // The visitor sees the flag before its value is skipped. In "--render --help" the walk
        // visits --render and passes over --help, which is then a folder name and not a request
        // for help.
        if (visit(step))
            return step;
        if (value)
            ++i;
        else if (argument == QLatin1String("--probe-shortcuts") && hasNext
            && arguments.at(i + 1) == QLatin1String("run"))
            i += arguments.size() > i + 2 ? 2 : 1;
        // Their word is optional: a pane, or anything else the shortcuts probe lists for.
        else if ((argument == QLatin1String("--probe-settings") || argument == QLatin1String("--probe-shortcuts"))
            && hasNext && !arguments.at(i + 1).startsWith(QLatin1Char('-')))
            ++i;
    }
    return std::nullopt;
}

bool isHelp(const QString &argument)
{
    return argument == QLatin1String("--help") || argument == QLatin1String("-h");
}

} // namespace

bool wantsHelp(const QStringList &arguments)
{
    // walk() returns a step only when the visitor stopped it, so an engaged result means that the
    // flag was met as an option.
    return walk(arguments, [](const Step &step) { return isHelp(step.argument); }).has_value();
}

bool wantsVersion(const QStringList &arguments)
{
    return walk(arguments, [](const Step &step) { return step.argument == QLatin1String("--version"); }).has_value();
}

QString versionText(const QString &version)
{
    return QStringLiteral("quillbeam ") + version + QLatin1Char('\n');
}

QString helpText()
{
    QString text
        = QStringLiteral("Usage: quillbeam [LAUNCH MODE]\n"
                         "A live notch at the top of each screen. Without a launch mode it starts on this "
                         "display;\nwhen it runs there already, that copy opens its settings window.\n\n"
                         "Launch modes (each runs instead of the normal start, also beside a running copy):\n");
    for (const Option &option : kOptions) {
        QString usage = QLatin1String(option.flag);
        if (option.value)
            usage += QLatin1Char(' ') + QLatin1String(option.value);
        // The negative width pads on the right to 42 columns, which lines up the summaries. The
        // longest usage, that of --probe-settings, takes 40; a longer one would not be cut but
        // would push its summary out of line.
        text += QStringLiteral("  %1  %2\n").arg(usage, -42).arg(QLatin1String(option.summary));
    }
    return text;
}

std::optional<QString> fault(const QStringList &arguments)
{
    std::optional<QString> found;
    // The message leaves through the captured variable and the returned step is ignored. Returning
    // true once it is set stops the walk, so a later fault cannot replace the first one.
    walk(arguments, [&](const Step &step) {
        const QString &argument = step.argument;
        // Both texts go into one arg() call, which fills the markers in a single pass; a "%2"
        // typed by the user is therefore not taken for a marker.
        if (step.missingValue)
            found = QStringLiteral("%1 is missing its %2").arg(argument, QLatin1String(step.missingValue));
        else if (step.stray)
            found = QStringLiteral("unexpected argument \u201c%1\u201d").arg(argument);
        else if (argument.startsWith(QLatin1Char('-')) && !isOurs(argument)
            && !QtCommandLine::optionTakesValue(argument))
            found = QStringLiteral("unknown option %1").arg(argument);
        else if (argument == QLatin1String("--install") && !has(arguments, "--probe-update-live"))
            found = QStringLiteral("--install belongs to --probe-update-live");
        else if (argument == QLatin1String("--width") && !has(arguments, "--probe-settings"))
            found = QStringLiteral("--width belongs to --probe-settings");
        return found.has_value();
    });
    return found;
}

QString rectText(const QRectF &rect)
{
    return QStringLiteral("(%1, %2, %3, %4)")
        .arg(DecimalText::shortest(rect.x()), DecimalText::shortest(rect.y()), DecimalText::shortest(rect.width()),
            DecimalText::shortest(rect.height()));
}

QString optionalRectText(const std::optional<QRectF> &rect)
{
    return rect ? QStringLiteral("Optional(") + rectText(*rect) + QLatin1Char(')') : QStringLiteral("nil");
}

QString screenReport(const QList<ScreenDescription> &screens)
{
    QStringList lines;
    for (const ScreenDescription &screen : screens) {
        const NotchGeometry notch = NotchGeometry::measure(screen);
        // The single arg() call also protects a screen name that contains a percent marker.
        lines << QStringLiteral("screen %1 frame=%2 safeTop=%3")
                     .arg(screen.name, rectText(screen.frame), DecimalText::shortest(screen.safeAreaTopInset));
        lines << QStringLiteral("  auxLeft=%1 auxRight=%2")
                     .arg(
                         optionalRectText(screen.auxiliaryTopLeftArea), optionalRectText(screen.auxiliaryTopRightArea));
        lines << QStringLiteral("  notch %1 x %2 physical=%3")
                     .arg(DecimalText::shortest(notch.notchWidth), DecimalText::shortest(notch.notchHeight),
                         notch.isPhysical ? QStringLiteral("true") : QStringLiteral("false"));
    }
    // Joined without a trailing line feed; an empty list of screens gives an empty string.
    return lines.join(QLatin1Char('\n'));
}

QString searchReport(const QString &query)
{
    QStringList titles;
    for (SettingsPane pane : SettingsPane::search(query))
        titles << pane.title();
    return (query.isEmpty() ? QStringLiteral("(empty)") : query) + QStringLiteral(" -> ")
        + (titles.isEmpty() ? QStringLiteral("no results") : titles.join(QStringLiteral(", ")));
}

} // namespace LaunchModes
