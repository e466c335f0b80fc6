/*
 * Lists and runs shortcut scripts through a separate helper program, without blocking the main
 * thread, and keeps a run state per shortcut name. A run goes from running to succeeded or failed,
 * and a timer later returns it to idle. The child process, the watchdog and the clearing timer are
 * all looked up by name, so different shortcuts run side by side while one name has a single run
 * at a time. Completion, stop and watchdog may come in either order; the child registered for the
 * name and its state decide which of them settles the run.
 */
#include "services/ShortcutsService.h"

#include "core/Log.h"
#include "core/Paths.h"
#include "core/Publish.h"
#include "core/ShortcutName.h"
#include "services/Haptics.h"

#include <QCollator>
#include <QFileInfo>
#include <QProcess>
#include <QStringDecoder>
#include <algorithm>
#include <csignal>
#include <unistd.h>

namespace {

// A status of 0 means success; -1 also stands for a child that never started, with the reason in
// error.
struct ProcessResult
{
    QString output;
    QString error;
    int status = -1;
    // The output as it came: a listing is read name by name, so one bad name spoils no other.
    QByteArray rawOutput;
};

// One path for the whole process, shared by all instances; empty means the default helper.
QString &programOverride()
{
    static QString path;
    return path;
}

// Strict UTF-8: a stream with an invalid byte reads as empty.
QString decode(const QByteArray &bytes)
{
    // Stateless treats the bytes as a whole stream, not as a piece with more to follow.
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QString text = decoder.decode(bytes);
    return decoder.hasError() ? QString() : text;
}

// Runs `path` with `arguments` (no shell) in a process group of its own, on the main thread's
// event loop. `onStart` gets the child as soon as it is started; `done` gets the result once.
void spawn(const QString &path, const QStringList &arguments, QObject *context,
    const std::function<void(QProcess *)> &onStart, const std::function<void(const ProcessResult &)> &done)
{
    // With a null context the process has no parent, and only the deleteLater in finish frees it.
    auto *process = new QProcess(context);
    process->setProgram(path);
    process->setArguments(arguments);
    process->setInputChannelMode(QProcess::ForwardedInputChannel);
    // Runs in the child before the program is loaded. The child's group id becomes its own pid,
    // which terminateGroup relies on.
    process->setChildProcessModifier([] { ::setpgid(0, 0); });
    auto delivered = std::make_shared<bool>(false);
    auto finish = [process, delivered, done](const ProcessResult &result) {
        if (*delivered)
            return;
        *delivered = true;
        // Deleted later because this runs inside one of the process's own signals.
        process->deleteLater();
        done(result);
    };
    QObject *receiver = context ? context : process;
    QObject::connect(process, &QProcess::finished, receiver, [process, finish](int exitCode, QProcess::ExitStatus) {
        const QByteArray output = process->readAllStandardOutput();
        finish({decode(output), decode(process->readAllStandardError()), exitCode, output});
    });
    QObject::connect(process, &QProcess::errorOccurred, receiver, [process, finish](QProcess::ProcessError error) {
        // Other errors are left to the finished signal; a child that failed to start never sends
        // it.
        if (error == QProcess::FailedToStart)
            finish({QString(), process->errorString(), -1, {}});
    });
    process->start();
    // start() may report a failure before it returns. Then done has already run, and a settled
    // child must not be handed to onStart.
    if (process->state() != QProcess::NotRunning && !*delivered && onStart)
        onStart(process);
}

void execute(const QStringList &arguments, QObject *context, const std::function<void(QProcess *)> &onStart,
    const std::function<void(const ProcessResult &)> &done)
{
    spawn(ShortcutsService::program(), arguments, context, onStart, done);
}

// There is no second way to list the shortcut scripts here: the query starts nothing and says so.
ProcessResult runScript()
{
    return {QString(), QString::fromLatin1(ShortcutsService::kNoSecondListing), -1, {}};
}

void terminateGroup(QProcess *process)
{
    // A negative pid signals the whole group: child 4321 gives kill(-4321), which also reaches
    // processes the script started. The pid is 0 when nothing runs, and kill with 0 would signal
    // this program's own group.
    if (process && process->processId() > 0)
        ::kill(-pid_t(process->processId()), SIGTERM);
}

qsizetype nonEmptyLines(const QString &text)
{
    return text.split(u'\n', Qt::SkipEmptyParts).size();
}

} // namespace

// The processes are children of this object and still exist here; QObject's destructor deletes
// them afterwards, but that would end only the direct child, not its group.
ShortcutsService::~ShortcutsService()
{
    for (const QPointer<QProcess> &process : std::as_const(m_running))
        terminateGroup(process);
}

QString ShortcutsService::program()
{
    const QString &path = programOverride();
    return path.isEmpty() ? Paths::executableDir() + QStringLiteral("/quillbeam-shortcuts") : path;
}

void ShortcutsService::setProgram(const QString &path)
{
    programOverride() = path;
}

QString ShortcutsService::libraryFolder()
{
    return Paths::configHome() + QStringLiteral("/quillbeam/shortcuts");
}

bool ShortcutsService::libraryIsReadable()
{
    return QFileInfo(libraryFolder()).isReadable();
}

// An empty list proves nothing, since a failed listing also leaves one, so no name is called
// missing then.
bool ShortcutsService::isMissing(const QString &name) const
{
    return m_hasLoaded && !m_available.isEmpty() && !m_available.contains(name);
}

qint64 ShortcutsService::runningProcessId(const QString &name) const
{
    const QPointer<QProcess> process = m_running.value(name);
    return process ? process->processId() : 0;
}

QString ShortcutsService::message(const QString &error)
{
    static const QString prefixes[]
        = {QStringLiteral("Error: "), QStringLiteral("The operation couldn\u2019t be completed. "),
            QStringLiteral("The operation couldn't be completed. ")};
    QString text = error.trimmed();
    // Each prefix is tried once, in this order, so "Error: The operation couldn't be completed. No
    // access" becomes "No access".
    for (const QString &prefix : prefixes) {
        if (text.startsWith(prefix))
            text = text.mid(prefix.size());
    }
    text = text.trimmed();
    return text.isEmpty() ? QStringLiteral("Couldn't run this shortcut.") : text;
}

QStringList ShortcutsService::names(const QByteArray &listing)
{
    QStringList list;
    // Splitting the raw bytes is sound because a newline byte never occurs inside a multi-byte
    // UTF-8 character.
    for (const QByteArray &piece : listing.split('\n')) {
        if (piece.isEmpty())
            continue;
        const std::string_view bytes(piece.constData(), size_t(piece.size()));
        if (const auto problem = ShortcutName::problem(bytes)) {
            Log::info(QStringLiteral("The shortcut \"%1\" is not listed: %2.")
                          .arg(QString::fromStdString(ShortcutName::escaped(bytes)), QString::fromStdString(*problem)));
            continue;
        }
        list << QString::fromUtf8(piece);
    }
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // Stable, so names that differ only in case keep the order of the listing.
    std::stable_sort(
        list.begin(), list.end(), [&](const QString &a, const QString &b) { return collator.compare(a, b) < 0; });
    return list;
}

void ShortcutsService::reload()
{
    if (m_fixture)
        return;
    publish(*this, m_isLoading, true, &ShortcutsService::isLoadingChanged);
    const QPointer<ShortcutsService> self(this);
    execute({QStringLiteral("list")}, this, {}, [self](const ProcessResult &result) {
        if (!self)
            return;
        // The names are published before the flags, so a handler told that loading is over already
        // finds the new list. A failed listing ends here too, with an empty one.
        publish(*self, self->m_available, names(result.rawOutput), &ShortcutsService::availableChanged);
        publish(*self, self->m_isLoading, false, &ShortcutsService::isLoadingChanged);
        publish(*self, self->m_hasLoaded, true, &ShortcutsService::hasLoadedChanged);
    });
}

void ShortcutsService::loadIfNeeded()
{
    if (m_hasLoaded || m_isLoading || m_fixture)
        return;
    reload();
}

// willChange goes out before the insert, so its handlers still read the old state.
void ShortcutsService::setState(const QString &name, const ShortcutRunState &state)
{
    Q_EMIT willChange();
    m_states.insert(name, state);
    Q_EMIT statesChanged();
}

TaskSlot &ShortcutsService::slot(std::map<QString, std::unique_ptr<TaskSlot>> &tasks, const QString &name)
{
    std::unique_ptr<TaskSlot> &task = tasks[name];
    if (!task)
        task = std::make_unique<TaskSlot>();
    return *task;
}

void ShortcutsService::clear(const QString &name, qint64 afterMs)
{
    slot(m_clearTasks, name).schedule(afterMs, [this, name] { setState(name, ShortcutRunState::idle()); });
}

void ShortcutsService::run(const QString &name)
{
    if (state(name).kind == ShortcutRunState::Kind::running)
        return;
    Haptics::levelChange();
    // A clearing timer left from the previous result would set this run to idle, and its real
    // result would then be ignored.
    slot(m_clearTasks, name).cancel();
    // Set before the child is started, because a failed start may settle the run within execute.
    setState(name, ShortcutRunState::running());
    if (m_fixture) {
        setState(name, ShortcutRunState::succeeded());
        clear(name, kSucceededShownMs);
        return;
    }
    const QPointer<ShortcutsService> self(this);
    // Stays null if the start fails at once; it then matches the absent entry in m_running, and
    // the failure is still shown.
    auto child = std::make_shared<QPointer<QProcess>>();
    // The child is registered as soon as it starts, so a stop always reaches it.
    execute(
        {QStringLiteral("run"), name}, this,
        [self, name, child](QProcess *process) {
            *child = process;
            if (self)
                self->m_running.insert(name, process);
        },
        [self, name, child](const ProcessResult &result) {
            // A stopped run's child that ends later must not settle a newer run of the name.
            if (!self || self->m_running.value(name) != *child)
                return;
            // Removed before the state changes, so handlers find no process id for a finished run.
            self->m_running.remove(name);
            self->slot(self->m_watchdogs, name).cancel();
            if (self->state(name).kind != ShortcutRunState::Kind::running)
                return; // stopped or given up meanwhile
            if (result.status != 0) {
                self->setState(name, ShortcutRunState::failed(message(result.error)));
                self->clear(name, kFailedShownMs);
            } else {
                self->setState(name, ShortcutRunState::succeeded());
                self->clear(name, kSucceededShownMs);
            }
        });
    // A child that failed to start has settled already.
    if (state(name).kind == ShortcutRunState::Kind::running) {
        slot(m_watchdogs, name).schedule(kWatchdogMs, [this, name] {
            if (state(name).kind == ShortcutRunState::Kind::running)
                stop(name, QString::fromLatin1(kGaveUpMessage));
        });
    }
}

// Shows the failure at once, without waiting for the child to exit. Taking the entry out of
// m_running makes the child's later result fail the match in run(), so it can't replace this
// message.
void ShortcutsService::stop(const QString &name, const QString &message)
{
    if (state(name).kind != ShortcutRunState::Kind::running)
        return;
    slot(m_watchdogs, name).cancel();
    if (const QPointer<QProcess> process = m_running.take(name))
        terminateGroup(process);
    setState(name, ShortcutRunState::failed(message));
    clear(name, kStoppedShownMs);
}

void ShortcutsService::setForRendering(const QStringList &available, const QHash<QString, ShortcutRunState> &states)
{
    // From here on reload() and run() start no process; run() reports success directly.
    m_fixture = true;
    publish(*this, m_hasLoaded, true, &ShortcutsService::hasLoadedChanged);
    publish(*this, m_isLoading, false, &ShortcutsService::isLoadingChanged);
    publish(*this, m_available, available, &ShortcutsService::availableChanged);
    publish(*this, m_states, states, &ShortcutsService::statesChanged);
}

void ShortcutsService::diagnose(std::function<void(const QString &report)> done)
{
    // The null context ties the query to no service object, so the report doesn't depend on one
    // staying alive.
    execute({QStringLiteral("list")}, nullptr, {}, [done](const ProcessResult &cli) {
        const ProcessResult script = runScript();
        const QString indent = QStringLiteral("     ");
        // Counts use the strictly decoded text: one invalid byte gives lines=0 here, though
        // names() still lists the good names.
        const QStringList lines {
            QStringLiteral("library readable: %1").arg(libraryIsReadable() ? "true" : "false"),
            QStringLiteral("CLI  status=%1 lines=%2").arg(cli.status).arg(nonEmptyLines(cli.output)),
            indent + QStringLiteral("stderr: ") + cli.error.trimmed(),
            indent + cli.output.trimmed(),
            QStringLiteral("2ND  status=%1 lines=%2").arg(script.status).arg(nonEmptyLines(script.output)),
            indent + QStringLiteral("stderr: ") + script.error.trimmed(),
            indent + script.output.trimmed(),
        };
        done(lines.join(u'\n'));
    });
}
