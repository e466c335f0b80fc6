// A helper registration in memory: tests set its status and failures and read its calls.
#pragma once

#include "platform/ServiceRegistrar.h"

#include <QStringList>
#include <atomic>
#include <functional>

class FakeServiceRegistrar final : public ServiceRegistrar
{
public:
    explicit FakeServiceRegistrar(QString executable = QString())
        : executable(std::move(executable))
    {
    }

    // Counted, and held at `statusGate` when a test sets one (a slow service manager).
    Status status() override
    {
        ++statusReads;
        if (statusGate)
            statusGate();
        return currentStatus;
    }
    Result<bool, QString> registerService() override;
    Result<bool, QString> unregisterService() override;
    Result<bool, QString> followLoginStart() override;
    QString executablePath() const override { return executable; }

    Status currentStatus = Status::NotRegistered;
    // A non-empty text makes the call fail with it.
    QString registerError;
    QString unregisterError;
    // "register", "unregister" and "followLoginStart", in order.
    QStringList calls;
    QString executable;
    std::atomic<int> statusReads {0};
    std::function<void()> statusGate;
};
