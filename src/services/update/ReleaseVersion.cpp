/*
 * Decides which version names may become folder names and puts versions in order. compare() splits
 * both names, goes through the numbers field by field, and looks at the suffixes only when all
 * numbers are equal.
 */
#include "services/update/ReleaseVersion.h"

#include <QRegularExpression>
#include <QStringList>

namespace ReleaseVersion {

namespace {

struct Parts
{
    QList<qulonglong> numbers;
    QString suffix; // after '-', empty for a plain release
};

Parts split(QString version)
{
    // Cut first, so that a dash in the build part is not taken for a suffix: "1.0+a-b" has none.
    version = version.section(QLatin1Char('+'), 0, 0);
    Parts parts;
    const qsizetype dash = version.indexOf(QLatin1Char('-'));
    if (dash >= 0) {
        parts.suffix = version.mid(dash + 1);
        version.truncate(dash);
    }
    for (const QString &field : version.split(QLatin1Char('.'))) {
        // The leading digits count; a field without any counts 0.
        qsizetype digits = 0;
        while (digits < field.size() && field[digits].isDigit() && field[digits].unicode() < 128)
            ++digits;
        // 18 digits fit in 64 bits; a longer field is cut, since an overflow would read as 0.
        parts.numbers << field.left(std::min<qsizetype>(digits, 18)).toULongLong();
    }
    return parts;
}

} // namespace

bool isSafeName(const QString &version)
{
    // \z, unlike $, does not accept a newline at the end.
    static const QRegularExpression form(QStringLiteral("\\A[0-9A-Za-z][0-9A-Za-z.+-]*\\z"));
    return form.match(version).hasMatch() && !version.contains(QLatin1String(".."));
}

int compare(const QString &a, const QString &b)
{
    const Parts left = split(a);
    const Parts right = split(b);
    const qsizetype count = std::max(left.numbers.size(), right.numbers.size());
    for (qsizetype i = 0; i < count; ++i) {
        // A missing field reads as 0, so "2.0" equals "2.0.0".
        const qulonglong l = left.numbers.value(i);
        const qulonglong r = right.numbers.value(i);
        if (l != r)
            return l < r ? -1 : 1;
    }
    if (left.suffix.isEmpty() != right.suffix.isEmpty())
        return left.suffix.isEmpty() ? 1 : -1;
    return QString::compare(left.suffix, right.suffix);
}

} // namespace ReleaseVersion
