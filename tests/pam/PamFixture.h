// Real PAM through the preloaded pam_wrapper: a "quillbeam" service of our own that checks
// passwords with pam_matrix against a passdb file the test writes.
#pragma once

#include "services/LocalStore.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

class PamService
{
public:
    PamService()
    {
        QDir(m_dir.path()).mkpath("services");
        writeFile("services/quillbeam",
            QByteArray("auth required ") + QB_PAM_MATRIX_MODULE + "\naccount required " + QB_PAM_MATRIX_MODULE + "\n");
        // Read by the preloaded wrapper at the first PAM call, not at start.
        m_environment.set("PAM_WRAPPER", "1");
        m_environment.set("PAM_WRAPPER_DISABLE_DEEPBIND", "1");
        m_environment.set("PAM_WRAPPER_SERVICE_DIR", QFile::encodeName(m_dir.filePath("services")));
        m_environment.set("PAM_MATRIX_PASSWD", QFile::encodeName(passdb()));
    }

    QString passdb() const { return m_dir.filePath("passdb"); }
    // The user's password for the "quillbeam" service.
    void setPassword(const QString &user, const QByteArray &password)
    {
        writeFile("passdb", QFile::encodeName(user) + ':' + password + ":quillbeam\n");
    }
    void removePassdb() { QFile::remove(passdb()); }
    // As on a system where the service file was never copied to PAM's folder.
    void removeService() { QFile::remove(m_dir.filePath("services/quillbeam")); }

private:
    void writeFile(const QString &name, const QByteArray &bytes)
    {
        QFile file(m_dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }

    QTemporaryDir m_dir;
    ScopedEnvironment m_environment;
};
