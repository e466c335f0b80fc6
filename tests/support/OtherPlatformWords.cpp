#include "support/OtherPlatformWords.h"

#include <QRegularExpression>

namespace {

// Probe output and log lines that the developer tools print word for word as documented (the
// meeting probe's first rows, the debug channel's secret-store reports): kept, as keys and file
// names are, so scripts that read them keep working.
bool isKeptAsDocumented(const QString &text)
{
    static const QRegularExpression kept(QStringLiteral(
        "^screen recording +(granted|NOT granted)$"
        "|^speech auth +\\d+ \\(0=notDetermined 1=denied 2=restricted 3=authorized\\)$"
        "|keychain \\S+ -> (STILL PRESENT|none)$"
        "|keychain move will be attempted again on next launch$"
        "|localstore seed=-?\\d+ moved=\\S+ readBack=.* keychainAfter=-?\\d+ bytesOnDisk=\\d+ plaintextOnDisk=\\S+$"));
    return kept.match(text.trimmed()).hasMatch();
}

} // namespace

QStringList otherPlatformWords(const QString &text)
{
    if (isKeptAsDocumented(text))
        return {};
    static const QStringList phrases {QStringLiteral("FaceTime"), QStringLiteral("iPhone"),
        QStringLiteral("Continuity"), QStringLiteral("AirDrop"), QStringLiteral("AirPods"),
        QStringLiteral("Magic Keyboard"), QStringLiteral("Force Touch"), QStringLiteral("menu bar"),
        QStringLiteral("Login Items"), QStringLiteral("Privacy & Security"), QStringLiteral("Liquid Glass"),
        QStringLiteral("Live Activity"), QStringLiteral("Shortcuts app"), QStringLiteral("Apple Music"),
        QStringLiteral("cutout"), QStringLiteral("\u2318"), QStringLiteral("\u2325"), QStringLiteral("\u2303"),
        QStringLiteral("\u21E7"), QStringLiteral("launchd"), QStringLiteral("AppleScript"), QStringLiteral("Keychain"),
        QStringLiteral("iconset"), QStringLiteral("@2x"), QStringLiteral("macOS"), QStringLiteral("Control Center"),
        QStringLiteral("Touch ID"), QStringLiteral("Spotlight")};
    static const QRegularExpression mac(QStringLiteral("\\bMac\\b"));
    // Words of their own only: "bundled" or "QTextBoundaryFinder" pass.
    static const QRegularExpression words(
        QStringLiteral("\\b(bundle|finder)\\b"), QRegularExpression::CaseInsensitiveOption);
    // The other platform's Dock, not a docked window or a laptop's dock.
    static const QRegularExpression dock(QStringLiteral("\\bDock\\b"));
    // KDE's settings program has that name too.
    static const QRegularExpression systemSettings(
        QStringLiteral("(?<!KDE )\\bSystem Settings\\b"), QRegularExpression::CaseInsensitiveOption);
    // The other platform's permission ("Screen Recording", "screen recording permission"), not
    // a recording of the screen ("Hide the Notch from Screen Recordings").
    static const QRegularExpression permissionName(QStringLiteral("\\bScreen Recording\\b(?!s)"));
    static const QRegularExpression permission(
        QStringLiteral("\\bscreen recording\\s+(permission|access|granted|not granted)\\b"),
        QRegularExpression::CaseInsensitiveOption);
    // "menu-bar checklist" names the menu bar as much as "menu bar" does.
    const QString spaced = QString(text).replace(QLatin1Char('-'), QLatin1Char(' '));
    QStringList found;
    for (const QString &phrase : phrases) {
        if (spaced.contains(phrase, Qt::CaseInsensitive))
            found << phrase;
    }
    if (systemSettings.match(spaced).hasMatch())
        found << QStringLiteral("System Settings");
    if (permissionName.match(spaced).hasMatch() || permission.match(spaced).hasMatch())
        found << QStringLiteral("screen recording");
    if (mac.match(text).hasMatch())
        found << QStringLiteral("Mac");
    if (dock.match(text).hasMatch())
        found << QStringLiteral("Dock");
    for (auto it = words.globalMatch(text); it.hasNext();)
        found << it.next().captured(1);
    return found;
}

QStringList otherPlatformTexts(const QString &where, const QStringList &texts)
{
    QStringList lines;
    for (const QString &text : texts) {
        const QStringList words = otherPlatformWords(text);
        if (!words.isEmpty())
            lines << QStringLiteral("%1: %2 [%3]").arg(where, text, words.join(QStringLiteral(", ")));
    }
    return lines;
}
