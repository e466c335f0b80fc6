#include "support/OtherPlatformWords.h"

#include <QRegularExpression>

QStringList otherPlatformWords(const QString &text)
{
    static const QStringList phrases {QStringLiteral("FaceTime"), QStringLiteral("iPhone"),
        QStringLiteral("Continuity"), QStringLiteral("AirDrop"), QStringLiteral("AirPods"),
        QStringLiteral("Magic Keyboard"), QStringLiteral("Force Touch"), QStringLiteral("menu bar"),
        QStringLiteral("Login Items"), QStringLiteral("Privacy & Security"), QStringLiteral("Liquid Glass"),
        QStringLiteral("Live Activity"), QStringLiteral("Shortcuts app"), QStringLiteral("Apple Music"),
        QStringLiteral("cutout"), QStringLiteral("\u2318"), QStringLiteral("\u2325"), QStringLiteral("\u2303"),
        QStringLiteral("\u21E7"), QStringLiteral("launchd"), QStringLiteral("AppleScript"), QStringLiteral("Keychain"),
        QStringLiteral("iconset"), QStringLiteral("@2x")};
    static const QRegularExpression mac(QStringLiteral("\\bMac\\b"));
    // Words of their own only: "bundled" or "QTextBoundaryFinder" pass.
    static const QRegularExpression words(
        QStringLiteral("\\b(bundle|finder)\\b"), QRegularExpression::CaseInsensitiveOption);
    // "menu-bar checklist" names the menu bar as much as "menu bar" does.
    const QString spaced = QString(text).replace(QLatin1Char('-'), QLatin1Char(' '));
    QStringList found;
    for (const QString &phrase : phrases) {
        if (spaced.contains(phrase, Qt::CaseInsensitive))
            found << phrase;
    }
    if (mac.match(text).hasMatch())
        found << QStringLiteral("Mac");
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
