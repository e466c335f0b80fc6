// A user systemd manager on a test's private bus: loads unit files from one folder on
// Reload, knows instances of the template units there, and keeps each unit's file state and
// whether it runs.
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
    // The ExecStart line of the unit (of its template, for an instance) as last loaded.
    QString execStart(const QString &unit) const;
    void mask(const QString &unit);
    // The unit's process ended for good: the unit stays failed until stopped and reset.
    void fail(const QString &unit);
    // Method names in call order.
    QStringList calls() const;
    // The units each method was called for ("StopUnit quillbeam-helper@:1.service"), in order.
    QStringList unitCalls() const;

    // Shared with the manager object on the peer's thread.
    struct State
    {
        mutable QMutex mutex;
        QString unitDir;
        std::map<QString, QString> fileStates;
        std::map<QString, QString> execStarts;
        QSet<QString> running;
        QSet<QString> failed;
        QStringList calls;
        QStringList unitCalls;
    };

private:
    std::shared_ptr<State> m_state = std::make_shared<State>();
    FakeBusPeer m_peer;
    bool m_serving = false;
};
