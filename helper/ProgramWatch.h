// Whether the main program runs in this user's session, and word the moment it ends: the
// processes under /proc whose executable is named "quillbeam" and whose XDG_RUNTIME_DIR is
// ours, the found one watched through a pidfd. Also the display the program runs on, from
// its environment, for a helper started before the desktop exported one.
#pragma once

#include "platform/VolumeKeyGrab.h"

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
    // The display named by the environment of the program found last: DISPLAY when it is a
    // display name, XAUTHORITY when it is a file of this user's, and whether it is a Wayland
    // session. Nothing when it names neither a display nor Wayland.
    std::optional<ProgramSession> session() const { return m_session; }

signals:
    // The watched program ended; another instance may still run.
    void programEnded();

private:
    std::optional<pid_t> findProgram() const;
    void watch(pid_t pid);
    void unwatch();

    QString m_procRoot;
    std::optional<ProgramSession> m_session;
    int m_pidfd = -1;
    std::unique_ptr<QSocketNotifier> m_notifier;
};
