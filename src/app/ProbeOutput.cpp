/*
 * Writes probe lines to standard output, flushing after each one, and formats their labels and
 * time stamps.
 */
#include "app/ProbeOutput.h"

#include "core/IcuFormat.h"
#include "core/WallClock.h"

#include <cstdio>

namespace ProbeOutput {

void lineBuffered()
{
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
}

void toStandardOutput(const QString &line)
{
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

// A longer label is returned whole, so its column shifts rather than losing text.
QString padded(const QString &label, int width)
{
    return label.leftJustified(width, QLatin1Char(' '));
}

QString timeStamp()
{
    return IcuFormat::date(WallClock::current(), QStringLiteral("HH:mm:ss"));
}

} // namespace ProbeOutput
