// Identifiers are written as upper-case UUID text.
#pragma once

#include <QString>
#include <QUuid>
#include <optional>

namespace Uuid {

QString text(const QUuid &uuid);
QString newText();
// The canonical hyphenated form only (either case); the nil identifier is a valid one.
std::optional<QUuid> read(const QString &text);

} // namespace Uuid
