#include "core/Uuid.h"

namespace Uuid {

QString text(const QUuid &uuid)
{
    return uuid.toString(QUuid::WithoutBraces).toUpper();
}

QString newText()
{
    return text(QUuid::createUuid());
}

std::optional<QUuid> read(const QString &text)
{
    const QUuid uuid = QUuid::fromString(text);
    if (text.size() != 36 || (uuid.isNull() && text != QUuid().toString(QUuid::WithoutBraces)))
        return std::nullopt;
    return uuid;
}

} // namespace Uuid
