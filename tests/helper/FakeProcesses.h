// A stand-in for /proc: one folder per process with its "exe" link, some of them for
// real child processes so that their end can be watched.
#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <memory>
#include <vector>

class FakeProcesses
{
public:
    ~FakeProcesses()
    {
        for (auto &child : m_children) {
            child->kill();
            child->waitForFinished();
        }
    }

    QString root() const { return m_dir.path(); }

    // A process entry whose executable is `executable`, in this test's session unless
    // `runtimeDir` names another, with `environment` ("NAME=value") after HOME and
    // XDG_RUNTIME_DIR; an empty path leaves out the link, as for a process whose executable
    // cannot be read.
    void add(qint64 pid, const QString &executable, const QByteArray &runtimeDir = qgetenv("XDG_RUNTIME_DIR"),
        const QList<QByteArray> &environment = {})
    {
        const QString folder = m_dir.filePath(QString::number(pid));
        QDir().mkpath(folder);
        if (!executable.isEmpty())
            QFile::link(executable, folder + QStringLiteral("/exe"));
        QFile environ(folder + QStringLiteral("/environ"));
        if (!environ.open(QIODevice::WriteOnly))
            return;
        for (const QByteArray &entry :
            QList<QByteArray> {"HOME=/home/someone", "XDG_RUNTIME_DIR=" + runtimeDir} + environment)
            environ.write(entry + QByteArray(1, '\0'));
    }

    // Starts a real child that lives until killed, listed as running `executable`.
    QProcess &spawn(const QString &executable)
    {
        auto child = std::make_unique<QProcess>();
        child->start(QStringLiteral("sleep"), {QStringLiteral("60")});
        child->waitForStarted();
        add(child->processId(), executable);
        m_children.push_back(std::move(child));
        return *m_children.back();
    }

    void remove(qint64 pid) { QDir(m_dir.filePath(QString::number(pid))).removeRecursively(); }

private:
    QTemporaryDir m_dir;
    std::vector<std::unique_ptr<QProcess>> m_children;
};
