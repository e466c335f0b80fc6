/*
 * Prepares the environment and command line for a scripted bridge process, and reads back the log
 * kept in a temporary directory that lives as long as this object.
 */
#include "support/FakeBridge.h"

#include <QFile>

FakeBridge::FakeBridge(const QByteArray &firstLine)
{
    m_environment.set("QB_FAKE_BRIDGE_LOG", m_dir.filePath(QStringLiteral("commands.log")).toUtf8());
    // Unset when there is no first line, so a value inherited from outside does not linger.
    if (firstLine.isEmpty())
        m_environment.unset("QB_FAKE_BRIDGE_FIRST");
    else
        m_environment.set("QB_FAKE_BRIDGE_FIRST", firstLine);
}

SystemTunewire::Locations FakeBridge::locations() const
{
    const QString script = QStringLiteral(QB_SOURCE_DIR "/tests/support/FakeBridge.pl");
    // The library argument only has to exist.
    return {QStringLiteral("/usr/bin/perl"), script, script};
}

QStringList FakeBridge::lines() const
{
    QFile file(m_dir.filePath(QStringLiteral("commands.log")));
    // A log that does not exist yet reads as no lines.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    // A final line feed leaves an empty last piece: "a\nb\n" splits into "a", "b" and "".
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

QStringList FakeBridge::commands() const
{
    QStringList commands;
    for (const QString &line : lines()) {
        if (!line.startsWith(QLatin1String("env ")))
            commands << line;
    }
    return commands;
}

QString FakeBridge::emitCommand(const QByteArray &bytes)
{
    // Hex keeps the command on one line: the bytes 0A 00 become "emit 0a00".
    return QStringLiteral("emit ") + QString::fromLatin1(bytes.toHex());
}
