// Whether the main program runs in this user's session, and word the moment it ends: the
// processes under /proc whose executable is named "quillbeam" and whose XDG_RUNTIME_DIR is
// ours, the found one watched through a pidfd.
#pragma once

#include <QObject>
#include <QString>
#include <memory>
#include <optional>
#include <sys/types.h>

class QSocketNotifier;

class ProgramWatch : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY(ProgramWatch)

public:
    static constexpr auto kProgramName = "quillbeam";

    // `procRoot` is "/proc" but for tests.
    explicit ProgramWatch(QString procRoot = QStringLiteral("/proc"), QObject *parent = nullptr);
    ~ProgramWatch() override;

    // Looks again unless the program found last time is still being watched.
    bool isProgramRunning();

signals:
    // The watched program ended; another instance may still run.
    void programEnded();

private:
    std::optional<pid_t> findProgram() const;
    void watch(pid_t pid);
    void unwatch();

    QString m_procRoot;
    int m_pidfd = -1;
    std::unique_ptr<QSocketNotifier> m_notifier;
};
