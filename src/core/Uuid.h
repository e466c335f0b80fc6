// Identifiers are written as upper-case UUID text.
#pragma once

#include <QString>
#include <QUuid>

namespace Uuid {

QString text(const QUuid &uuid);
QString newText();

} // namespace Uuid
