/*
 * Builds a tray chip's label, shortening only the stem so that the extension stays readable.
 */
#include "services/TrayItem.h"

#include "core/Graphemes.h"
#include "services/FileNames.h"

namespace {
// A shortened stem has 9 + 1 + 5 = 15 clusters, so cutting from 17 saves at least two.
constexpr int kWholeBelowClusters = 17;
constexpr int kHeadClusters = 9;
constexpr int kTailClusters = 5;
} // namespace

QString TrayItem::shortName() const
{
    const QString name = fileName();
    const QString ext = FileNames::extension(name);
    const QString base = ext.isEmpty() ? name : FileNames::stem(name);
    if (Graphemes::count(base) < kWholeBelowClusters)
        return name;
    QString label = Graphemes::prefix(base, kHeadClusters) + QChar(0x2026) + Graphemes::suffix(base, kTailClusters);
    if (!ext.isEmpty())
        label += QLatin1Char('.') + ext;
    return label;
}
