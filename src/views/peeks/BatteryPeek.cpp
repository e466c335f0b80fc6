/*
 * Shows a charge level as a symbol and a percentage that share one ink. The constructor builds
 * both views and hands them to the cutout row; later activities arrive through showActivity(),
 * which passes the level and charging state to setLevel(), and that changes the same two views.
 */
#include "views/peeks/BatteryPeek.h"

#include "model/NotchViewModel.h"
#include "services/BatteryMonitor.h"
#include "views/kit/SymbolView.h"
#include "views/kit/Typeface.h"
#include "views/notch/CutoutRow.h"

#include <QLabel>

namespace {

// The label is resized with its text, because "9%" and "100%" need different widths.
void setLabelText(QLabel *label, const QString &text, const QColor &color)
{
    label->setText(text);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    label->adjustSize();
}

} // namespace

BatteryPeek::BatteryPeek(NotchViewModel &vm, int level, bool charging, QWidget *parent)
    : CutoutPeek(vm, kPadding, parent)
{
    const QColor ink = color(level, charging);
    m_symbol = new SymbolView(BatteryMonitor::symbol(level, charging), kFontSize, ink);
    m_symbol->setReplaceTransition(true);
    m_row->setLeading(m_symbol);
    // DejaVu Sans: digits of one width, as the design's monospaced digits.
    m_text = label(text(level), Typeface::digits(kFontSize, QFont::Bold), ink);
    m_row->setTrailing(m_text);
}

void BatteryPeek::setLevel(int level, bool charging)
{
    const QColor ink = color(level, charging);
    m_symbol->setSymbol(BatteryMonitor::symbol(level, charging), ink);
    setLabelText(m_text, text(level), ink);
}

void BatteryPeek::showActivity(const LiveActivity &activity)
{
    setLevel(activity.batteryLevel, activity.charging);
}

// Charging is tested first, so 10 % on the charger is green, not red. Off the charger 20 is red
// and 21 has the normal ink.
QColor BatteryPeek::color(int level, bool charging)
{
    if (charging)
        return QColor::fromRgbF(0.3, 0.85, 0.39);
    if (level > kLowLevel)
        return primaryInk();
    return QColor::fromRgbF(1.0, 0.35, 0.3);
}

// The level is printed as it comes, without clamping it to 0 to 100.
QString BatteryPeek::text(int level)
{
    return QString::number(level) + QLatin1Char('%');
}
