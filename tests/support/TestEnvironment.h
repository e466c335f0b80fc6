// A throw-away HOME and XDG folders for one test, restored afterwards.
#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <map>

// Holds environment changes for its own lifetime; the process environment is shared, so nested
// scopes that change the same variable must end in reverse order.
class ScopedEnvironment
{
public:
    ScopedEnvironment() = default;
    ~ScopedEnvironment();
    void set(const char *name, const QByteArray &value);
    void unset(const char *name);

private:
    // The flag tells an unset variable from an empty one.
    std::map<QByteArray, std::pair<bool, QByteArray>> m_saved;
    void remember(const char *name);
};

class TemporaryHome
{
public:
    TemporaryHome();
    ~TemporaryHome();
    QString path() const { return m_dir.path(); }
    QString file(const QString &relative) const { return m_dir.filePath(relative); }

private:
    QTemporaryDir m_dir;
    // Declared after m_dir, so the variables are restored before the folder is removed.
    ScopedEnvironment m_environment;
};
