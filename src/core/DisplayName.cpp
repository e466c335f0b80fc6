#include "core/DisplayName.h"

#include <QRegularExpression>

bool DisplayName::isValid(const QByteArray &text)
{
    // \z, not $: a display name followed by a line break is none.
    static const QRegularExpression kDisplay(
        QStringLiteral("\\A(?:[A-Za-z0-9.-]{1,253}(?:/unix)?)?:[0-9]{1,5}(?:\\.[0-9]{1,3})?\\z"));
    return kDisplay.match(QString::fromLatin1(text)).hasMatch();
}
