/*
 * Converts between plain text and desktop entry syntax in both directions. execArgument writes one
 * Exec argument under two layers of escaping. value takes off the outer layer (the string escapes)
 * and execArguments the inner one (quotes, backslashes and %%), so execArguments expects text that
 * has already been unescaped. isSwitchedOff and value share one line scanner, which stops as soon
 * as its visitor has what it needs.
 */
#include "platform/DesktopEntry.h"

#include <QStringList>

std::optional<QString> DesktopEntry::execArgument(const QString &argument)
{
    for (const QChar c : argument) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return std::nullopt;
    }
    QString quoted = QStringLiteral("\"");
    for (const QChar c : argument) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        quoted += c;
    }
    quoted += QLatin1Char('"');
    // Runs after the quoting so that the backslashes added there are doubled too: the argument a$b
    // becomes "a\$b" and then "a\\$b".
    quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    quoted.replace(QLatin1Char('%'), QStringLiteral("%%"));
    return quoted;
}

namespace {

// Calls `visit(key, raw value)` for each entry of the [Desktop Entry] group until it answers false.
template<class Visit> void forEachMainEntry(const QString &text, Visit &&visit)
{
    bool inMainGroup = false;
    for (const QString &rawLine : text.split(QLatin1Char('\n'))) {
        const QString line = rawLine.trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            // Only this exact header opens the group; another one, such as [Desktop Action New],
            // closes it again.
            inMainGroup = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        if (!inMainGroup || line.startsWith(QLatin1Char('#')) || !line.contains(QLatin1Char('=')))
            continue;
        // Splits at the first = only, so Exec=env A=1 app gives the key Exec and the value env A=1
        // app.
        if (!visit(line.section(QLatin1Char('='), 0, 0).trimmed(), line.section(QLatin1Char('='), 1).trimmed()))
            return;
    }
}

QString unescapeString(const QString &raw)
{
    QString out;
    out.reserve(raw.size());
    // A single pass from the left, so an escaped backslash cannot start another escape: \\n gives
    // a backslash and an n, not a newline. A lone backslash at the end is kept, and an unknown
    // escape keeps its backslash.
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const QChar c = raw.at(i);
        if (c != QLatin1Char('\\') || i + 1 == raw.size()) {
            out += c;
            continue;
        }
        const QChar next = raw.at(++i);
        switch (next.unicode()) {
        case 's':
            out += QLatin1Char(' ');
            break;
        case 'n':
            out += QLatin1Char('\n');
            break;
        case 't':
            out += QLatin1Char('\t');
            break;
        case 'r':
            out += QLatin1Char('\r');
            break;
        case '\\':
            out += QLatin1Char('\\');
            break;
        default:
            out += c;
            out += next;
            break;
        }
    }
    return out;
}

} // namespace

bool DesktopEntry::isSwitchedOff(const QString &text)
{
    bool off = false;
    forEachMainEntry(text, [&off](const QString &key, const QString &value) {
        // Each visit overwrites off, so the scan must end at the first entry that sets it; a later
        // key would clear it again.
        off = (key == QLatin1String("Hidden") && value == QLatin1String("true"))
            || (key == QLatin1String("X-GNOME-Autostart-enabled") && value == QLatin1String("false"));
        return !off;
    });
    return off;
}

std::optional<QString> DesktopEntry::value(const QString &text, const QString &key)
{
    std::optional<QString> found;
    forEachMainEntry(text, [&](const QString &entryKey, const QString &raw) {
        if (entryKey != key)
            return true;
        found = unescapeString(raw);
        return false;
    });
    return found;
}

std::optional<QStringList> DesktopEntry::execArguments(
    const QString &exec, const QString &icon, const QString &name, const QString &entryPath)
{
    // Split first; field codes are expanded afterwards, in quoted words too (our own entries
    // double % inside quotes).
    struct Word
    {
        QString text;
        bool quoted = false;
    };
    QList<Word> words;
    std::optional<Word> current;
    bool inQuotes = false;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec.at(i);
        if (inQuotes) {
            // A closing quote does not end the word: a"b c"d is the single word ab cd. current is
            // set whenever inQuotes is, since the opening quote creates it.
            if (c == QLatin1Char('"')) {
                inQuotes = false;
            } else if (c == QLatin1Char('\\') && i + 1 < exec.size()) {
                current->text += exec.at(++i);
            } else {
                current->text += c;
            }
            continue;
        }
        if (c == QLatin1Char(' ') || c == QLatin1Char('\t')) {
            if (current)
                words << *current;
            current.reset();
            continue;
        }
        if (!current)
            current = Word {};
        if (c == QLatin1Char('"')) {
            inQuotes = true;
            // Remembered so that "" survives as an empty argument and a quoted %i is not replaced
            // by the icon.
            current->quoted = true;
        } else {
            current->text += c;
        }
    }
    if (inQuotes)
        return std::nullopt;
    if (current)
        words << *current;

    QStringList arguments;
    for (const Word &word : words) {
        // Handled as a whole word because it becomes two arguments; a %i that is quoted or part of
        // a longer word reaches the default below and rejects the line.
        if (!word.quoted && word.text == QLatin1String("%i")) {
            if (!icon.isEmpty())
                arguments << QStringLiteral("--icon") << icon;
            continue;
        }
        QString expanded;
        bool dropped = false;
        for (qsizetype i = 0; i < word.text.size(); ++i) {
            const QChar c = word.text.at(i);
            if (c != QLatin1Char('%')) {
                expanded += c;
                continue;
            }
            if (i + 1 == word.text.size())
                return std::nullopt;
            switch (word.text.at(++i).unicode()) {
            case '%':
                expanded += QLatin1Char('%');
                break;
            case 'c':
                // The words are already split, so a name with spaces stays within one argument.
                expanded += name;
                break;
            case 'k':
                expanded += entryPath;
                break;
            case 'f':
            case 'F':
            case 'u':
            case 'U': // no files to open
            case 'd':
            case 'D':
            case 'n':
            case 'N':
            case 'v':
            case 'm': // deprecated
                dropped = true;
                break;
            default:
                return std::nullopt;
            }
        }
        // A bare %U disappears, while --file=%f stays as --file= and a bare %c with an empty name
        // stays as an empty argument.
        if (dropped && expanded.isEmpty() && !word.quoted)
            continue;
        arguments << expanded;
    }
    // A line starting with "" gets this far but names no program to start.
    if (arguments.isEmpty() || arguments.first().isEmpty())
        return std::nullopt;
    return arguments;
}
