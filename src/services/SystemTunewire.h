// Runs and watches the media bridge process (the system perl running tunewire.pl with
// libtunewire.so from the program's lib/quillbeam): writes transport commands to its input,
// decodes its now-playing lines, and starts it again after it exits.
#pragma once

#include "core/TaskSlot.h"
#include "services/BridgeLineReader.h"

#include <QByteArray>
#include <QObject>
#include <QProcess>
#include <functional>
#include <memory>
#include <optional>

// One decoded bridge line; every field optional and named after its JSON key.
struct SystemNowPlaying
{
    std::optional<bool> empty;
    std::optional<QString> title;
    std::optional<QString> artist;
    std::optional<QString> album;
    std::optional<double> duration; // seconds
    std::optional<double> elapsed; // seconds
    std::optional<bool> playing;
    std::optional<qint64> pid;
    std::optional<QString> artwork; // Base64
    // Our own extra key: the web address of the artwork, on lines that carry no Base64.
    std::optional<QString> artworkUrl;

    bool operator==(const SystemNowPlaying &) const = default;

    // Nothing for a line that is not a JSON object or holds a known key of another type.
    static std::optional<SystemNowPlaying> decode(const QByteArray &line);
};

class SystemTunewire final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SystemTunewire)

public:
    struct Locations
    {
        QString perl;
        QString script;
        QString library;
    };
    // /usr/bin/perl and the resources beside the running executable.
    static Locations resourceLocations();

    static constexpr qint64 kRestartDelayMs = 1000;
    static constexpr qint64 kLongestRestartDelayMs = 60000;
    // A run at least this long counts as healthy and sets the wait back to kRestartDelayMs.
    static constexpr qint64 kHealthyRunMs = 60000;

    static SystemTunewire &shared();
    // Ends the shared bridge, if one was made, and waits for its process to go (it is killed
    // after a short wait): before this process becomes another program, which would never
    // reap it.
    static void endShared();
    // Test hooks: drops the instance, or puts one over other locations in its place.
    static void resetSharedForTesting();
    static void installSharedForTesting(std::unique_ptr<SystemTunewire> instance);

    explicit SystemTunewire(Locations locations = resourceLocations());
    // Closes the bridge's input, which ends it.
    ~SystemTunewire() override;
    // Ends the bridge for good: its input closed, killed if it has not ended within a short
    // wait, and reaped; no later start.
    void end();

    void start(std::function<void(const SystemNowPlaying &)> onUpdate);
    // While held, start() takes the handler and launches nothing; release() launches what was
    // started meanwhile. The program's start holds the bridge until the notch has mapped.
    void hold() { m_held = true; }
    void release();
    // Writes the command and a line feed in one write; nothing without a process.
    void send(const QString &command);
    // A bridge process was started and has not exited.
    bool isAvailable() const { return m_isAvailable; }

    // For tests: the running process's id (0 without one) and the wait before the next launch.
    qint64 processId() const;
    qint64 restartDelayMs() const { return m_restartDelayMs; }
    bool isRestartPending() const { return m_relaunch.isPending(); }

private:
    void launch();
    void consume(const QByteArray &bytes);
    void handleExit();

    Locations m_locations;
    std::function<void(const SystemNowPlaying &)> m_onUpdate;
    QProcess *m_process = nullptr;
    BridgeLineReader m_reader;
    Scheduler &m_scheduler;
    // The wait of the pending (or last) relaunch, and of the next one.
    qint64 m_restartDelayMs = kRestartDelayMs;
    qint64 m_nextDelayMs = kRestartDelayMs;
    qint64 m_startedAtMs = 0;
    bool m_stopped = true;
    bool m_held = false;
    bool m_isAvailable = false;
    TaskSlot m_relaunch;
};
