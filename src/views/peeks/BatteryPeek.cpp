#include "views/peeks/BatteryPeek.h"

#include "core/NotchViewModel.h"
#include "services/BatteryMonitor.h"
#include "views/kit/SymbolView.h"
#include "views/kit/Typeface.h"
#include "views/notch/CutoutRow.h"

#include <QLabel>

BatteryPeek::BatteryPeek(NotchViewModel &vm, int level, bool charging, QWidget *parent)
    : CutoutPeek(vm, kPadding, parent)
{
    const QColor ink = color(level, charging);
    m_row->setLeading(new SymbolView(BatteryMonitor::symbol(level, charging), kFontSize, ink));
    // DejaVu Sans: digits of one width, as the design's monospaced digits.
    m_row->setTrailing(label(text(level), Typeface::digits(kFontSize, QFont::Bold), ink));
}

QColor BatteryPeek::color(int level, bool charging)
{
    if (charging)
        return QColor::fromRgbF(0.3, 0.85, 0.39);
    if (level > kLowLevel)
        return primaryInk();
    return QColor::fromRgbF(1.0, 0.35, 0.3);
}

QString BatteryPeek::text(int level)
{
    return QString::number(level) + QLatin1Char('%');
}
