// A disabled settings row is dimmed as one piece: its icon, title, subtitle and control are
// drawn at one opacity together, on every page. A control that dims itself when disabled
// leaves it to such a row, so nothing inside one is dimmed twice.
#pragma once

#include <QtGlobal>

class QWidget;

namespace RowDimming {

inline constexpr qreal kDisabledOpacity = 0.4;

// Dims `row` while it is disabled (by itself or by anything above it), from now on.
void follow(QWidget &row);
// Whether a row that dims `control` is disabled above it.
bool dimmedByRow(const QWidget &control);

} // namespace RowDimming
