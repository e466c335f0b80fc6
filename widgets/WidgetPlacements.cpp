/*
 * Keeps the widgets' places as one JSON object with an entry per kind name. Loading and saving
 * walk the same list of kinds, so a key outside that list is ignored on load and gone after the
 * next save.
 */
#include "WidgetPlacements.h"

#include "core/JsonWriter.h"
#include "core/StoredFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QStandardPaths>

namespace {

// Two widgets' places take a hundred bytes.
constexpr qint64 kMaxFileBytes = 64 * 1024;

} // namespace

QString WidgetPlacements::filePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/quillbeam/widgets.json");
}

WidgetPlacements WidgetPlacements::load()
{
    WidgetPlacements placements;
    const std::optional<QByteArray> bytes = StoredFile::take(filePath(), {kMaxFileBytes});
    if (!bytes)
        return placements;
    // Bytes that don't parse give an empty object, so the loop still runs and stores a default for
    // each kind.
    const QJsonObject root = QJsonDocument::fromJson(*bytes).object();
    for (WidgetKind kind : WidgetKinds::kAll) {
        const QJsonObject entry = root.value(WidgetKinds::kindName(kind)).toObject();
        WidgetPlacement placement;
        placement.family = WidgetKinds::familyFromName(entry.value(u"family").toString()).value_or(WidgetFamily::Small);
        const QJsonValue x = entry.value(u"x");
        const QJsonValue y = entry.value(u"y");
        // A lone x or y counts as no position.
        if (x.isDouble() && y.isDouble())
            placement.position = QPoint(x.toInt(), y.toInt());
        placements.setPlacement(kind, placement);
    }
    return placements;
}

void WidgetPlacements::save() const
{
    JsonWriter writer;
    writer.beginObject();
    for (WidgetKind kind : WidgetKinds::kAll) {
        const WidgetPlacement placement = this->placement(kind);
        writer.key(WidgetKinds::kindName(kind))
            .beginObject()
            .field(u"family", WidgetKinds::familyName(placement.family));
        // Leaving both keys out lets load() tell an unmoved widget from one at 0, 0.
        if (placement.position)
            writer.field(u"x", placement.position->x()).field(u"y", placement.position->y());
        writer.endObject();
    }
    writer.endObject();
    // QSaveFile doesn't create missing folders, so open() would fail without this.
    QDir().mkpath(QFileInfo(filePath()).path());
    QSaveFile file(filePath());
    // Without commit() the temporary file is discarded, so a short write leaves the old file
    // intact.
    if (file.open(QIODevice::WriteOnly) && file.write(writer.text()) == writer.text().size())
        file.commit();
}
