// The records the program keeps on disk: to-dos, clipboard entries and face enrolments.
#include "FuzzSetup.h"
#include "core/JSON.h"
#include "services/ClipboardEntry.h"
#include "services/FaceVault.h"
#include "services/TodoItem.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

QB_FUZZ_TARGET({
    (void)FaceVault::Enrollment::decode(input);
    const QJsonDocument document = QJsonDocument::fromJson(input);
    const QJsonArray array = document.isArray() ? document.array() : QJsonArray {document.object()};
    for (const QJsonValue &element : array) {
        (void)TodoItem::read(element);
        (void)ClipboardEntry::read(element);
    }
})
