// The check lines and summary the command-line self-tests print: one line per rule ("  ok   "
// or "  FAIL " and its label), the failed labels in order, and one closing line.
#pragma once

#include <QString>
#include <QStringList>

class SelfTestReport
{
public:
    // `name` is the probe's, as the summary says it ("update", "onboarding").
    explicit SelfTestReport(QString name);

    // The line of one rule; a failed rule's label joins the failures.
    QString check(bool passed, const QString &label);
    // The line of a rule that holds by construction; it is not counted as a check.
    static QString okLine(const QString &label);

    const QStringList &failures() const { return m_failures; }
    int failureCount() const { return int(m_failures.size()); }
    int checkCount() const { return m_checks; }

    // "\n=== <name> probe: all checks passed ===", or the failure count and one "  - " line each.
    QString summary() const;

private:
    QString m_name;
    QStringList m_failures;
    int m_checks = 0;
};
