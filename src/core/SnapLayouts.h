// Window-snap layouts: fixed lists of zones given as fractions of a screen's visible frame.
#pragma once

#include <QHashFunctions>
#include <QList>
#include <QRectF>
#include <QString>
#include <optional>

enum class SnapTemplate { fancy, quarters, splitScreen, focus, fullScreen };

// The raw value, equal to the case name ("splitScreen").
QString toString(SnapTemplate layout);
// Exact, case-sensitive match of a raw value.
std::optional<SnapTemplate> snapTemplateFromString(const QString &raw);
// In picker order.
const QList<SnapTemplate> &allSnapTemplates();
// The caption under the layout ("Split Screen").
QString snapTemplateTitle(SnapTemplate layout);

struct SnapZone
{
    QString id; // unique within its layout only
    // Fractions of the visible frame: origin at its top-left corner, y growing downward.
    QRectF unit;

    // The window frame for this zone on a visible frame given in the bottom-left, y-up
    // global space, with `gapPt` around windows and against the edges; integral values.
    QRectF frame(const QRectF &visibleFrame, double gapPt) const;

    bool operator==(const SnapZone &other) const = default;
};

const QList<SnapZone> &snapZones(SnapTemplate layout);

// What zones divide on a screen (bottom-left, y-up space): its visible frame less the top
// `topBandPt` of the screen, where the closed notch stays above every window. A window
// snapped to a top zone then keeps its title bar clear of the notch, where it can be
// reached.
QRectF snapArea(const QRectF &visibleFrame, const QRectF &screenFrame, double topBandPt);

// One cell of the snap picker: a zone of one layout.
struct SnapZoneRef
{
    SnapTemplate snapTemplate = SnapTemplate::fancy;
    SnapZone zone;

    bool operator==(const SnapZoneRef &other) const = default;
};

size_t qHash(const SnapZone &zone, size_t seed = 0);
size_t qHash(const SnapZoneRef &ref, size_t seed = 0);
