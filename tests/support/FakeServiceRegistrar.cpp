/*
 * Logs each service call before deciding its outcome, so a call that fails still shows in the log
 * while the status keeps its earlier value.
 */
#include "support/FakeServiceRegistrar.h"

Result<bool, QString> FakeServiceRegistrar::registerService()
{
    calls << QStringLiteral("register");
    if (!registerError.isEmpty())
        return Result<bool, QString>::failure(registerError);
    currentStatus = Status::Enabled;
    return Result<bool, QString>::success(true);
}

Result<bool, QString> FakeServiceRegistrar::unregisterService()
{
    calls << QStringLiteral("unregister");
    if (!unregisterError.isEmpty())
        return Result<bool, QString>::failure(unregisterError);
    currentStatus = Status::NotRegistered;
    return Result<bool, QString>::success(true);
}

// Has no failure text to consult and leaves the status alone.
Result<bool, QString> FakeServiceRegistrar::followLoginStart()
{
    calls << QStringLiteral("followLoginStart");
    return Result<bool, QString>::success(true);
}
