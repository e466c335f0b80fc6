/*
 * Runs the new version's program once in its own process group and turns the way it ends into one
 * verdict. The process's end, a failed launch and the time limit all lead to finish(), which takes
 * the callback, clears up through cancel() and then calls it. Starting again cancels the check
 * before.
 */
#include "services/update/ReleaseProof.h"

#include "core/Log.h"

#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <csignal>
#include <unistd.h>

ReleaseProof::ReleaseProof(QObject *parent)
    : QObject(parent)
{
}

ReleaseProof::~ReleaseProof()
{
    cancel();
}

void ReleaseProof::start(const QString &tree, Done done)
{
    cancel();
    m_done = std::move(done);
    const QString program = tree + QStringLiteral("/bin/quillbeam");
    const QFileInfo info(program);
    // A dangling link fails exists() but is still a link, so it is reported below as not runnable
    // rather than as missing.
    if (!info.exists() && !info.isSymLink()) {
        // Scheduled without delay, so that the callback runs after start() has returned and
        // cancel() can still withdraw it.
        m_limit.schedule(0, [this] { finish(QStringLiteral("The new version has no bin/quillbeam.")); });
        return;
    }
    if (!info.isFile() || !info.isExecutable()) {
        m_limit.schedule(0, [this] { finish(QStringLiteral("The new version's program cannot be run.")); });
        return;
    }
    m_process = new QProcess(this);
    m_process->setProgram(program);
    m_process->setArguments({QStringLiteral("--probe")});
    // Offscreen: the check shows nothing and needs no display; no debug channel either.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.remove(QStringLiteral("QUILLBEAM_DEBUG"));
    m_process->setProcessEnvironment(environment);
    m_process->setStandardInputFile(QProcess::nullDevice());
    // Runs in the child before the program does: it leads a new group, so its process id is also
    // the group id that cancel() kills.
    m_process->setChildProcessModifier([] { ::setpgid(0, 0); });
    connect(m_process, &QProcess::finished, this, [this](int exitCode, QProcess::ExitStatus status) {
        const QByteArray out = m_process->readAllStandardOutput();
        if (status != QProcess::NormalExit)
            finish(QStringLiteral("The new version crashed in its self-check."));
        else if (exitCode != 0)
            finish(QStringLiteral("The new version's self-check failed (status %1).").arg(exitCode));
        else if (!out.startsWith(kAnswer))
            finish(QStringLiteral("The new version did not answer its self-check."));
        else
            finish(std::nullopt);
    });
    connect(m_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        // A crash is followed by finished(), which reports it; a failed start is not.
        if (error == QProcess::FailedToStart) {
            Log::failure(QStringLiteral("updates: the new version's program: %1").arg(m_process->errorString()));
            finish(QStringLiteral("The new version's program cannot be run."));
        }
    });
    m_limit.schedule(kTimeLimitMs, [this] {
        finish(QStringLiteral("The new version's self-check timed out."));
    });
    m_process->start();
}

void ReleaseProof::cancel()
{
    m_limit.cancel();
    m_done = nullptr;
    if (!m_process)
        return;
    QProcess *process = std::exchange(m_process, nullptr);
    // Disconnected before the kill, or the wait below would bring finished() back into finish().
    process->disconnect(this);
    if (process->state() != QProcess::NotRunning) {
        // The whole group: whatever the check started goes with it.
        if (process->processId() > 0)
            ::kill(-pid_t(process->processId()), SIGKILL);
        process->waitForFinished(1000);
    }
    // finish() may be running inside this process's own signal, so it cannot be deleted at once.
    process->deleteLater();
}

void ReleaseProof::finish(const std::optional<QString> &whyNot)
{
    // Taken out first because cancel() clears m_done, and called last, when a new check may be
    // started.
    Done done = std::exchange(m_done, nullptr);
    cancel();
    if (done)
        done(whyNot);
}
