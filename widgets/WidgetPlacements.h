// Each desktop widget's family and place, kept in $XDG_CONFIG_HOME/quillbeam/widgets.json.
#pragma once

#include "WidgetEntries.h"

#include <QMap>
#include <QPoint>
#include <optional>

struct WidgetPlacement
{
    WidgetFamily family = WidgetFamily::Small;
    std::optional<QPoint> position; // nothing until the user moved it
    bool operator==(const WidgetPlacement &) const = default;
};

class WidgetPlacements
{
public:
    static QString filePath();

    // A missing or broken file, or a broken entry, gives the defaults.
    static WidgetPlacements load();
    // Replaces the file whole; a failure is ignored (the next change tries again).
    void save() const;

    WidgetPlacement placement(WidgetKind kind) const { return m_placements.value(kind); }
    void setPlacement(WidgetKind kind, const WidgetPlacement &placement) { m_placements.insert(kind, placement); }

private:
    QMap<WidgetKind, WidgetPlacement> m_placements;
};
