// The real media bridge for one test: /usr/bin/perl running tunewire.pl with
// libtunewire.so from the build's lib/quillbeam, on a given session bus. Collects
// its output lines and when each arrived.
#pragma once

#include "support/Wait.h"

#include <QElapsedTimer>
#include <QList>
#include <QProcess>
#include <QProcessEnvironment>

class BridgeProcess
{
    Q_DISABLE_COPY_MOVE(BridgeProcess)

public:
    enum class Locale {
        Inherited,
        // perl's thread switched to de_DE.UTF-8 (comma decimal) before the script runs.
        CommaDecimal,
    };

    explicit BridgeProcess(const QString &busAddress, Locale locale = Locale::Inherited);
    ~BridgeProcess();

    [[nodiscard]] bool start();
    void send(const QByteArray &bytes);
    void closeInput();

    // Lines without their line feed.
    QList<QByteArray> lines() const { return m_lines; }
    QByteArray lastLine() const { return m_lines.value(m_lines.size() - 1); }
    // Milliseconds since start() when each line arrived.
    qint64 arrivalMs(int line) const { return m_arrivals.value(line); }
    qint64 elapsedMs() const { return m_clock.elapsed(); }
    // Bytes written after the last line feed, if any.
    QByteArray unfinishedOutput() const { return m_output; }

    [[nodiscard]] bool waitForLines(int count, int timeoutMs = kFaultWaitMs);
    [[nodiscard]] bool waitForExit(int timeoutMs = kFaultWaitMs);
    int exitCode() const { return m_process.exitCode(); }
    QProcess::ExitStatus exitStatus() const { return m_process.exitStatus(); }
    QByteArray standardError();

private:
    QProcess m_process;
    QElapsedTimer m_clock;
    QByteArray m_output;
    QByteArray m_error;
    QList<QByteArray> m_lines;
    QList<qint64> m_arrivals;

    void readOutput();
};
