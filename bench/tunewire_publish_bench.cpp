// The media bridge's publish time (read the player, write the line) when the player lists
// many artist names: a private dbus-daemon, the tests' fake MPRIS player and the real
// bridge under perl. Each iteration sends "refresh" and waits for the whole line. Needs
// the tests built too (build/tests/fake-mpris-player).
#include "core/Paths.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <benchmark/benchmark.h>

namespace {

// Limits each wait for more output, not the whole line: a line arriving in pieces gets the full
// time again after each piece.
constexpr int kWaitMs = 30000;

// Reads one line (without its line feed) from the process's standard output.
QByteArray readLine(QProcess &process, QByteArray &buffer)
{
    qsizetype end;
    // The buffer is searched first, so a line left over from an earlier read is returned without
    // waiting.
    while ((end = buffer.indexOf('\n')) < 0) {
        // An empty result means a timeout or an ended process. A blank line would look the same,
        // so callers take empty as failure.
        if (!process.waitForReadyRead(kWaitMs))
            return {};
        buffer += process.readAllStandardOutput();
    }
    // Bytes past the line feed stay for the next call: "ok\nrea" returns "ok" and leaves "rea".
    // Each process therefore needs its own buffer, kept between calls.
    const QByteArray line = buffer.left(end);
    buffer.remove(0, end + 1);
    return line;
}

void endProcess(QProcess &process)
{
    // End of input lets a process that reads to the end quit by itself; after 5 s it is killed,
    // and the second wait collects it.
    process.closeWriteChannel();
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished();
    }
}

} // namespace

static void TunewirePublish(benchmark::State &state)
{
    // Declared first and so destroyed last: on an early return the bridge and player, if started,
    // end before their bus does.
    QProcess daemon;
    // --nofork keeps the daemon as this direct child, so kill() reaches it, and --print-address=1
    // writes its address to standard output.
    daemon.start(QStringLiteral("dbus-daemon"),
        {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
    QByteArray daemonOutput;
    const QByteArray address = readLine(daemon, daemonOutput);
    if (address.isEmpty()) {
        state.SkipWithError("dbus-daemon did not start");
        return;
    }
    // Only the processes given this environment use the private bus; the benchmark's own
    // environment is unchanged.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QString::fromUtf8(address));

    QProcess player;
    player.setProcessEnvironment(environment);
    player.start(Paths::executableDir() + QStringLiteral("/../tests/fake-mpris-player"),
        {QStringLiteral("org.mpris.MediaPlayer2.bench")});
    QByteArray playerOutput;
    if (readLine(player, playerOutput) != "ready") {
        state.SkipWithError("the fake player did not start (build the tests)");
        return;
    }
    QJsonArray artists;
    for (qint64 i = 0; i < state.range(0); ++i)
        artists.append(QStringLiteral("Artist number %1").arg(i));
    const QJsonObject change {{QStringLiteral("status"), QStringLiteral("Playing")},
        {QStringLiteral("metadata"),
            QJsonObject {{QStringLiteral("mpris:trackid"), QStringLiteral("/org/quillbeam/track/1")},
                {QStringLiteral("xesam:title"), QStringLiteral("Many Hands")},
                {QStringLiteral("xesam:artist"), artists}}}};
    // Compact JSON contains no raw line feed, so the one added here ends the message. The player
    // confirms its state before the bridge starts.
    player.write(QJsonDocument(change).toJson(QJsonDocument::Compact) + '\n');
    if (readLine(player, playerOutput) != "ok") {
        state.SkipWithError("the fake player did not take its state");
        return;
    }

    QProcess bridge;
    bridge.setProcessEnvironment(environment);
    bridge.start(QStringLiteral("/usr/bin/perl"),
        {Paths::resource(QStringLiteral("tunewire.pl")), Paths::librariesDir() + QStringLiteral("/libtunewire.so")});
    QByteArray bridgeOutput;
    // Reading the first line here keeps Perl's start out of the timing and stops that line being
    // taken for the first refresh's answer.
    if (readLine(bridge, bridgeOutput).isEmpty()) {
        state.SkipWithError("the bridge wrote no line");
        return;
    }
    qint64 bytes = 0;
    for (auto _ : state) {
        bridge.write("refresh\n");
        const QByteArray line = readLine(bridge, bridgeOutput);
        if (line.isEmpty()) {
            // SkipWithError does not leave the loop by itself, hence the break; the processes are
            // still ended below.
            state.SkipWithError("the bridge stopped answering");
            break;
        }
        // The extra byte is the line feed that readLine() removed.
        bytes += line.size() + 1;
    }
    state.SetBytesProcessed(bytes);
    // The bus goes last, since the bridge and the player are both on it.
    endProcess(bridge);
    endProcess(player);
    daemon.kill();
    daemon.waitForFinished();
}
BENCHMARK(TunewirePublish)->Arg(1)->Arg(1000)->Arg(60000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
