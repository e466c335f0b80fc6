/*
 * Writes and removes supply folders of small text files below a temporary directory, so that code
 * pointed at root() reads what a test describes.
 */
#include "support/FakePowerSupplyFolder.h"

#include <QDir>
#include <QFile>

void FakePowerSupplyFolder::set(const QString &supply, Attributes attributes)
{
    const QString folder = m_dir.filePath(supply);
    QDir().mkpath(folder);
    for (const auto &[name, value] : attributes) {
        QFile file(folder + QLatin1Char('/') + QString::fromLatin1(name));
        // Truncate lets a shorter value replace a longer one whole: "100" then "9" leaves "9" and
        // a newline. Files not listed keep their old values.
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(QByteArray(value) + '\n');
    }
}

void FakePowerSupplyFolder::remove(const QString &supply)
{
    QDir(m_dir.filePath(supply)).removeRecursively();
}

void FakePowerSupplyFolder::laptop(const char *capacity, const char *status, bool acOnline)
{
    set(QStringLiteral("AC"), {{"type", "Mains"}, {"online", acOnline ? "1" : "0"}});
    set(QStringLiteral("BAT0"),
        {{"type", "Battery"}, {"present", "1"}, {"scope", "System"}, {"capacity", capacity}, {"status", status}});
}
