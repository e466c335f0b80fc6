// Entry of every test executable: a QApplication on the offscreen platform unless a
// test run chose another (the Xvfb tests start their programs with their own DISPLAY).
#include <QApplication>
#include <QDir>
#include <QFile>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Processes that our children started detached (the real program registers and starts the
// helper) are re-parented to us; they are ended with the tests, so none outlives the run
// and holds the test runner's output open.
QList<pid_t> adoptedChildren()
{
    QList<pid_t> children;
    const pid_t self = ::getpid();
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool numeric = false;
        const pid_t pid = pid_t(entry.toInt(&numeric));
        if (!numeric)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // "pid (comm) state ppid ...": the name may hold spaces, so read after its last ')'.
        const QByteArray line = stat.readAll();
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1 && fields[1].toInt() == self)
            children << pid;
    }
    return children;
}

void endAdoptedChildren()
{
    const QList<pid_t> children = adoptedChildren();
    for (pid_t pid : children)
        ::kill(pid, SIGTERM);
    for (pid_t pid : children) {
        for (int i = 0; i < 100 && ::waitpid(pid, nullptr, WNOHANG) == 0; ++i)
            ::usleep(20000);
        if (::kill(pid, 0) == 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
    int result = 0;
    {
        QApplication app(argc, argv);
        ::testing::InitGoogleTest(&argc, argv);
        result = RUN_ALL_TESTS();
    }
    endAdoptedChildren();
    return result;
}
