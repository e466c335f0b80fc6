// Runs the user's shortcuts by name for the Nook's shortcuts tab: the library's names, a run
// state per name (running, then succeeded or failed with one sentence, then idle again), a
// ten-minute watchdog, and a diagnostic report. Shortcuts run through `quillbeam-shortcuts`
// beside the program; each run is a child in its own process group, so a stop ends the
// shortcut's own children too.
#pragma once

#include "core/SharedInstance.h"
#include "core/TaskSlot.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <functional>
#include <map>
#include <memory>

class QProcess;

struct ShortcutRunState
{
    enum class Kind { idle, running, succeeded, failed };
    Kind kind = Kind::idle;
    QString message; // the sentence of a failure

    static ShortcutRunState idle() { return {}; }
    static ShortcutRunState running() { return {Kind::running, {}}; }
    static ShortcutRunState succeeded() { return {Kind::succeeded, {}}; }
    static ShortcutRunState failed(const QString &message) { return {Kind::failed, message}; }

    bool operator==(const ShortcutRunState &) const = default;
};

class ShortcutsService : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ShortcutsService)

public:
    static constexpr qint64 kWatchdogMs = 600'000;
    static constexpr qint64 kSucceededShownMs = 1800;
    static constexpr qint64 kFailedShownMs = 8000;
    static constexpr qint64 kStoppedShownMs = 6000;
    static constexpr auto kGaveUpMessage = "Gave up after 10 minutes.";
    // The report's second listing has no counterpart here: the shortcut scripts are listed once.
    static constexpr auto kNoSecondListing = "No second listing of the shortcut scripts on this system.";

    static ShortcutsService &shared() { return SharedInstance<ShortcutsService>::get(); }
    static void resetSharedForTesting() { SharedInstance<ShortcutsService>::resetForTesting(); }
    ~ShortcutsService() override;

    // The shortcuts program: `quillbeam-shortcuts` beside the running executable unless set.
    static QString program();
    static void setProgram(const QString &path);
    // $XDG_CONFIG_HOME/quillbeam/shortcuts: the user's shortcuts.
    static QString libraryFolder();
    static bool libraryIsReadable();
    // The report that sets the listing beside the scripting query, seven lines; `done` gets
    // it on the main thread.
    static void diagnose(std::function<void(const QString &report)> done);

    // Sorted by a localised, case-insensitive comparison; empty until the first listing.
    const QStringList &available() const { return m_available; }
    bool isLoading() const { return m_isLoading; }
    bool hasLoaded() const { return m_hasLoaded; }

    // Lists the library again (not in fixture mode).
    void reload();
    // The first listing only.
    void loadIfNeeded();
    ShortcutRunState state(const QString &name) const { return m_states.value(name); }
    // The loaded, non-empty library lacks the name.
    bool isMissing(const QString &name) const;
    // Ignored while the name runs.
    void run(const QString &name);
    // Ends the run in flight and shows `message` as its failure; ignored unless it runs.
    void stop(const QString &name, const QString &message);
    // Fixture mode for pictures, for the life of the process: no child is ever started.
    void setForRendering(const QStringList &available, const QHash<QString, ShortcutRunState> &states);

    // The process id (and group) of the name's run in flight; 0 when none.
    qint64 runningProcessId(const QString &name) const;

    // The user's sentence for a failure, from the child's standard error.
    static QString message(const QString &error);
    // The names in a listing's output, one per line, sorted. A line that is no valid name (see
    // ShortcutName) is left out with one log line: trimmed, it would run another file.
    static QStringList names(const QByteArray &listing);

Q_SIGNALS:
    void willChange();
    void availableChanged();
    void isLoadingChanged();
    void hasLoadedChanged();
    void statesChanged();

private:
    friend class SharedInstance<ShortcutsService>;
    ShortcutsService() = default;

    void setState(const QString &name, const ShortcutRunState &state);
    void clear(const QString &name, qint64 afterMs);
    TaskSlot &slot(std::map<QString, std::unique_ptr<TaskSlot>> &tasks, const QString &name);

    QStringList m_available;
    bool m_isLoading = false;
    bool m_hasLoaded = false;
    QHash<QString, ShortcutRunState> m_states;
    std::map<QString, std::unique_ptr<TaskSlot>> m_clearTasks;
    QHash<QString, QPointer<QProcess>> m_running;
    std::map<QString, std::unique_ptr<TaskSlot>> m_watchdogs;
    bool m_fixture = false;
};
