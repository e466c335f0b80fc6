// A stand-in for /sys/class/power_supply: one folder per supply, one file per attribute.
#pragma once

#include <QString>
#include <QTemporaryDir>
#include <initializer_list>
#include <utility>

class FakePowerSupplyFolder
{
public:
    using Attributes = std::initializer_list<std::pair<const char *, const char *>>;

    QString root() const { return m_dir.path(); }

    // Writes each attribute file of the supply (creating it), as the kernel shows them.
    void set(const QString &supply, Attributes attributes);
    void remove(const QString &supply);

    // The common shapes of a laptop: mains adapter "AC" and battery "BAT0".
    void laptop(const char *capacity, const char *status, bool acOnline);

private:
    QTemporaryDir m_dir;
};
