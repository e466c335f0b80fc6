// A user systemd manager on a test's private bus: loads unit files from one folder on
// Reload, and keeps each unit's file state and whether it runs.
#pragma once

#include "support/FakeBusPeer.h"

#include <QMutex>
#include <QSet>
#include <QString>
#include <map>

class FakeSystemdManager
{
public:
    FakeSystemdManager(PrivateBus &bus, QString unitDir);
    bool isServing() const { return m_serving; }

    // "enabled", "disabled", "masked"; empty for a unit it never loaded.
    QString fileState(const QString &unit) const;
    bool isRunning(const QString &unit) const;
    // The ExecStart line of the unit as last loaded.
    QString execStart(const QString &unit) const;
    void mask(const QString &unit);
    // Method names in call order.
    QStringList calls() const;

    // Shared with the manager object on the peer's thread.
    struct State
    {
        mutable QMutex mutex;
        QString unitDir;
        std::map<QString, QString> fileStates;
        std::map<QString, QString> execStarts;
        QSet<QString> running;
        QStringList calls;
    };

private:
    std::shared_ptr<State> m_state = std::make_shared<State>();
    FakeBusPeer m_peer;
    bool m_serving = false;
};
