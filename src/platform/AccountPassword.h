// Checks a user's login password against the system's account database. The Linux backend is
// PAM with the service "quillbeam"; a non-root process can check only its own user's password.
#pragma once

#include <QByteArray>
#include <QString>
#include <memory>

class AccountPassword
{
public:
    struct Result
    {
        enum class Kind { accepted, rejected, failed };
        Kind kind = Kind::failed;
        QString message; // failed only: the system's own words

        static Result accepted() { return {Kind::accepted, {}}; }
        static Result rejected() { return {Kind::rejected, {}}; }
        static Result failed(const QString &message) { return {Kind::failed, message}; }
        bool operator==(const Result &) const = default;
    };

    virtual ~AccountPassword() = default;

    // The password as UTF-8; it goes nowhere but the check. May block for seconds (a wrong
    // password is delayed), so callers run it off the main thread; safe from any thread.
    virtual Result verify(const QString &user, const QByteArray &password) = 0;

    static std::unique_ptr<AccountPassword> createSystem();
};
