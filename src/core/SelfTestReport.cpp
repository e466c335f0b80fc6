/*
 * Collects the outcome of each check as it is formatted, then builds the closing text from the
 * failures gathered so far. Nothing is printed here; callers get strings.
 */
#include "core/SelfTestReport.h"

#include <utility>

SelfTestReport::SelfTestReport(QString name)
    : m_name(std::move(name))
{
}

QString SelfTestReport::check(bool passed, const QString &label)
{
    // Counted before the outcome is looked at, so passes and failures both add to the total.
    ++m_checks;
    if (passed)
        return okLine(label);
    m_failures << label;
    return QStringLiteral("  FAIL ") + label;
}

QString SelfTestReport::okLine(const QString &label)
{
    // Padded to the width of the FAIL prefix so that labels line up.
    return QStringLiteral("  ok   ") + label;
}

QString SelfTestReport::summary() const
{
    if (m_failures.isEmpty())
        return QStringLiteral("\n=== %1 probe: all checks passed ===").arg(m_name);
    QStringList lines {QStringLiteral("\n=== %1 probe: %2 FAILED ===").arg(m_name).arg(m_failures.size())};
    for (const QString &label : m_failures)
        lines << QStringLiteral("  - ") + label;
    return lines.join(QLatin1Char('\n'));
}
