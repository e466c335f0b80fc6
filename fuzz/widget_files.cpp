// The files the program writes for the desktop widgets, as the widgets read them.
#include "FuzzSetup.h"
#include "NowPlayingSnapshot.h"
#include "WidgetTodoItem.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

QB_FUZZ_TARGET({
    const QJsonDocument document = QJsonDocument::fromJson(input);
    const QJsonValue value = document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object());
    (void)NowPlayingSnapshot::decode(value);
    (void)WidgetTodoItem::decodeList(value);
})
