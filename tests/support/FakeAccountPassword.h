// An account database in memory: one user's password, or a failure every check gives.
#pragma once

#include "platform/AccountPassword.h"

#include <QMutex>
#include <optional>

// Checks passwords against one stored user and password, or gives a stored failure that outranks
// them. One mutex guards all of it, so a test can change the answer while another thread is
// verifying.
class FakeAccountPassword final : public AccountPassword
{
public:
    Result verify(const QString &user, const QByteArray &password) override
    {
        QMutexLocker lock(&m_mutex);
        // Counted before the outcome is known, so failed and rejected checks count too.
        ++m_checks;
        if (m_failure)
            return Result::failed(*m_failure);
        return user == m_user && password == m_password ? Result::accepted() : Result::rejected();
    }

    void set(const QString &user, const QByteArray &password)
    {
        QMutexLocker lock(&m_mutex);
        m_user = user;
        m_password = password;
    }
    // An empty optional clears the failure, and verify() compares with the stored pair again.
    void setFailure(std::optional<QString> failure)
    {
        QMutexLocker lock(&m_mutex);
        m_failure = std::move(failure);
    }
    int checks() const
    {
        QMutexLocker lock(&m_mutex);
        return m_checks;
    }

private:
    mutable QMutex m_mutex;
    QString m_user;
    QByteArray m_password;
    std::optional<QString> m_failure;
    int m_checks = 0;
};
