/*
 * Changes environment variables for a scope, saving each old value before the first change, and
 * builds a temporary home on top of that.
 */
#include "support/TestEnvironment.h"

#include "core/Defaults.h"

#include <QDir>
#include <QFile>

void ScopedEnvironment::remember(const char *name)
{
    // Only the value before the first change counts: after setting A to 1 and then 2, the
    // destructor restores what A held before 1.
    if (m_saved.count(name))
        return;
    m_saved[name] = { qEnvironmentVariableIsSet(name), qgetenv(name) };
}

void ScopedEnvironment::set(const char *name, const QByteArray &value)
{
    remember(name);
    qputenv(name, value);
}

void ScopedEnvironment::unset(const char *name)
{
    remember(name);
    qunsetenv(name);
}

ScopedEnvironment::~ScopedEnvironment()
{
    for (const auto &[name, saved] : m_saved) {
        if (saved.first)
            qputenv(name.constData(), saved.second);
        else
            qunsetenv(name.constData());
    }
}

TemporaryHome::TemporaryHome()
{
    const QByteArray base = QFile::encodeName(m_dir.path());
    m_environment.set("HOME", base);
    m_environment.set("XDG_CONFIG_HOME", base + "/config");
    m_environment.set("XDG_DATA_HOME", base + "/data");
    m_environment.set("XDG_STATE_HOME", base + "/state");
    m_environment.set("XDG_CACHE_HOME", base + "/cache");
    m_environment.set("XDG_RUNTIME_DIR", base + "/runtime");
    QDir().mkpath(m_dir.path() + QStringLiteral("/runtime"));
    // Owner-only access, as the XDG specification requires of the runtime folder.
    QFile::setPermissions(m_dir.path() + QStringLiteral("/runtime"),
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    Defaults::resetStandardForTesting();
}

TemporaryHome::~TemporaryHome()
{
    // Runs before the members are destroyed, while the variables still name the temporary folders.
    Defaults::resetStandardForTesting();
}
