// A private PulseAudio server for one test: its own runtime folder and socket and one
// null sink, so volume tests never touch the desktop's sound. Runs as root too. Where the
// pulseaudio daemon is not installed (a desktop whose sound goes through PipeWire), it is a
// private PipeWire with its Pulse server and session manager on a bus of their own, every
// device monitor off; QB_TEST_SOUND_SERVER=pipewire picks that one where both are installed.
#pragma once

#include "support/PrivateBus.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>
#include <memory>
#include <optional>

class PulseAudioServer
{
    Q_DISABLE_COPY_MOVE(PulseAudioServer)

public:
    static constexpr auto kSinkName = "quillbeam_test";

    // `startNow` false leaves the server to start(), for tests of a server that appears late.
    explicit PulseAudioServer(bool startNow = true);
    bool start();
    ~PulseAudioServer();

    bool isRunning() const { return m_running; }
    // The value for PULSE_SERVER: "unix:<socket>".
    QString address() const;
    // `base` with PULSE_SERVER pointing here.
    QProcessEnvironment environment(QProcessEnvironment base = QProcessEnvironment::systemEnvironment()) const;
    // The server's own output, for failure messages.
    QString log() const;

    // Runs pactl against this server; its exit code, or -1.
    int pactl(const QStringList &arguments, QByteArray *output = nullptr) const;
    // Adds another null sink; its module index, or -1.
    int addNullSink(const QString &name) const;
    // A sink's volume as read by pactl (1.0 = 100 %), and its mute state.
    std::optional<double> level(const QString &sink = QString::fromLatin1(kSinkName)) const;
    std::optional<bool> muted(const QString &sink = QString::fromLatin1(kSinkName)) const;

private:
    bool startPulseAudio(const QProcessEnvironment &environment);
    bool startPipeWire(QProcessEnvironment environment);

    QTemporaryDir m_dir;
    QProcess m_server;
    // PipeWire's: the session manager, the Pulse server and their bus.
    QProcess m_sessionManager;
    QProcess m_pulseServer;
    std::unique_ptr<PrivateBus> m_bus;
    bool m_pipeWire = false;
    QString m_socket;
    bool m_running = false;
};
